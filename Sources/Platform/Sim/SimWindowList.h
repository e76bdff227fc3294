// The simulated on-screen window list, built from the desktop's windows.
#pragma once

#include <optional>

#include "Platform/WindowList.h"

namespace tessarine {

class SimDesktop;

class SimWindowList final : public WindowList {
  public:
    explicit SimWindowList(SimDesktop& desktop) : desktop_(desktop) {}

    // Front to back: the most recently added window first. A window counts as
    // on screen when its onScreen flag is set and it has no Space or is on a
    // Space that its display shows.
    std::optional<PlatformValue> CGWindowListCopyWindowInfo(CGWindowListOption option,
                                                            CGWindowID relativeToWindow) override;

    // Replaces the answer (an inner none: the server gives nothing).
    std::optional<std::optional<PlatformValue>> answerOverride;

  private:
    SimDesktop& desktop_;
};

}  // namespace tessarine
