// The display fingerprint: the name of one arrangement of displays, used as
// the unique key of a profile and compared to decide whether a display change
// needs a restore.
#pragma once

#include <string>
#include <vector>

#include "TessarineCore/Model/Records.h"

namespace tessarine::MonitorFingerprint {

// 64 lowercase hexadecimal digits: the SHA-256 of the displays' identities,
// pixel sizes and origins relative to the arrangement's top-left corner. The
// same displays arranged the same way give the same text whatever their
// absolute position, names or listing order (displays sharing an origin keep
// their input order). Stateless; callable from any thread.
std::string compute(const std::vector<DisplayInfo>& displays);

// The displays' positions in the order the fingerprint reads them: by origin
// x, then origin y; displays sharing an origin keep their input order.
std::vector<std::size_t> canonicalOrder(const std::vector<DisplayInfo>& displays);

}  // namespace tessarine::MonitorFingerprint
