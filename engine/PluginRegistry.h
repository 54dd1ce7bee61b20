// The engine's side of the plug-in registry (PluginABI.h): the protocols and
// input formats that plug-ins registered, looked up by the input opener.
// Process-wide; entries are never removed.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "engine/MediaApi.h"
#include "engine/PluginABI.h"

namespace zv::engine {

struct PluginProtocol {
  std::string name;
  ZvProtocol table;
};

struct PluginFormat {
  std::string name;
  ZvInputFormat table;
  // Stands for the format in AVFormatContext.iformat: only the public
  // describing fields are set, nothing of it is ever called.
  const AVInputFormat* descriptor;
};

// The protocol whose "name:" begins url.
std::optional<PluginProtocol> FindPluginProtocol(const std::string& url);
std::optional<PluginFormat> FindPluginFormat(const std::string& name);
// The registered format with the highest probe score above 0 (score), if any.
std::optional<PluginFormat> ProbePluginFormats(const AVProbeData& data, int& score);
bool HasPluginFormats();

// Held from a plug-in protocol's open to its format's header: a plug-in may
// hand state from one to the other, and two opens must not cross.
std::mutex& PluginOpenLock();

}  // namespace zv::engine
