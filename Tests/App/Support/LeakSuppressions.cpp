// Leaks the leak checker must not count against AppTests: fontconfig keeps
// its caches for the life of the process once Qt has loaded fonts, and the
// test process's one QApplication is never destroyed.
extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}
