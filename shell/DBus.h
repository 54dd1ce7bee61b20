// The few session-bus messages the program sends: the taskbar entry's
// progress (com.canonical.Unity.LauncherEntry) and the file manager's
// ShowItems (org.freedesktop.FileManager1).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct sd_bus;

namespace zv::shell {

class SessionBus {
 public:
  SessionBus() = default;
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  // Connects to the user's session bus; false when there is none.
  bool Open();
  bool IsOpen() const { return bus_ != nullptr; }

  // The LauncherEntry Update signal for appUri ("application://ID.desktop")
  // with one property: "progress" (a fraction), "progress-visible", "count"
  // or "urgent".
  bool EmitProgress(const std::string& appUri, double progress);
  bool EmitProgressVisible(const std::string& appUri, bool visible);
  bool EmitUrgent(const std::string& appUri, bool urgent);
  // "count", and "count-visible" false for 0.
  bool EmitCount(const std::string& appUri, int64_t count);

  // Asks the file manager to show the items, when one is running or can be
  // started on this bus; false otherwise.
  bool ShowItems(const std::vector<std::string>& uris);

 private:
  bool HasService(const char* name);
  sd_bus* bus_ = nullptr;
};

}  // namespace zv::shell
