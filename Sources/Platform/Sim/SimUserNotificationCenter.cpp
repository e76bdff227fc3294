// SimUserNotificationCenter: records requests; answers authorization later.
#include "Platform/Sim/SimUserNotificationCenter.h"

#include "Platform/Dispatch.h"

namespace tessarine {

void SimUserNotificationCenter::requestAuthorization(bool /*alert*/, bool /*sound*/,
                                                     UNAuthorizationCompletion completion) {
    // Counts every request, also those without a completion; the alert and sound flags are
    // ignored.
    ++authorizationRequests_;
    if (completion) {
        // Read now, so changing grantsAuthorization after this call does not change the pending
        // answer.
        const bool granted = grantsAuthorization;
        // The answer is never delivered inline: it arrives only when replyQueue runs the block,
        // and its error is always none.
        replyQueue_->async(
            [completion = std::move(completion), granted] { completion(granted, std::nullopt); });
    }
}

void SimUserNotificationCenter::add(const UNNotificationRequest& request) {
    // Stored whether or not authorization was granted.
    requests_.push_back(request);
}

}  // namespace tessarine
