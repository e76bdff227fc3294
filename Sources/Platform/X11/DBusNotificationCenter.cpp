// Sending notifications with the freedesktop Notify call.
#include "Platform/X11/DBusNotificationCenter.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace tessarine {

// The map is held through a shared pointer because queued closures and reply handlers capture
// copies of it, so it outlives this object while any call is pending.
DBusNotificationCenter::DBusNotificationCenter(std::shared_ptr<DispatchQueue> mainQueue,
                                               std::string applicationName)
    : mainQueue_(std::move(mainQueue)),
      applicationName_(std::move(applicationName)),
      shown_(std::make_shared<std::map<std::string, std::uint32_t>>()) {}

void DBusNotificationCenter::requestAuthorization(bool /*alert*/, bool /*sound*/,
                                                  UNAuthorizationCompletion completion) {
    // The answer runs on the main queue, so the completion is called there, with an error text
    // only when the bus is unreachable.
    mainQueue_->async([completion = std::move(completion)] {
        const bool connected = QDBusConnection::sessionBus().isConnected();
        if (completion) {
            completion(connected,
                       connected ? std::nullopt
                                 : std::optional<std::string>("The session bus is not available."));
        }
    });
}

void DBusNotificationCenter::add(const UNNotificationRequest& request) {
    // The request, map and name are captured by value, so the queued work never refers back to
    // this object.
    mainQueue_->async([request, shown = shown_, name = applicationName_] {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            return;
        }
        const auto previous = shown->find(request.identifier);
        // A server id of 0 asks for a new notification. A known identifier passes the server's
        // earlier id, e.g. 17, so the server replaces that notification.
        const std::uint32_t replaces = previous != shown->end() ? previous->second : 0;
        QVariantMap hints;
        if (request.content.sound) {
            // The hint is added only when a sound is requested; otherwise the hints stay empty.
            hints["sound-name"] = QStringLiteral("message-new-instant");
        }
        // Notify's arguments in order: application name, replaced id, an empty icon, title, body,
        // no actions, hints, and -1 to let the server pick the timeout.
        QDBusMessage message = QDBusMessage::createMethodCall(
            "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
            "org.freedesktop.Notifications", "Notify");
        // The texts are sent as plain strings; servers that render markup
        // get them as the user would read them in the title and body.
        message << QString::fromStdString(name) << replaces << QString()
                << QString::fromStdString(request.content.title)
                << QString::fromStdString(request.content.body) << QStringList() << hints
                << static_cast<qint32>(-1);
        // The watcher deletes itself with deleteLater once the reply arrives.
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                         [shown, identifier = request.identifier](QDBusPendingCallWatcher* call) {
                             const QDBusPendingReply<std::uint32_t> reply = *call;
                             // Only a valid reply records the server's id. After a failed call,
                             // the earlier id, if any, stays in the map for the next replacement.
                             if (reply.isValid()) {
                                 (*shown)[identifier] = reply.value();
                             }
                             call->deleteLater();
                         });
    });
}

}  // namespace tessarine
