// Time of listing the profile history (the Profiles tab reloads it every two
// seconds on the main thread) for a store of 1,000 profiles with 50 saved
// windows each.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "Support/StoreFill.h"
#include "TessarineCore/Store/SQLiteStore.h"

namespace {

constexpr int kProfiles = 1000;
constexpr int kWindowsPerProfile = 50;

// A temporary folder holding a store file that is created and filled once; the destructor removes
// the folder and ignores any error.
class StoreFile {
  public:
    StoreFile() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tessarine-bench-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so pattern then holds the folder's real name.
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a temporary folder");
        }
        folder_ = pattern;
        path_ = (folder_ / "profiles.db").string();
        { tessarine::SQLiteStore migrated(path_); }
        // Runs after the store in the line above has opened and closed the file, so the tables the
        // raw inserts use are present.
        fill();
    }
    ~StoreFile() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    const std::string& path() const { return path_; }

  private:
    void fill() {
        // Every tenth profile (0, 10, 20, ...) is pinned, and profile p was last used at 1.7e9 +
        // p.
        tessarine::test::fillStore(path_, tessarine::test::StoreFill{
                                              .profiles = kProfiles,
                                              .windowsPerProfile = kWindowsPerProfile,
                                              .pinnedEvery = 10,
                                              .firstUsedAt = 1.7e9,
                                              .usedAtStep = 1,
                                          });
    }

    std::filesystem::path folder_;
    std::string path_;
};

void BM_AllProfiles(benchmark::State& state) {
    // Static, so the file is built once per process on the first run, before the timed loop, and
    // removed at exit.
    static const StoreFile file;
    tessarine::SQLiteStore store(file.path());
    std::size_t listed = 0;
    for (auto _ : state) {
        const std::vector<tessarine::ProfileSummary> summaries = store.allProfiles();
        listed = summaries.size();
        benchmark::DoNotOptimize(summaries.data());
    }
    // Only the last listing is checked against the 1,000 profiles written.
    if (listed != static_cast<std::size_t>(kProfiles)) {
        state.SkipWithError("the store did not list every profile");
    }
    state.counters["profiles"] = static_cast<double>(listed);
}
BENCHMARK(BM_AllProfiles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
