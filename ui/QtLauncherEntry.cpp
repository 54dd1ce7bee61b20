// The taskbar button's progress through QtDBus.
#include "ui/QtLauncherEntry.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

namespace zv::ui {
namespace {

constexpr const char* LauncherPath = "/com/canonical/unity/launcherentry/zentravo";
constexpr const char* LauncherInterface = "com.canonical.Unity.LauncherEntry";

class QtLauncherEntry : public TaskbarButton {
 public:
  // The URI goes out with each signal and tells readers which launcher entry the values belong to.
  explicit QtLauncherEntry(const std::string& desktopId)
      : appUri_(QString::fromStdString("application://" + desktopId)) {}

  void SetProgressValue(uint64_t completed, uint64_t total) override {
    // Divided as doubles, since whole numbers would give 0 until the end: 3 of 4 gives 0.75. A
    // total of zero counts as no progress instead of dividing by it.
    Send("progress", total ? static_cast<double>(completed) / static_cast<double>(total) : 0.0);
  }
  void SetProgressState(TaskbarState flags) override {
    // Every state but NoProgress shows the bar, Error included; any state other than Error also
    // takes the urgent mark back.
    Send("progress-visible", flags != TaskbarState::NoProgress);
    // A failed job asks for the user's attention.
    Send("urgent", flags == TaskbarState::Error);
  }

 private:
  // One property per signal, the form every reader takes.
  void Send(const char* name, const QVariant& value) {
    QDBusMessage signal = QDBusMessage::createSignal(LauncherPath, LauncherInterface, "Update");
    signal << appUri_ << QVariantMap{{name, value}};
    QDBusConnection::sessionBus().send(signal);
  }
  QString appUri_;
};

}  // namespace

std::unique_ptr<TaskbarButton> CreateQtLauncherEntry(const std::string& desktopId) {
  // Without a session bus there is nobody to signal, so the result is null and callers must expect
  // that.
  if (!QDBusConnection::sessionBus().isConnected()) return nullptr;
  return std::make_unique<QtLauncherEntry>(desktopId);
}

}  // namespace zv::ui
