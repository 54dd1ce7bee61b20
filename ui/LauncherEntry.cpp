// The taskbar button's progress through QtDBus.
#include "LauncherEntry.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

namespace zv::ui {
namespace {

constexpr const char* LauncherPath = "/com/canonical/unity/launcherentry/zentravo";
constexpr const char* LauncherInterface = "com.canonical.Unity.LauncherEntry";

// Turns progress calls into D-Bus signals that a dock or task bar may listen to. Each signal
// carries the application URI, by which a listener knows whose button to change.
class TQtLauncherEntry : public TTaskbarList3 {
 public:
  explicit TQtLauncherEntry(const std::string& ADesktopId)
      : FAppUri(QString::fromStdString("application://" + ADesktopId)) {}

  void SetProgressValue(uint64_t ACompleted, uint64_t ATotal) override {
    // A total of 0 gives 0.0 instead of a division by zero; 3 of 4 gives 0.75.
    Send("progress", ATotal ? static_cast<double>(ACompleted) / static_cast<double>(ATotal) : 0.0);
  }
  void SetProgressState(TTaskbarProgressFlags AFlags) override {
    // An error keeps the progress visible and sets the urgent mark; the next state that is not an
    // error clears the mark.
    Send("progress-visible", AFlags != TBPF_NOPROGRESS);
    // A failed job asks for the user's attention.
    Send("urgent", AFlags == TBPF_ERROR);
  }

 private:
  // One property per signal, the form every reader takes.
  void Send(const char* AName, const QVariant& AValue) {
    QDBusMessage signal = QDBusMessage::createSignal(LauncherPath, LauncherInterface, "Update");
    signal << FAppUri << QVariantMap{{AName, AValue}};
    // send() only queues the signal and waits for no answer, so having no listener costs nothing.
    QDBusConnection::sessionBus().send(signal);
  }
  QString FAppUri;
};

}  // namespace

std::unique_ptr<TTaskbarList3> CreateQtLauncherEntry(const std::string& ADesktopId) {
  // Without a session bus there is no entry at all, so the caller has to expect a null pointer.
  if (!QDBusConnection::sessionBus().isConnected()) return nullptr;
  return std::make_unique<TQtLauncherEntry>(ADesktopId);
}

}  // namespace zv::ui
