// Writing, reading and removing the autostart entry.
#include "Platform/X11/XdgLoginService.h"

#include <QDesktopServices>
#include <QSaveFile>
#include <QUrl>
#include <sstream>
#include <string_view>

#include "Platform/UserFolders.h"

namespace tessarine {

namespace {

// An entry is a few hundred bytes; anything far larger is not ours.
constexpr std::uint64_t kMaxEntryBytes = 64 * 1024;

}  // namespace

XdgLoginService::XdgLoginService(std::filesystem::path autostartDirectory,
                                 std::filesystem::path executable, RegularFile::Report report)
    : directory_(std::move(autostartDirectory)),
      executable_(std::move(executable)),
      report_(std::move(report)) {}

std::filesystem::path XdgLoginService::defaultAutostartDirectory() {
    const auto base = UserFolders::base("XDG_CONFIG_HOME", ".config");
    return base ? *base / "autostart" : std::filesystem::path();
}

std::optional<std::string> XdgLoginService::execValue(const std::string& executable) {
    if (executable.empty() || executable.find_first_of("\n\r") != std::string::npos) {
        return std::nullopt;
    }
    // The path is quoted as one argument (backslash before " ` $ \), and the
    // value as a whole escapes its backslashes and percent signs again.
    std::string quoted = "\"";
    for (const char c : executable) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    quoted += '"';
    std::string value;
    for (const char c : quoted) {
        if (c == '\\') {
            value += "\\\\";
        } else if (c == '%') {
            value += "%%";
        } else {
            value += c;
        }
    }
    return value;
}

SMAppServiceStatus XdgLoginService::status() {
    const RegularFile::Contents entry = RegularFile::read(entryFile(), kMaxEntryBytes);
    if (entry.problem) {
        std::string line;
        if (entry.problem != RegularFile::Problem::missing) {
            line = "The autostart entry " + entryFile().string() + " " + entry.reason +
                   " - read as not registered";
        }
        // Said once while the entry stays as it is, however often it is read.
        if (!line.empty() && line != lastReport_ && report_) {
            report_(line);
        }
        lastReport_ = line;
        return SMAppServiceStatus::notRegistered;
    }
    lastReport_.clear();
    std::istringstream in(entry.bytes);
    const auto trimmed = [](std::string_view text) {
        const auto first = text.find_first_not_of(" \t");
        const auto last = text.find_last_not_of(" \t\r");
        return first == std::string_view::npos ? std::string_view()
                                               : text.substr(first, last - first + 1);
    };
    std::string line;
    while (std::getline(in, line)) {
        const auto equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        const std::string_view key = trimmed(std::string_view(line).substr(0, equals));
        const std::string_view value = trimmed(std::string_view(line).substr(equals + 1));
        // Both keys are how the desktop's startup settings switch an entry off
        // in place (XDG Autostart specification): the entry is there but the
        // user has turned it off, which only the user may undo.
        if ((key == "Hidden" && value == "true") ||
            (key == "X-GNOME-Autostart-enabled" && value == "false")) {
            return SMAppServiceStatus::requiresApproval;
        }
    }
    return SMAppServiceStatus::enabled;
}

std::optional<std::string> XdgLoginService::registerService() {
    const std::optional<std::string> exec = execValue(executable_.string());
    if (!exec) {
        return "The program's location cannot be written into an autostart entry.";
    }
    if (const auto refusal = UserFolders::prepare(directory_)) {
        return "Cannot use " + directory_.string() + ": " + *refusal;
    }
    // The icon is the one installed with the launcher, so the desktop's
    // startup settings show the application's own.
    const std::string entry = "[Desktop Entry]\nType=Application\nName=Tessarine\nExec=" + *exec +
                              "\nIcon=org.tessarine.Tessarine\nTerminal=false\nNoDisplay=true\n"
                              "X-GNOME-Autostart-enabled=true\n";
    // QSaveFile writes through a link: one that leads to no regular file (a
    // device, a FIFO, nothing) is replaced, never written into.
    std::error_code ignored;
    if (std::filesystem::is_symlink(entryFile(), ignored) &&
        !std::filesystem::is_regular_file(entryFile(), ignored)) {
        std::filesystem::remove(entryFile(), ignored);
    }
    QSaveFile file(QString::fromStdString(entryFile().string()));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(entry.data(), static_cast<qint64>(entry.size())) !=
            static_cast<qint64>(entry.size()) ||
        !file.commit()) {
        return "Cannot write " + entryFile().string() + ": " + file.errorString().toStdString();
    }
    return std::nullopt;
}

std::optional<std::string> XdgLoginService::unregisterService() {
    std::error_code error;
    std::filesystem::remove(entryFile(), error);
    if (error) {
        return "Cannot remove " + entryFile().string() + ": " + error.message();
    }
    return std::nullopt;
}

bool XdgLoginService::isAppBundle() {
    // An autostart entry starts any program by its absolute path, installed
    // or run from its build folder alike.
    std::error_code error;
    return executable_.is_absolute() && std::filesystem::is_regular_file(executable_, error) &&
           execValue(executable_.string()).has_value();
}

void XdgLoginService::openSystemSettingsLoginItems() {
    // A folder that cannot be made is shown as far as it exists.
    UserFolders::prepare(directory_);
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(directory_.string())));
}

}  // namespace tessarine
