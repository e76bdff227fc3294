// Every platform facility the application runtime uses, gathered for
// start-up: the runtime receives one Platform and hands each class only the
// facilities it needs.
#pragma once

#include "Platform/Accessibility.h"
#include "Platform/Clock.h"
#include "Platform/Dispatch.h"
#include "Platform/Displays.h"
#include "Platform/LoginService.h"
#include "Platform/Resources.h"
#include "Platform/SkyLight.h"
#include "Platform/UnifiedLog.h"
#include "Platform/UserDefaults.h"
#include "Platform/UserNotifications.h"
#include "Platform/WindowList.h"
#include "Platform/Workspace.h"

namespace tessarine {

// References only: the backend owns the facilities and must outlive every
// object that was handed one (in practice: the process).
struct Platform {
    Accessibility& accessibility;
    SkyLight& skyLight;
    Displays& displays;
    WindowList& windowList;
    Workspace& workspace;
    Dispatch& dispatch;
    Clock& clock;
    UserDefaults& userDefaults;
    UnifiedLog& log;
    LoginService& loginService;
    UserNotificationCenter& notifications;
    Resources& resources;
};

}  // namespace tessarine
