// Reading and writing the typed JSON defaults file.
#include "Platform/X11/JsonUserDefaults.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <cmath>
#include <string>

#include "Platform/UserFolders.h"

namespace tessarine {
namespace {

// Far above what the settings hold: anything larger is not this file.
constexpr std::uint64_t kMaxFileBytes = 4 * 1024 * 1024;

// Each value is stored as {"type": ..., "value": ...} so that a date, an
// integer and a real stay what they were. Integers are stored as decimal text:
// a JSON number is a double and would round integers beyond 2^53.
std::optional<QJsonValue> encode(const PlatformValue& value) {
    // Builds the {"type", "value"} pair for one value, recursing into arrays and dictionaries. A
    // non-finite real or an unlisted type anywhere inside makes the whole value unencodable, so
    // saveLocked leaves out that key entirely.
    QJsonObject object;
    switch (value.type()) {
        case PlatformValue::Type::boolean:
            object["type"] = "bool";
            object["value"] = *value.boolValue();
            break;
        case PlatformValue::Type::integer:
            object["type"] = "int";
            // For example 9007199254740993 (2^53 + 1) is written as that exact text; as a JSON
            // double it would read back as 9007199254740992.
            object["value"] = QString::number(static_cast<qlonglong>(*value.int64Value()));
            break;
        case PlatformValue::Type::real: {
            const double real = *value.doubleValue();
            // JSON has no NaN or infinity, so such a real, and any array or dictionary holding it,
            // is not stored.
            if (!std::isfinite(real)) {
                return std::nullopt;
            }
            object["type"] = "real";
            object["value"] = real;
            break;
        }
        case PlatformValue::Type::string:
            object["type"] = "string";
            object["value"] = QString::fromStdString(*value.stringValue());
            break;
        case PlatformValue::Type::date:
            object["type"] = "date";
            // A date is written as a double of seconds since 1970; decode reverses it with
            // dateFromSecondsSince1970.
            object["value"] = secondsSince1970(*value.dateValue());
            break;
        case PlatformValue::Type::array: {
            QJsonArray array;
            for (const PlatformValue& item : *value.arrayValue()) {
                auto encoded = encode(item);
                if (!encoded) {
                    return std::nullopt;
                }
                array.append(*encoded);
            }
            object["type"] = "array";
            object["value"] = array;
            break;
        }
        case PlatformValue::Type::dictionary: {
            QJsonObject dictionary;
            for (const auto& [key, item] : *value.dictionaryValue()) {
                auto encoded = encode(item);
                if (!encoded) {
                    return std::nullopt;
                }
                dictionary[QString::fromStdString(key)] = *encoded;
            }
            object["type"] = "dict";
            object["value"] = dictionary;
            break;
        }
        // Any type not listed above lives in memory only: it never reaches the file.
        default:
            return std::nullopt;
    }
    return object;
}

// Mirrors encode: the tag and the JSON kind must both match. For example {"type": "int", "value":
// 5} is rejected because the integer must be text, and an unknown tag also gives nullopt.
std::optional<PlatformValue> decode(const QJsonValue& json) {
    if (!json.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = json.toObject();
    const QString type = object["type"].toString();
    const QJsonValue value = object["value"];
    if (type == "bool" && value.isBool()) {
        return PlatformValue::boolean(value.toBool());
    }
    if (type == "int" && value.isString()) {
        bool ok = false;
        // ok is false for text that is not a whole number or does not fit in 64 bits, and the
        // entry is then rejected.
        const qlonglong integer = value.toString().toLongLong(&ok);
        return ok ? std::optional(PlatformValue::integer(integer)) : std::nullopt;
    }
    if (type == "real" && value.isDouble()) {
        return PlatformValue::real(value.toDouble());
    }
    if (type == "string" && value.isString()) {
        return PlatformValue::string(value.toString().toStdString());
    }
    if (type == "date" && value.isDouble()) {
        return PlatformValue::date(dateFromSecondsSince1970(value.toDouble()));
    }
    if (type == "array" && value.isArray()) {
        PlatformValue::Array array;
        for (const QJsonValue& item : value.toArray()) {
            auto decoded = decode(item);
            // One bad item rejects the whole array, just as encode drops the whole array.
            if (!decoded) {
                return std::nullopt;
            }
            array.push_back(std::move(*decoded));
        }
        return PlatformValue::array(std::move(array));
    }
    if (type == "dict" && value.isObject()) {
        PlatformValue::Dictionary dictionary;
        const QJsonObject items = value.toObject();
        for (auto it = items.begin(); it != items.end(); ++it) {
            auto decoded = decode(it.value());
            if (!decoded) {
                return std::nullopt;
            }
            dictionary.emplace(it.key().toStdString(), std::move(*decoded));
        }
        return PlatformValue::dictionary(std::move(dictionary));
    }
    return std::nullopt;
}

}  // namespace

// load() runs before any other thread can see the object, so it reads and fills values_ without
// taking mutex_.
JsonUserDefaults::JsonUserDefaults(std::filesystem::path file, RegularFile::Report report)
    : file_(std::move(file)), report_(std::move(report)) {
    load();
}

std::filesystem::path JsonUserDefaults::defaultPath() {
    const auto base = UserFolders::base("XDG_CONFIG_HOME", ".config");
    // base is empty without a home folder, which leaves file_ empty, and load() then reads
    // nothing.
    return base ? *base / "tessarine" / "defaults.json" : std::filesystem::path();
}

void JsonUserDefaults::load() {
    // Without a path the defaults start empty.
    if (file_.empty()) {
        return;
    }
    const RegularFile::Contents contents = RegularFile::read(file_, kMaxFileBytes);
    // A missing file is the normal first run: it is neither reported nor moved aside.
    if (contents.problem == RegularFile::Problem::missing) {
        return;
    }
    QJsonParseError error{};
    QJsonDocument document;
    // The file is parsed only when reading succeeded; otherwise error keeps its zero-initialised
    // NoError, and the test below relies on contents.problem instead.
    if (!contents.problem) {
        document = QJsonDocument::fromJson(
            QByteArray::fromRawData(contents.bytes.data(),
                                    static_cast<qsizetype>(contents.bytes.size())),
            &error);
    }
    // The only shape accepted is a top-level object whose "values" is an object; "version" is not
    // checked.
    if (contents.problem || error.error != QJsonParseError::NoError || !document.isObject() ||
        !document.object()["values"].isObject()) {
        // Kept for the user to inspect, beside any copy kept before; the next
        // save writes a fresh file. Renaming moves a FIFO or a link itself,
        // never what it leads to.
        std::filesystem::path aside(file_.string() + ".corrupt");
        std::error_code ignored;
        // Looks for a free name among ".corrupt", then ".corrupt.1" up to ".corrupt.99".
        // symlink_status counts even a dangling link as taken. If ".corrupt" and ".corrupt.1"
        // exist, the loop stops at ".corrupt.2".
        for (int n = 1;
             std::filesystem::exists(std::filesystem::symlink_status(aside, ignored)) && n < 100;
             ++n) {
            aside = file_.string() + ".corrupt." + std::to_string(n);
        }
        std::error_code moved;
        // A failed rename is caught in moved and named in the report, never thrown.
        std::filesystem::rename(file_, aside, moved);
        if (report_) {
            report_("The settings file " + file_.string() + " " +
                    (contents.problem ? contents.reason : std::string("cannot be parsed")) +
                    (moved ? " - could not move it aside (" + moved.message() + ")"
                           : " - moved aside to " + aside.string()) +
                    "; the settings start empty");
        }
        return;
    }
    const QJsonObject values = document.object()["values"].toObject();
    // Keys are unique in a JSON object, so emplace never meets a duplicate here.
    for (auto it = values.begin(); it != values.end(); ++it) {
        // One unreadable entry is skipped; the others still load.
        if (auto decoded = decode(it.value())) {
            values_.emplace(it.key().toStdString(), std::move(*decoded));
        }
    }
}

// Callers hold mutex_. The whole map is written again on each change, and values that cannot be
// encoded are simply left out of the file.
void JsonUserDefaults::saveLocked() {
    QJsonObject values;
    for (const auto& [key, value] : values_) {
        if (auto encoded = encode(value)) {
            values[QString::fromStdString(key)] = *encoded;
        }
    }
    QJsonObject root;
    root["version"] = 1;
    root["values"] = values;
    // prepare gives a reason when it refuses the folder. refusalReported_ is read and set under
    // mutex_, so the refusal is reported once per object, however many saves follow.
    if (const auto refusal = UserFolders::prepare(file_.parent_path())) {
        if (report_ && !refusalReported_) {
            report_("The settings cannot be saved: " + *refusal +
                    " - they are kept for this session only");
        }
        refusalReported_ = true;
        return;
    }
    std::error_code ignored;
    // The folder is made 0700, replacing its earlier mode; a failure is ignored and the write goes
    // ahead.
    std::filesystem::permissions(file_.parent_path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ignored);
    // QSaveFile writes a temporary file and renames it over the old one, so
    // a crash mid-write never leaves half a file.
    QSaveFile file(QString::fromStdString(file_.string()));
    // If the file cannot be opened, the change stays in memory only and nothing is reported.
    if (!file.open(QIODevice::WriteOnly)) {
        return;
    }
    // The mode is set to 0600 before any content is written.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    // The old file stays whole until commit renames the temporary file over it.
    file.commit();
}

// The lookup takes a string_view because values_ uses std::less<>. The value is returned as a copy
// made under the lock.
std::optional<PlatformValue> JsonUserDefaults::object(std::string_view key) {
    std::lock_guard lock(mutex_);
    const auto found = values_.find(key);
    if (found == values_.end()) {
        return std::nullopt;
    }
    return found->second;
}

void JsonUserDefaults::set(std::string_view key, const PlatformValue& value) {
    std::lock_guard lock(mutex_);
    // The file is written again even when the value has not changed.
    values_.insert_or_assign(std::string(key), value);
    saveLocked();
}

void JsonUserDefaults::removeObject(std::string_view key) {
    std::lock_guard lock(mutex_);
    const auto found = values_.find(key);
    // Removing a key that is not there writes nothing.
    if (found != values_.end()) {
        values_.erase(found);
        saveLocked();
    }
}

}  // namespace tessarine
