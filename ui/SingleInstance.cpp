/*
 * Decides at start-up whether this process owns the application's bus name or passes its files to
 * the one that does. The constructor exports the object, asks for the name and, if another process
 * has it, sends Activate or Open and waits for the answer. In the owner, handleMessage decodes
 * such calls and Deliver passes the files to the callback given to Serve, or keeps them in early_
 * until there is one.
 */
#include "ui/SingleInstance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QUrl>
#include <QVariantMap>
#include <cstdio>
#include <filesystem>

#include "shell/ProcessEntry.h"

namespace zv::ui {
namespace {

constexpr const char* Interface = "org.freedesktop.Application";
// A caller that gets no answer runs its own window.
constexpr int HandOverTimeout = 10000;

QString BusName() { return QString::fromLatin1(shell::ApplicationId); }
// The id with its dots as slashes: org.example.App gives /org/example/App.
QString ObjectPath() { return "/" + BusName().replace('.', '/'); }

// What lets the running window take the focus from the start that asked
// (X11 startup notification, Wayland activation).
QVariantMap PlatformData() {
  QVariantMap data;
  const std::pair<const char*, const char*> keys[] = {{"desktop-startup-id", "DESKTOP_STARTUP_ID"},
                                                      {"activation-token", "XDG_ACTIVATION_TOKEN"}};
  for (const auto& [key, variable] : keys)
    if (!qEnvironmentVariableIsEmpty(variable)) data.insert(key, qEnvironmentVariable(variable));
  return data;
}

void UsePlatformData(const QVariant& argument) {
  // The dictionary arrives still packed as a QDBusArgument; qdbus_cast unpacks it.
  const QVariantMap data = qdbus_cast<QVariantMap>(argument);
  const QString token = data.value("activation-token").toString();
  // The Wayland platform reads it when the window next asks for activation.
  if (!token.isEmpty()) qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
}

}  // namespace

std::string AbsoluteLocalPath(const std::string& argument) {
  const QUrl url(QString::fromStdString(argument));
  if (url.isLocalFile()) return url.toLocalFile().toStdString();
  std::error_code error;
  const std::filesystem::path path = std::filesystem::absolute(argument, error);
  return error ? argument : path.lexically_normal().string();
}

SingleInstance::SingleInstance(const std::vector<std::string>& files) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // The object is exported before the name is claimed, because calls may arrive as soon as the
  // name is owned. Each return that leaves handedOver_ false means this start goes on with its own
  // window.
  if (!bus.isConnected() || !bus.registerVirtualObject(ObjectPath(), this)) return;
  registered_ = true;
  // Not queued, so a start that loses does not inherit the name when the owner ends; not
  // replaceable, so a later start cannot take it away.
  const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> owner = bus.interface()->registerService(
      BusName(), QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
  if (owner.isValid() && owner.value() == QDBusConnectionInterface::ServiceRegistered) return;
  // The name was not won, so the object goes too; registered_ then tells the destructor there is
  // nothing to withdraw.
  bus.unregisterObject(ObjectPath());
  registered_ = false;
  if (!owner.isValid()) return;
  QDBusMessage call =
      QDBusMessage::createMethodCall(BusName(), ObjectPath(), Interface, files.empty() ? "Activate" : "Open");
  if (!files.empty()) {
    QStringList uris;
    for (const std::string& file : files)
      uris << QUrl::fromLocalFile(QString::fromStdString(file)).toString(QUrl::FullyEncoded);
    call << uris;
  }
  // Last in both calls, giving the signatures a{sv} and asa{sv} that handleMessage compares with.
  call << PlatformData();
  const QDBusMessage answer = bus.call(call, QDBus::Block, HandOverTimeout);
  // An error or a timeout is not a reply, so the files stay with this process.
  handedOver_ = answer.type() == QDBusMessage::ReplyMessage;
  if (!handedOver_)
    std::fprintf(stderr, "zentravo: the running window did not answer (%s); opening another one\n",
                 answer.errorMessage().toLocal8Bit().constData());
}

SingleInstance::~SingleInstance() {
  if (!registered_) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.unregisterObject(ObjectPath());
  bus.unregisterService(BusName());
}

void SingleInstance::Serve(OpenFiles open) {
  open_ = std::move(open);
  // early_ is emptied before the loop: a call that comes in while open_ runs goes straight to
  // open_ and does not change the list being walked.
  for (const std::vector<std::string>& files : std::exchange(early_, {})) open_(files);
}

void SingleInstance::Deliver(const std::vector<std::string>& files) {
  if (open_)
    open_(files);
  else
    early_.push_back(files);
}

QString SingleInstance::introspect(const QString&) const {
  return QStringLiteral(
      "<interface name=\"org.freedesktop.Application\">"
      "<method name=\"Activate\"><arg type=\"a{sv}\" name=\"platform_data\" direction=\"in\"/></method>"
      "<method name=\"Open\"><arg type=\"as\" name=\"uris\" direction=\"in\"/>"
      "<arg type=\"a{sv}\" name=\"platform_data\" direction=\"in\"/></method>"
      "<method name=\"ActivateAction\"><arg type=\"s\" name=\"action_name\" direction=\"in\"/>"
      "<arg type=\"av\" name=\"parameter\" direction=\"in\"/>"
      "<arg type=\"a{sv}\" name=\"platform_data\" direction=\"in\"/></method>"
      "</interface>");
}

// True means the message was answered here; false leaves it to QtDBus. The signature is compared
// in full before arguments is indexed, so the entries read are sure to exist.
bool SingleInstance::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
  // Introspection and the other standard interfaces are QtDBus's own.
  if (!message.interface().isEmpty() && message.interface() != Interface) return false;
  const QString member = message.member(), signature = message.signature();
  const QList<QVariant> arguments = message.arguments();
  if (member == "Activate" && signature == "a{sv}") {
    UsePlatformData(arguments[0]);
    connection.send(message.createReply());
    Deliver({});
  } else if (member == "Open" && signature == "asa{sv}") {
    UsePlatformData(arguments[1]);
    std::vector<std::string> files;
    for (const QString& uri : arguments[0].toStringList())
      if (const QUrl url(uri); url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
    // The caller waits for the answer, and the files' dialog is modal.
    connection.send(message.createReply());
    // URIs that are not local files were left out; if none remains, the empty list acts like
    // Activate.
    Deliver(files);
  } else if (member == "ActivateAction" && signature == "sava{sv}") {
    connection.send(message.createErrorReply(QDBusError::NotSupported, "Zentravo has no actions"));
  } else {
    return false;
  }
  return true;
}

}  // namespace zv::ui
