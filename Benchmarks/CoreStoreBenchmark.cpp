// Time of listing the profile history (the Profiles tab reloads it every two
// seconds on the main thread) for a store of 1,000 profiles with 50 saved
// windows each.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "TessarineCore/Store/SQLiteStore.h"

namespace {

constexpr int kProfiles = 1000;
constexpr int kWindowsPerProfile = 50;

class StoreFile {
  public:
    StoreFile() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tessarine-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a temporary folder");
        }
        folder_ = pattern;
        path_ = (folder_ / "profiles.db").string();
        { tessarine::SQLiteStore migrated(path_); }
        fill();
    }
    ~StoreFile() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    const std::string& path() const { return path_; }

  private:
    // One raw transaction: saving 50,000 windows one by one through the store
    // would spend minutes in fsync.
    void fill() {
        sqlite3* db = nullptr;
        sqlite3_open(path_.c_str(), &db);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* profile = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO profiles (fingerprint, name, created_at, last_used_at, "
                           "pinned) VALUES (?, '', ?, ?, ?)",
                           -1, &profile, nullptr);
        sqlite3_stmt* window = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO windows (profile_id, bundle_id, window_index, title_hint, "
                           "x, y, width, height, display_index, space_index) VALUES (?, ?, ?, "
                           "'Title', 10, 20, 800, 600, 0, 1)",
                           -1, &window, nullptr);
        for (int p = 0; p < kProfiles; ++p) {
            const std::string fingerprint = "fingerprint-" + std::to_string(p);
            sqlite3_bind_text(profile, 1, fingerprint.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(profile, 2, 1.7e9 + p);
            sqlite3_bind_double(profile, 3, 1.7e9 + p);
            sqlite3_bind_int(profile, 4, p % 10 == 0 ? 1 : 0);
            sqlite3_step(profile);
            sqlite3_reset(profile);
            const sqlite3_int64 id = sqlite3_last_insert_rowid(db);
            for (int w = 0; w < kWindowsPerProfile; ++w) {
                const std::string bundleId = "org.example.app" + std::to_string(w % 10);
                sqlite3_bind_int64(window, 1, id);
                sqlite3_bind_text(window, 2, bundleId.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int(window, 3, w / 10);
                sqlite3_step(window);
                sqlite3_reset(window);
            }
        }
        sqlite3_finalize(profile);
        sqlite3_finalize(window);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }

    std::filesystem::path folder_;
    std::string path_;
};

void BM_AllProfiles(benchmark::State& state) {
    static const StoreFile file;
    tessarine::SQLiteStore store(file.path());
    std::size_t listed = 0;
    for (auto _ : state) {
        const std::vector<tessarine::ProfileSummary> summaries = store.allProfiles();
        listed = summaries.size();
        benchmark::DoNotOptimize(summaries.data());
    }
    if (listed != static_cast<std::size_t>(kProfiles)) {
        state.SkipWithError("the store did not list every profile");
    }
    state.counters["profiles"] = static_cast<double>(listed);
}
BENCHMARK(BM_AllProfiles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
