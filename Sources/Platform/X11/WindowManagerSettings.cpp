// A fixed table of window-manager settings programs; the first installed one
// for the running desktop is started with no arguments.
#include "Platform/X11/WindowManagerSettings.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <cstdlib>

namespace tessarine::WindowManagerSettings {

namespace {

struct Candidate {
    // A desktop name as $XDG_CURRENT_DESKTOP lists it; empty: any desktop.
    const char* desktop;
    const char* program;
};

// Desktops first, in their own names; then stand-alone window managers.
constexpr Candidate kCandidates[] = {
    {"KDE", "systemsettings"},
    {"GNOME", "gnome-tweaks"},
    {"GNOME", "gnome-control-center"},
    {"XFCE", "xfwm4-settings"},
    {"MATE", "mate-window-manager-properties"},
    {"LXQt", "lxqt-config"},
    {"Cinnamon", "cinnamon-settings"},
    {"", "obconf"},
    {"", "obconf-qt"},
};

}  // namespace

std::optional<std::string> program(std::string_view currentDesktop) {
    const QStringList desktops =
        QString::fromUtf8(currentDesktop.data(), static_cast<qsizetype>(currentDesktop.size()))
            .split(u':', Qt::SkipEmptyParts);
    for (const Candidate& candidate : kCandidates) {
        const QString desktop = QString::fromLatin1(candidate.desktop);
        if (!desktop.isEmpty() && !desktops.contains(desktop, Qt::CaseInsensitive)) {
            continue;
        }
        if (!QStandardPaths::findExecutable(QString::fromLatin1(candidate.program)).isEmpty()) {
            return std::string(candidate.program);
        }
    }
    return std::nullopt;
}

bool open() {
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    const std::optional<std::string> found = program(desktop != nullptr ? desktop : "");
    if (!found) {
        return false;
    }
    const QString path = QStandardPaths::findExecutable(QString::fromStdString(*found));
    return !path.isEmpty() && QProcess::startDetached(path, {});
}

}  // namespace tessarine::WindowManagerSettings
