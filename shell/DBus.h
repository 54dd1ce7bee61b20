// The few session-bus messages the program sends: the taskbar entry's
// progress (com.canonical.Unity.LauncherEntry) and the file manager's
// ShowItems (org.freedesktop.FileManager1).
#pragma once

#include <string>
#include <vector>

struct sd_bus;

namespace zv {

class TSessionBus {
 public:
  TSessionBus() = default;
  ~TSessionBus();
  TSessionBus(const TSessionBus&) = delete;
  TSessionBus& operator=(const TSessionBus&) = delete;

  // Connects to the user's session bus; false when there is none.
  bool Open();
  bool IsOpen() const { return FBus != nullptr; }

  // The LauncherEntry Update signal for AAppUri ("application://ID.desktop")
  // with one property: "progress" (a fraction), "progress-visible" or "urgent".
  bool EmitProgress(const std::string& AAppUri, double AProgress);
  bool EmitProgressVisible(const std::string& AAppUri, bool AVisible);
  bool EmitUrgent(const std::string& AAppUri, bool AUrgent);

  // Asks the file manager to show the items, when one is running or can be
  // started on this bus; false otherwise.
  bool ShowItems(const std::vector<std::string>& AUris);

 private:
  bool HasService(const char* AName);
  sd_bus* FBus = nullptr;
};

}  // namespace zv
