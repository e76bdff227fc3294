// Launch at login on Linux: an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/tessarine.desktop) that starts the executable.
#pragma once

#include <filesystem>
#include <string>

#include "Platform/LoginService.h"
#include "Platform/RegularFile.h"

namespace tessarine {

// Main thread (file operations only; nothing blocks for long).
class XdgLoginService : public LoginService {
  public:
    // `executable` is the program the entry starts; empty when unknown.
    // `report` receives the log lines about an entry that cannot be read.
    XdgLoginService(std::filesystem::path autostartDirectory, std::filesystem::path executable,
                    RegularFile::Report report = {});

    // $XDG_CONFIG_HOME (or ~/.config) / autostart; empty without a home folder.
    static std::filesystem::path defaultAutostartDirectory();

    // enabled while the entry exists and is on; requiresApproval while the
    // user has turned it off in the desktop's startup settings (Hidden=true,
    // X-GNOME-Autostart-enabled=false), which registering again turns on;
    // notRegistered without an entry, and for an entry that cannot be read
    // (not a regular file, such as a FIFO or a link to a device; larger than
    // 64 KiB), which is reported once while it stays so.
    SMAppServiceStatus status() override;
    std::optional<std::string> registerService() override;
    std::optional<std::string> unregisterService() override;
    // True when an entry can start the executable: an absolute path to a file
    // that an Exec value can hold, wherever it lies (an installation or a
    // build folder).
    bool isAppBundle() override;
    void openSystemSettingsLoginItems() override;

    std::filesystem::path entryFile() const { return directory_ / "tessarine.desktop"; }

    // The Exec value that starts `executable` with no argument (quoted and
    // escaped per the Desktop Entry specification); none for a path that no
    // entry can hold (a line break).
    static std::optional<std::string> execValue(const std::string& executable);

  private:
    const std::filesystem::path directory_;
    const std::filesystem::path executable_;
    const RegularFile::Report report_;
    // The last line reported about the entry; empty while it reads well.
    std::string lastReport_;
};

}  // namespace tessarine
