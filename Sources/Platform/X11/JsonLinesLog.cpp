// Appending, rotating and reading back the JSON-lines log store.
#include "Platform/X11/JsonLinesLog.h"

#include <fcntl.h>
#include <unistd.h>

#if defined(TESSARINE_HAVE_SYSTEMD)
#include <syslog.h>
#include <systemd/sd-journal.h>
#endif

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tessarine {
namespace {

std::string readBootId() {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    return id;
}

// Field 22 of /proc/self/stat; the fields before it follow the command name,
// which is in parentheses and may itself hold spaces or parentheses.
std::string readProcessStart() {
    std::ifstream in("/proc/self/stat");
    std::string stat;
    std::getline(in, stat);
    const auto close = stat.rfind(')');
    if (close == std::string::npos) {
        return {};
    }
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    // Fields 3 (state) to 22 (starttime).
    for (int index = 3; index <= 22 && fields >> field; ++index) {
        if (index == 22) {
            return field;
        }
    }
    return {};
}

std::int32_t levelOf(OSLogType type) {
    switch (type) {
        case OSLogType::debug:
            return static_cast<std::int32_t>(OSLogEntryLevel::debug);
        case OSLogType::info:
            return static_cast<std::int32_t>(OSLogEntryLevel::info);
        case OSLogType::defaultLevel:
            return static_cast<std::int32_t>(OSLogEntryLevel::notice);
        case OSLogType::error:
            return static_cast<std::int32_t>(OSLogEntryLevel::error);
        case OSLogType::fault:
            return static_cast<std::int32_t>(OSLogEntryLevel::fault);
    }
    return static_cast<std::int32_t>(OSLogEntryLevel::undefined);
}

// Mirrors one line into the systemd journal when its socket exists (the
// journal is where Linux tools look for a program's log).
void mirrorToJournal([[maybe_unused]] std::string_view subsystem,
                     [[maybe_unused]] std::string_view category, [[maybe_unused]] OSLogType type,
                     [[maybe_unused]] std::string_view message) {
#if defined(TESSARINE_HAVE_SYSTEMD)
    static const bool journalPresent = ::access("/run/systemd/journal/socket", W_OK) == 0;
    if (!journalPresent) {
        return;
    }
    int priority = LOG_NOTICE;
    switch (type) {
        case OSLogType::debug:
            priority = LOG_DEBUG;
            break;
        case OSLogType::info:
            priority = LOG_INFO;
            break;
        case OSLogType::defaultLevel:
            priority = LOG_NOTICE;
            break;
        case OSLogType::error:
            priority = LOG_ERR;
            break;
        case OSLogType::fault:
            priority = LOG_CRIT;
            break;
    }
    // The texts travel as "%s" arguments, never as the format itself.
    const std::string messageText(message);
    const std::string subsystemText(subsystem);
    const std::string categoryText(category);
    sd_journal_send("MESSAGE=%s", messageText.c_str(), "PRIORITY=%i", priority,
                    "SYSLOG_IDENTIFIER=tessarine", "TESSARINE_SUBSYSTEM=%s", subsystemText.c_str(),
                    "TESSARINE_CATEGORY=%s", categoryText.c_str(), nullptr);
#endif
}

QString text(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

JsonLinesLog::JsonLinesLog(std::filesystem::path directory, std::uint64_t maxBytes)
    : directory_(std::move(directory)),
      maxBytes_(maxBytes),
      bootId_(readBootId()),
      processStart_(readProcessStart()) {}

std::filesystem::path JsonLinesLog::defaultDirectory() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && *state == '/') {
        return std::filesystem::path(state) / "tessarine";
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : "/tmp") / ".local" / "state" /
           "tessarine";
}

void JsonLinesLog::write(std::string_view subsystem, std::string_view category, OSLogType type,
                         std::string_view message) {
    // The message is data: QJsonDocument escapes it, so a title holding
    // quotes or newlines stays inside its one line.
    QJsonObject entry;
    entry["time"] = secondsSince1970(WallClock::now());
    entry["boot"] = QString::fromStdString(bootId_);
    entry["pid"] = static_cast<qint64>(::getpid());
    entry["start"] = QString::fromStdString(processStart_);
    entry["subsystem"] = text(subsystem);
    entry["category"] = text(category);
    entry["level"] = levelOf(type);
    const QString fullMessage = text(message);
    entry["message"] = fullMessage;
    QByteArray line = QJsonDocument(entry).toJson(QJsonDocument::Compact);
    // One line never takes more than a generation's share of the store: an
    // overlong message is cut (never inside a character) and marked as cut.
    const auto lineLimit = static_cast<qsizetype>(std::min<std::uint64_t>(maxBytes_ / 2, 1u << 20));
    for (qsizetype keep = fullMessage.size() / 2; line.size() + 1 > lineLimit && keep > 0;
         keep /= 2) {
        if (fullMessage[keep - 1].isHighSurrogate()) {
            --keep;
        }
        entry["message"] = fullMessage.left(keep) + QStringLiteral("\u2026");
        line = QJsonDocument(entry).toJson(QJsonDocument::Compact);
    }
    line.append('\n');
    mirrorToJournal(subsystem, category, type, message);

    std::lock_guard lock(mutex_);
    std::error_code error;
    std::filesystem::create_directories(directory_, error);
    const auto size = std::filesystem::file_size(currentFile(), error);
    if (!error && size + static_cast<std::uint64_t>(line.size()) > maxBytes_ / 2) {
        std::filesystem::rename(currentFile(), previousFile(), error);
    }
    const int fd = ::open(currentFile().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    // One write of the whole line: appends of whole lines never interleave.
    [[maybe_unused]] const ssize_t written = ::write(fd, line.constData(), line.size());
    ::close(fd);
}

OSLogReadResult JsonLinesLog::entriesSinceBoot(std::string_view subsystem) {
    OSLogReadResult result;
    const qint64 pid = ::getpid();
    const QString wanted = text(subsystem);
    std::lock_guard lock(mutex_);
    bool anyFile = false;
    for (const auto& path : {previousFile(), currentFile()}) {
        std::error_code error;
        const auto status = std::filesystem::status(path, error);
        if (!std::filesystem::exists(status)) {
            continue;
        }
        std::ifstream in(path);
        if (!std::filesystem::is_regular_file(status) || !in) {
            // There but unreadable: saying so beats showing an empty log.
            result.entries.clear();
            result.error = "The log store " + path.string() + " cannot be read.";
            return result;
        }
        anyFile = true;
        std::string line;
        while (std::getline(in, line)) {
            const QJsonDocument document = QJsonDocument::fromJson(
                QByteArray(line.data(), static_cast<qsizetype>(line.size())));
            if (!document.isObject()) {
                continue;
            }
            const QJsonObject entry = document.object();
            if (entry["pid"].toInteger() != pid ||
                entry["boot"].toString().toStdString() != bootId_ ||
                entry["start"].toString().toStdString() != processStart_ ||
                entry["subsystem"].toString() != wanted) {
                continue;
            }
            result.entries.push_back(
                OSLogEntry{dateFromSecondsSince1970(entry["time"].toDouble()),
                           entry["subsystem"].toString().toStdString(),
                           entry["category"].toString().toStdString(),
                           static_cast<std::int32_t>(entry["level"].toInteger()),
                           entry["message"].toString().toStdString()});
        }
    }
    std::error_code error;
    if (!anyFile && std::filesystem::exists(directory_, error) &&
        ::access(directory_.c_str(), R_OK) != 0) {
        result.error = "The log store " + directory_.string() + " cannot be read.";
    }
    return result;
}

}  // namespace tessarine
