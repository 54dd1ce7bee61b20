/*
 * Sends messages over the user's session bus to the taskbar entry and the file manager. Until Open
 * succeeds, the Emit methods and ShowItems return false without touching the bus. The Emit methods
 * go through EmitUpdate, which builds a signal with one property, while ShowItems first asks
 * HasService whether a file manager can take the call. Signals and the ShowItems call are flushed
 * before returning, since no event loop here would send them later.
 */
#include "shell/DBus.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <memory>

namespace zv::shell {
namespace {

constexpr const char* LauncherPath = "/com/canonical/unity/launcherentry/zentravo";
constexpr const char* LauncherInterface = "com.canonical.Unity.LauncherEntry";
constexpr const char* FileManagerName = "org.freedesktop.FileManager1";

struct MessageUnref {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using MessagePtr = std::unique_ptr<sd_bus_message, MessageUnref>;

// Update(s app_uri, a{sv} properties) with a single property.
template <class TValue>
bool EmitUpdate(sd_bus* bus, const std::string& appUri, const char* name, char givenType, TValue value) {
  // value passes through a variadic call, so its C++ type must fit givenType: double for 'd', int
  // for 'b', int64_t for 'x'. That is why callers cast bool to int.
  sd_bus_message* raw = nullptr;
  if (sd_bus_message_new_signal(bus, &raw, LauncherPath, LauncherInterface, "Update") < 0) return false;
  // Takes ownership at once, so that each early return below releases the message.
  MessagePtr message(raw);
  const char type[2] = {givenType, 0};
  if (sd_bus_message_append(raw, "s", appUri.c_str()) < 0 || sd_bus_message_open_container(raw, 'a', "{sv}") < 0 ||
      sd_bus_message_open_container(raw, 'e', "sv") < 0 || sd_bus_message_append(raw, "s", name) < 0 ||
      sd_bus_message_append(raw, "v", type, value) < 0 || sd_bus_message_close_container(raw) < 0 ||
      sd_bus_message_close_container(raw) < 0)
    return false;
  return sd_bus_send(bus, raw, nullptr) >= 0 && sd_bus_flush(bus) >= 0;
}

}  // namespace

SessionBus::~SessionBus() {
  // Sends what is still queued before the connection is closed and released.
  if (bus_) sd_bus_flush_close_unref(bus_);
}

bool SessionBus::Open() {
  // A second call keeps the existing connection.
  if (bus_) return true;
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return false;
  bus_ = bus;
  return true;
}

bool SessionBus::EmitProgress(const std::string& appUri, double progress) {
  return bus_ && EmitUpdate(bus_, appUri, "progress", 'd', progress);
}

bool SessionBus::EmitProgressVisible(const std::string& appUri, bool visible) {
  return bus_ && EmitUpdate(bus_, appUri, "progress-visible", 'b', static_cast<int>(visible));
}

bool SessionBus::EmitUrgent(const std::string& appUri, bool urgent) {
  return bus_ && EmitUpdate(bus_, appUri, "urgent", 'b', static_cast<int>(urgent));
}

bool SessionBus::EmitCount(const std::string& appUri, int64_t count) {
  // The number goes out before its visibility, and a failure of the first signal skips the second.
  // A count of 3 is shown; 0 or less hides it.
  return bus_ && EmitUpdate(bus_, appUri, "count", 'x', count) &&
         EmitUpdate(bus_, appUri, "count-visible", 'b', static_cast<int>(count > 0));
}

// Uses bus_ unchecked, so the caller must have an open connection. Both calls wait for the bus to
// answer. A failed first call leaves owned at 0 and the search goes on with the names that can be
// started.
bool SessionBus::HasService(const char* givenName) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  int owned = 0;
  if (sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                         &error, &reply, "s", givenName) >= 0)
    sd_bus_message_read(reply, "b", &owned);
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  if (owned) return true;
  char** names = nullptr;
  bool activatable = false;
  // The first answer was released above; without the reset a call that fails before storing a new
  // one would lead to a second release.
  reply = nullptr;
  if (sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "ListActivatableNames", &error, &reply, "") >= 0 &&
      sd_bus_message_read_strv(reply, &names) >= 0 && names) {
    // The array and its strings belong to the caller, so the loop runs to the end even after a
    // match in order to free each one.
    for (char** name = names; *name; ++name) {
      activatable = activatable || std::string(*name) == givenName;
      free(*name);
    }
    free(names);
  }
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  return activatable;
}

// True means that the message was sent, not that the file manager showed anything.
bool SessionBus::ShowItems(const std::vector<std::string>& uris) {
  if (!bus_ || !HasService(FileManagerName)) return false;
  sd_bus_message* raw = nullptr;
  if (sd_bus_message_new_method_call(bus_, &raw, FileManagerName, "/org/freedesktop/FileManager1", FileManagerName,
                                     "ShowItems") < 0)
    return false;
  MessagePtr message(raw);
  if (sd_bus_message_open_container(raw, 'a', "s") < 0) return false;
  for (const std::string& uri : uris)
    if (sd_bus_message_append(raw, "s", uri.c_str()) < 0) return false;
  // The file manager answers when it pleases; nobody waits for it.
  if (sd_bus_message_close_container(raw) < 0 || sd_bus_message_append(raw, "s", "") < 0 ||
      sd_bus_message_set_expect_reply(raw, 0) < 0)
    return false;
  return sd_bus_send(bus_, raw, nullptr) >= 0 && sd_bus_flush(bus_) >= 0;
}

}  // namespace zv::shell
