// The fixed list of applications whose windows are never captured and never
// restored: system surfaces, window managers and their modules, panels and
// docks, utilities that place windows themselves, background agents and the
// application itself.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

#include "TessarineCore/Model/CanonicalText.h"

namespace tessarine {

using BundleIdSet = std::unordered_set<std::string, CanonicalTextHash, CanonicalTextEqual>;

namespace CaptureFilter {

// The excluded bundle identifiers. Built once on first use (safe when several
// threads get there at the same moment) and read-only afterwards, so any
// thread may read it. The reference stays valid for the life of the process.
// Membership is text equality: letter case counts.
const BundleIdSet& excludedBundleIds();

// False when `bundleId` is excluded. Any thread.
bool shouldCapture(std::string_view bundleId);

}  // namespace CaptureFilter
}  // namespace tessarine
