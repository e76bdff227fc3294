/*
 * Decodes a string catalog's JSON with Qt's parser into nested maps of key, language code and
 * text. decode() checks the document and its "strings" object, then hands each key's entry to
 * decodeEntry(), and the first entry that fails discards the whole catalog.
 */
#include "TessarineApp/Localization/XCStringsCatalog.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <limits>

namespace tessarine {

namespace {

std::optional<XCStringsEntry> decodeEntry(const QJsonValue& value) {
    const QJsonValue localizations = value.toObject().value(QStringLiteral("localizations"));
    // toObject() on a non-object yields an empty object, so the lookup above gives an undefined
    // value instead of failing; these checks then reject a non-object entry or "localizations"
    // member.
    if (!value.isObject() || !localizations.isObject()) {
        return std::nullopt;
    }
    XCStringsEntry entry;
    const QJsonObject byLanguage = localizations.toObject();
    for (auto it = byLanguage.begin(); it != byLanguage.end(); ++it) {
        // A localization given only as plural or device variations has no
        // string unit and is not accepted.
        const QJsonValue unit = it.value().toObject().value(QStringLiteral("stringUnit"));
        const QJsonValue text = unit.toObject().value(QStringLiteral("value"));
        // For {"en": {"variations": {...}}} the unit is undefined, so this entry, and with it the
        // whole catalog, is refused.
        if (!it.value().isObject() || !unit.isObject() || !text.isString()) {
            return std::nullopt;
        }
        entry.localizations.emplace(it.key().toStdString(),
                                    XCStringsLocalization{{text.toString().toStdString()}});
    }
    return entry;
}

}  // namespace

std::optional<XCStringsCatalog> XCStringsCatalog::decode(std::string_view json) {
    // QByteArray sizes are qsizetype; a longer view would not survive the cast below.
    if (json.size() > static_cast<std::size_t>(std::numeric_limits<qsizetype>::max())) {
        return std::nullopt;
    }
    QJsonParseError error{};
    // fromRawData wraps json's bytes without copying them, which is enough because parsing
    // finishes before this function returns.
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray::fromRawData(json.data(), static_cast<qsizetype>(json.size())), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonValue strings = document.object().value(QStringLiteral("strings"));
    if (!strings.isObject()) {
        return std::nullopt;
    }
    XCStringsCatalog catalog;
    const QJsonObject byKey = strings.toObject();
    for (auto it = byKey.begin(); it != byKey.end(); ++it) {
        auto entry = decodeEntry(it.value());
        if (!entry) {
            return std::nullopt;
        }
        catalog.strings.emplace(it.key().toStdString(), std::move(*entry));
    }
    return catalog;
}

}  // namespace tessarine
