/*
 * Sends a notification over the session bus and remembers which folder it belongs to, so that a
 * later click can be answered. Notify does not wait for the service: the reply brings the
 * notification's id, which is stored in folders_ with the folder. ActionInvoked looks the id up
 * there and hands the folder to onOpenFolder, and Closed drops the entry.
 */
#include "ui/RunNotifier.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>

namespace zv::ui {
namespace {

constexpr const char* Service = "org.freedesktop.Notifications";
constexpr const char* Path = "/org/freedesktop/Notifications";
constexpr const char* Interface = "org.freedesktop.Notifications";
constexpr const char* OpenFolderAction = "open-folder";

}  // namespace

RunNotifier::RunNotifier(QObject* parent) : QObject(parent) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // The slots are matched by their text, so their parameter types must stay those of the D-Bus
  // signals.
  bus.connect(Service, Path, Interface, "ActionInvoked", this, SLOT(ActionInvoked(uint, QString)));
  bus.connect(Service, Path, Interface, "NotificationClosed", this, SLOT(Closed(uint, uint)));
}

void RunNotifier::Notify(const QString& summary, const QString& folder) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, "Notify");
  const QString desktopId = QGuiApplication::desktopFileName();
  QVariantMap hints{{"desktop-entry", desktopId}, {"category", "transfer.complete"}};
  // The default action (a click on the notification) opens the folder too.
  const QString openFolder = QCoreApplication::translate("RunNotifier", "Open Folder");
  const QStringList actions{"default", openFolder, OpenFolderAction, openFolder};
  // The service expects this order: program name, id to replace, icon, title, body, actions,
  // hints, timeout. 0 replaces nothing, -1 leaves the expiry to the service, and the casts fix the
  // D-Bus integer types.
  call << QGuiApplication::applicationDisplayName() << uint(0) << desktopId
       << QCoreApplication::translate("RunNotifier", "Conversion finished") << summary << actions << hints << int(-1);
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, folder] {
    const QDBusPendingReply<uint> reply = *watcher;
    if (reply.isValid()) folders_.insert(reply.value(), folder);
    watcher->deleteLater();
  });
}

void RunNotifier::ActionInvoked(uint id, const QString& action) {
  const auto found = folders_.constFind(id);
  if (found == folders_.constEnd()) return;  // another program's notification
  if ((action == OpenFolderAction || action == "default") && onOpenFolder) onOpenFolder(*found);
}

void RunNotifier::Closed(uint id, uint) { folders_.remove(id); }

}  // namespace zv::ui
