// Texts and reading direction of the settings and log windows.
#include "TessarineApp/Settings/UiText.h"

#include <vector>

#include <QLocale>

#include "TessarineApp/Localization/Localized.h"

namespace tessarine::UiText {

QString text(std::string_view key) {
    return fromUtf8(Localized::string(key));
}

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Only the first "%@" is replaced; a text without one is returned as it is and `value` is dropped.
QString format(std::string_view key, const QString& value) {
    QString text = UiText::text(key);
    const qsizetype at = text.indexOf(QStringLiteral("%@"));
    if (at >= 0) {
        text.replace(at, 2, isolated(value));
    }
    return text;
}

QString number(long long value) {
    QLocale locale(QString::fromStdString(currentLanguage()));
    // Without group separators 12345 reads "12345", not "12,345".
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value);
}

QString isolated(const QString& text) {
    // U+2068 opens a first-strong isolate and U+2069 closes it.
    return QChar(0x2068) + text + QChar(0x2069);
}

std::string currentLanguage() {
    const std::vector<std::string> languages = Localized::preferredLanguages();
    // No preferred language yields an empty string.
    return languages.empty() ? std::string() : languages.front();
}

Qt::LayoutDirection layoutDirection() {
    // Only the exact code "fa" turns the layout right to left.
    return currentLanguage() == "fa" ? Qt::RightToLeft : Qt::LeftToRight;
}

}  // namespace tessarine::UiText
