// SPDX-License-Identifier: MIT
// Desktop notifications over the session bus (org.freedesktop.Notifications),
// the bus the accessibility bridge uses already.
#include "platform/notify.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QStringList>
#include <QVariantMap>

#include "platform/qt/convert.h"

namespace {

// Whether the session has a bus to ask. Without an address, the bus library
// may start a bus of its own for the display: not for one message.
bool SessionBusKnown() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(runtime + "/bus").exists();
}

}  // namespace

void NotifyDesktop(std::string_view summary, std::string_view body) {
    if (!SessionBusKnown()) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "Notify");
    // app_name, replaces_id, app_icon (the theme icon), summary, body, actions,
    // hints, expire_timeout (-1: the service's own).
    call << QString("Quorvane") << 0u << QString("quorvane") << forms::qt::FromUtf8(summary)
         << forms::qt::FromUtf8(body) << QStringList() << QVariantMap() << -1;
    // No reply is awaited: a session without the service answers with an error nobody reads.
    bus.send(call);
}
