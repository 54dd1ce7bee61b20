#include "DBus.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <memory>

namespace zv {
namespace {

constexpr const char* LauncherPath = "/com/canonical/unity/launcherentry/zentravo";
constexpr const char* LauncherInterface = "com.canonical.Unity.LauncherEntry";
constexpr const char* FileManagerName = "org.freedesktop.FileManager1";

struct TMessageUnref {
  void operator()(sd_bus_message* AMessage) const { sd_bus_message_unref(AMessage); }
};
using TMessagePtr = std::unique_ptr<sd_bus_message, TMessageUnref>;

// Update(s app_uri, a{sv} properties) with a single property.
template <class TValue>
bool EmitUpdate(sd_bus* ABus, const std::string& AAppUri, const char* AName, char AType, TValue AValue) {
  sd_bus_message* raw = nullptr;
  if (sd_bus_message_new_signal(ABus, &raw, LauncherPath, LauncherInterface, "Update") < 0) return false;
  TMessagePtr message(raw);
  const char type[2] = {AType, 0};
  if (sd_bus_message_append(raw, "s", AAppUri.c_str()) < 0 || sd_bus_message_open_container(raw, 'a', "{sv}") < 0 ||
      sd_bus_message_open_container(raw, 'e', "sv") < 0 || sd_bus_message_append(raw, "s", AName) < 0 ||
      sd_bus_message_append(raw, "v", type, AValue) < 0 || sd_bus_message_close_container(raw) < 0 ||
      sd_bus_message_close_container(raw) < 0)
    return false;
  return sd_bus_send(ABus, raw, nullptr) >= 0 && sd_bus_flush(ABus) >= 0;
}

}  // namespace

TSessionBus::~TSessionBus() {
  if (FBus) sd_bus_flush_close_unref(FBus);
}

bool TSessionBus::Open() {
  if (FBus) return true;
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return false;
  FBus = bus;
  return true;
}

bool TSessionBus::EmitProgress(const std::string& AAppUri, double AProgress) {
  return FBus && EmitUpdate(FBus, AAppUri, "progress", 'd', AProgress);
}

bool TSessionBus::EmitProgressVisible(const std::string& AAppUri, bool AVisible) {
  return FBus && EmitUpdate(FBus, AAppUri, "progress-visible", 'b', static_cast<int>(AVisible));
}

bool TSessionBus::EmitUrgent(const std::string& AAppUri, bool AUrgent) {
  return FBus && EmitUpdate(FBus, AAppUri, "urgent", 'b', static_cast<int>(AUrgent));
}

bool TSessionBus::HasService(const char* AName) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  int owned = 0;
  if (sd_bus_call_method(FBus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "NameHasOwner", &error, &reply, "s", AName) >= 0)
    sd_bus_message_read(reply, "b", &owned);
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  if (owned) return true;
  char** names = nullptr;
  bool activatable = false;
  reply = nullptr;
  if (sd_bus_call_method(FBus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "ListActivatableNames", &error, &reply, "") >= 0 &&
      sd_bus_message_read_strv(reply, &names) >= 0 && names) {
    for (char** name = names; *name; ++name) {
      activatable = activatable || std::string(*name) == AName;
      free(*name);
    }
    free(names);
  }
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  return activatable;
}

bool TSessionBus::ShowItems(const std::vector<std::string>& AUris) {
  if (!FBus || !HasService(FileManagerName)) return false;
  sd_bus_message* raw = nullptr;
  if (sd_bus_message_new_method_call(FBus, &raw, FileManagerName, "/org/freedesktop/FileManager1", FileManagerName,
                                     "ShowItems") < 0)
    return false;
  TMessagePtr message(raw);
  if (sd_bus_message_open_container(raw, 'a', "s") < 0) return false;
  for (const std::string& uri : AUris)
    if (sd_bus_message_append(raw, "s", uri.c_str()) < 0) return false;
  // The file manager answers when it pleases; nobody waits for it.
  if (sd_bus_message_close_container(raw) < 0 || sd_bus_message_append(raw, "s", "") < 0 ||
      sd_bus_message_set_expect_reply(raw, 0) < 0)
    return false;
  return sd_bus_send(FBus, raw, nullptr) >= 0 && sd_bus_flush(FBus) >= 0;
}

}  // namespace zv
