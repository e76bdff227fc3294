// Times one restore-engine run for a profile of 50 windows in a store of
// 1,000 such profiles, against a window provider that answers from memory, so
// the figure is the engine's own cost plus the store's reads.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "TessarineCore/Restore/ApplyEngine.h"
#include "TessarineCore/Store/SQLiteStore.h"

namespace tessarine {
namespace {

// Each profile holds kAppsPerProfile * kWindowsPerApp = 50 windows, so the store holds 50,000
// window rows.
constexpr int kProfiles = 1000;
constexpr int kAppsPerProfile = 10;
constexpr int kWindowsPerApp = 5;

// fillWindows writes and BM_ApplyProfile looks up this same string, so both must use it; profile
// 500 gives "benchmark-profile-500".
std::string fingerprintOf(int profile) {
    return "benchmark-profile-" + std::to_string(profile);
}
std::string bundleIdOf(int app) {
    return "org.example.app" + std::to_string(app);
}
// The stored frame; for app 2, window 3 it is x = 80 + 21 = 101, y = 90, at 900x700.
Rect savedFrame(int app, int window) {
    return Rect{40.0 * app + 7 * window, 30.0 * window, 900, 700};
}

// Reports the live windows of every profile's applications, each a little off
// its saved place, and accepts every frame.
class StubWindowSystem : public WindowSystemProviding {
  public:
    // One entry per app with process id 1000 + app, plus one app with process id 999 that has no
    // stored rows.
    std::vector<RunningAppInfo> runningApplications() override {
        std::vector<RunningAppInfo> apps;
        for (int app = 0; app < kAppsPerProfile; ++app) {
            apps.push_back(RunningAppInfo{bundleIdOf(app), 1000 + app});
        }
        apps.push_back(RunningAppInfo{"org.example.unrelated", 999});
        return apps;
    }
    std::vector<ObservedWindow> observedWindows(const RunningAppInfo& info) override {
        // The app number comes back from the process id; for process 999 it is -1, and those
        // windows carry a bundle id that no stored row uses.
        const int app = info.processId - 1000;
        std::vector<ObservedWindow> windows;
        for (int window = 0; window < kWindowsPerApp; ++window) {
            Rect frame = savedFrame(app, window);
            // Moving every live window 13 to the right means each one is off its saved place, so
            // the engine always has a frame to set.
            frame.x += 13;
            windows.push_back(
                ObservedWindow{info.bundleId, window, "Document " + std::to_string(window), frame});
        }
        return windows;
    }
    // Every placement succeeds, so the applied count depends only on the engine matching windows
    // to rows.
    bool setFrame(const Rect&, const ObservedWindow&) override { return true; }
};

class StubSpaces : public SpaceProviding {
  public:
    // Every window reports space 1 of 4 and every move succeeds.
    std::optional<std::int64_t> currentSpaceIndex(const ObservedWindow&) override { return 1; }
    std::int64_t spaceCount(const ObservedWindow&) override { return 4; }
    bool moveWindow(const ObservedWindow&, std::int64_t) override { return true; }
};

// OK, DONE and ROW count as success; any other code throws with the connection's message.
void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        throw std::runtime_error(sqlite3_errmsg(db));
    }
}

// Fills the windows of every profile in one transaction on a second
// connection: 50,000 single-row store writes would time the disk, not the
// engine.
void fillWindows(const std::string& path, SQLiteStore& store) {
    // Profiles go in through the store so their ids come from its own upsert; only the windows go
    // in by raw SQL.
    std::vector<RowId> ids;
    for (int profile = 0; profile < kProfiles; ++profile) {
        ids.push_back(store.upsertProfile(fingerprintOf(profile), "").id);
    }
    sqlite3* db = nullptr;
    // A second connection to the same file while the store's own stays open.
    check(sqlite3_open(path.c_str(), &db), db);
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO windows (profile_id, bundle_id, window_index, "
                             "title_hint, x, y, width, height, display_index, space_index) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, ?)",
                             -1, &insert, nullptr),
          db);
    for (RowId id : ids) {
        for (int app = 0; app < kAppsPerProfile; ++app) {
            const std::string bundleId = bundleIdOf(app);
            for (int window = 0; window < kWindowsPerApp; ++window) {
                const std::string title = "Document " + std::to_string(window);
                const Rect frame = savedFrame(app, window);
                // Display index is fixed at 0 in the SQL; the space index 1 + window % 4 stays
                // within 1..4, inside StubSpaces' count of 4.
                sqlite3_bind_int64(insert, 1, id);
                // SQLITE_TRANSIENT makes SQLite copy the text, since bundleId and title are locals
                // of the loop.
                sqlite3_bind_text(insert, 2, bundleId.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int64(insert, 3, window);
                sqlite3_bind_text(insert, 4, title.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_double(insert, 5, frame.x);
                sqlite3_bind_double(insert, 6, frame.y);
                sqlite3_bind_double(insert, 7, frame.width);
                sqlite3_bind_double(insert, 8, frame.height);
                sqlite3_bind_int64(insert, 9, 1 + window % 4);
                check(sqlite3_step(insert), db);
                // Reset lets the one prepared statement take the next row.
                sqlite3_reset(insert);
            }
        }
    }
    sqlite3_finalize(insert);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
}

void BM_ApplyProfile(benchmark::State& state) {
    // The process id in the name keeps concurrent runs apart; removing first drops a stale file
    // left by an earlier run.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("core-apply-benchmark-" + std::to_string(::getpid()) + ".db");
    std::filesystem::remove(path);
    {
        SQLiteStore store(path.string());
        fillWindows(path.string(), store);

        StubWindowSystem windows;
        StubSpaces spaces;
        ApplyEngine engine(store, windows, &spaces);
        // Two screens side by side: the first's second rectangle starts 25 lower and is 25
        // shorter, and the second's two rectangles are equal.
        const std::vector<ScreenArea> screens = {
            ScreenArea{Rect{0, 0, 2560, 1440}, Rect{0, 25, 2560, 1415}},
            ScreenArea{Rect{2560, 0, 1920, 1080}, Rect{2560, 0, 1920, 1080}}};
        // The middle profile, number 500.
        const std::string fingerprint = fingerprintOf(kProfiles / 2);

        std::int64_t applied = 0;
        for (auto _ : state) {
            const ApplyResult result = engine.applyProfile(fingerprint, {}, std::nullopt, screens);
            applied = result.applied;
            benchmark::DoNotOptimize(applied);
        }
        // Only the last round is checked: 10 apps of 5 windows must give 50 applied.
        if (applied != kAppsPerProfile * kWindowsPerApp) {
            state.SkipWithError("the restore did not place every window");
        }
        state.counters["windows"] = static_cast<double>(applied);
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_ApplyProfile)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tessarine

BENCHMARK_MAIN();
