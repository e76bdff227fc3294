// Watches a profile store file that another process writes, for benchmarks
// that time the program: reads it read-only, and only once the file has
// changed since the last read, so that polling does not hold the writer up.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tessarine::test {

class StoreWatch {
  public:
    // `bundlePrefix`: only windows whose application id starts with it
    // (letter case aside) count.
    StoreWatch(std::filesystem::path path, std::string bundlePrefix);

    // The number of profiles and of counted windows as of the file's last
    // change; none while the store has no profile table or cannot be read.
    struct Counts {
        int profiles = 0;
        int windows = 0;
    };
    std::optional<Counts> poll();

  private:
    std::optional<Counts> read() const;

    std::filesystem::path path_;
    std::string bundlePrefix_;
    std::optional<std::filesystem::file_time_type> readAt_;
    std::optional<Counts> last_;
};

}  // namespace tessarine::test
