// The plug-in registry: the exported C entry points and the lookups.
#include "engine/PluginRegistry.h"

#include <deque>
#include <memory>

namespace zv::engine {
namespace {

// The strings own the text that both the table's and the descriptor's char pointers refer to, so
// an entry must stay where it is once registered.
struct FormatEntry {
  std::string name, longName, extensions;
  ZvInputFormat table;
  std::unique_ptr<AVInputFormat> descriptor;
};

struct Registry {
  std::mutex lock;
  std::deque<PluginProtocol> protocols;
  std::deque<FormatEntry> formats;  // a deque keeps the descriptors' names in place
};

// Built on the first call, so a plug-in that registers from a static initializer finds it ready.
Registry& PluginRegistry() {
  static Registry registry;
  return registry;
}

// The size must match exactly, so a larger table is refused as well as a smaller one. A null or
// empty name fails too.
bool ValidHeader(uint32_t size, uint32_t expected, uint32_t version, const char* name) {
  return size == expected && version == ZV_PLUGIN_API_VERSION && name && *name;
}

// The result is a copy apart from its pointers, which stay valid because entries are neither moved
// nor removed.
PluginFormat FormatOf(const FormatEntry& entry) { return {entry.name, entry.table, entry.descriptor.get()}; }

}  // namespace

// For a protocol named "abc", "abc:x" matches since url[3] is the colon, while "abcd:x" has 'd'
// there and does not. The comparison is case-sensitive, and the copy returned can be used without
// the registry lock.
std::optional<PluginProtocol> FindPluginProtocol(const std::string& url) {
  Registry& registry = PluginRegistry();
  std::lock_guard lock(registry.lock);
  for (const PluginProtocol& protocol : registry.protocols)
    if (url.size() > protocol.name.size() && url.compare(0, protocol.name.size(), protocol.name) == 0 &&
        url[protocol.name.size()] == ':')
      return protocol;
  return std::nullopt;
}

std::optional<PluginFormat> FindPluginFormat(const std::string& name) {
  Registry& registry = PluginRegistry();
  std::lock_guard lock(registry.lock);
  for (const FormatEntry& entry : registry.formats)
    if (entry.name == name) return FormatOf(entry);
  return std::nullopt;
}

std::optional<PluginFormat> ProbePluginFormats(const AVProbeData& data, int& givenScore) {
  // The probes run on copies with the lock released, so a slow callback holds up nobody and one
  // that calls back into the registry does not deadlock.
  std::deque<PluginFormat> formats;
  {
    Registry& registry = PluginRegistry();
    std::lock_guard lock(registry.lock);
    for (const FormatEntry& entry : registry.formats) formats.push_back(FormatOf(entry));
  }
  std::optional<PluginFormat> best;
  givenScore = 0;
  for (const PluginFormat& format : formats) {
    const int score = format.table.probe(&data);
    // Only a strictly higher score replaces the best: with scores 0, 50 and 50 the second format
    // is returned, and a score of 0 never wins.
    if (score > givenScore) {
      givenScore = score;
      best = format;
    }
  }
  return best;
}

bool HasPluginFormats() {
  Registry& registry = PluginRegistry();
  std::lock_guard lock(registry.lock);
  return !registry.formats.empty();
}

// Separate from the registry's own lock, which the lookups take while this one is held; the order
// is this lock first.
std::mutex& PluginOpenLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace zv::engine

using zv::engine::Registry;

extern "C" int zv_register_protocol(const ZvProtocol* givenProtocol) {
  if (!givenProtocol ||
      !zv::engine::ValidHeader(givenProtocol->struct_size, sizeof(ZvProtocol), givenProtocol->api_version,
                               givenProtocol->name) ||
      !givenProtocol->open || !givenProtocol->read || !givenProtocol->close)
    return AVERROR(EINVAL);
  zv::engine::Registry& registry = zv::engine::PluginRegistry();
  std::lock_guard lock(registry.lock);
  for (zv::engine::PluginProtocol& protocol : registry.protocols)
    if (protocol.name == givenProtocol->name) {
      // The assignment brings in the plug-in's own name pointer, so the next line points it back
      // at the stored string.
      protocol.table = *givenProtocol;
      protocol.table.name = protocol.name.c_str();
      return 0;
    }
  registry.protocols.push_back({givenProtocol->name, *givenProtocol});
  // Set only after the push, because the pointer has to refer to the string inside the deque;
  // later pushes leave that string in place.
  registry.protocols.back().table.name = registry.protocols.back().name.c_str();
  return 0;
}

extern "C" int zv_register_input_format(const ZvInputFormat* format) {
  if (!format ||
      !zv::engine::ValidHeader(format->struct_size, sizeof(ZvInputFormat), format->api_version, format->name) ||
      !format->probe || !format->read_header || !format->read_packet || !format->read_close)
    return AVERROR(EINVAL);
  zv::engine::Registry& registry = zv::engine::PluginRegistry();
  std::lock_guard lock(registry.lock);
  zv::engine::FormatEntry* entry = nullptr;
  for (zv::engine::FormatEntry& existing : registry.formats)
    if (existing.name == format->name) entry = &existing;
  // Strings and descriptor are made once, on first registration. A repeated name swaps the
  // callbacks only, as contexts opened earlier may still point at the descriptor.
  if (!entry) {
    entry = &registry.formats.emplace_back();
    entry->name = format->name;
    entry->longName = format->long_name ? format->long_name : "";
    entry->extensions = format->extensions ? format->extensions : "";
    entry->descriptor = std::make_unique<AVInputFormat>();
    entry->descriptor->name = entry->name.c_str();
    entry->descriptor->long_name = entry->longName.c_str();
    entry->descriptor->extensions = entry->extensions.c_str();
    // No file of its own is opened for it: the context never owns an I/O.
    entry->descriptor->flags = AVFMT_NOFILE;
  }
  entry->table = *format;
  entry->table.name = entry->name.c_str();
  entry->table.long_name = entry->longName.c_str();
  entry->table.extensions = entry->extensions.c_str();
  return 0;
}
