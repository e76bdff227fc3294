// The application's own identity, shared by the loggers (their subsystem), the
// log reader (its filter) and the capture filter (which never captures us).
#pragma once

namespace tessarine {

// The application's bundle identifier. On X11 it is also the WM_CLASS class of
// our own windows. Stored in the log and compared against captured windows:
// do not change.
inline constexpr const char* kAppBundleId = "org.tessarine.Tessarine";

}  // namespace tessarine
