// The plug-in registry: the exported C entry points and the lookups.
#include "PluginRegistry.h"

#include <deque>
#include <memory>

namespace zv {
namespace {

struct TFormatEntry {
  std::string Name, LongName, Extensions;
  ZvInputFormat Table;
  std::unique_ptr<AVInputFormat> Descriptor;
};

struct TRegistry {
  std::mutex Lock;
  std::deque<TPluginProtocol> Protocols;
  std::deque<TFormatEntry> Formats;  // a deque keeps the descriptors' names in place
};

TRegistry& Registry() {
  static TRegistry registry;
  return registry;
}

bool ValidHeader(uint32_t ASize, uint32_t AExpected, uint32_t AVersion, const char* AName) {
  return ASize == AExpected && AVersion == ZV_PLUGIN_API_VERSION && AName && *AName;
}

TPluginFormat FormatOf(const TFormatEntry& AEntry) { return {AEntry.Name, AEntry.Table, AEntry.Descriptor.get()}; }

}  // namespace

std::optional<TPluginProtocol> FindPluginProtocol(const std::string& AUrl) {
  TRegistry& registry = Registry();
  std::lock_guard lock(registry.Lock);
  for (const TPluginProtocol& protocol : registry.Protocols)
    if (AUrl.size() > protocol.Name.size() && AUrl.compare(0, protocol.Name.size(), protocol.Name) == 0 &&
        AUrl[protocol.Name.size()] == ':')
      return protocol;
  return std::nullopt;
}

std::optional<TPluginFormat> FindPluginFormat(const std::string& AName) {
  TRegistry& registry = Registry();
  std::lock_guard lock(registry.Lock);
  for (const TFormatEntry& entry : registry.Formats)
    if (entry.Name == AName) return FormatOf(entry);
  return std::nullopt;
}

std::optional<TPluginFormat> ProbePluginFormats(const AVProbeData& AData, int& AScore) {
  std::deque<TPluginFormat> formats;
  {
    TRegistry& registry = Registry();
    std::lock_guard lock(registry.Lock);
    for (const TFormatEntry& entry : registry.Formats) formats.push_back(FormatOf(entry));
  }
  std::optional<TPluginFormat> best;
  AScore = 0;
  for (const TPluginFormat& format : formats) {
    const int score = format.Table.probe(&AData);
    if (score > AScore) {
      AScore = score;
      best = format;
    }
  }
  return best;
}

bool HasPluginFormats() {
  TRegistry& registry = Registry();
  std::lock_guard lock(registry.Lock);
  return !registry.Formats.empty();
}

std::mutex& PluginOpenLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace zv

using zv::Registry;

extern "C" int zv_register_protocol(const ZvProtocol* AProtocol) {
  if (!AProtocol || !zv::ValidHeader(AProtocol->struct_size, sizeof(ZvProtocol), AProtocol->api_version, AProtocol->name) ||
      !AProtocol->open || !AProtocol->read || !AProtocol->close)
    return AVERROR(EINVAL);
  zv::TRegistry& registry = Registry();
  std::lock_guard lock(registry.Lock);
  for (zv::TPluginProtocol& protocol : registry.Protocols)
    if (protocol.Name == AProtocol->name) {
      protocol.Table = *AProtocol;
      protocol.Table.name = protocol.Name.c_str();
      return 0;
    }
  registry.Protocols.push_back({AProtocol->name, *AProtocol});
  registry.Protocols.back().Table.name = registry.Protocols.back().Name.c_str();
  return 0;
}

extern "C" int zv_register_input_format(const ZvInputFormat* AFormat) {
  if (!AFormat || !zv::ValidHeader(AFormat->struct_size, sizeof(ZvInputFormat), AFormat->api_version, AFormat->name) ||
      !AFormat->probe || !AFormat->read_header || !AFormat->read_packet || !AFormat->read_close)
    return AVERROR(EINVAL);
  zv::TRegistry& registry = Registry();
  std::lock_guard lock(registry.Lock);
  zv::TFormatEntry* entry = nullptr;
  for (zv::TFormatEntry& existing : registry.Formats)
    if (existing.Name == AFormat->name) entry = &existing;
  if (!entry) {
    entry = &registry.Formats.emplace_back();
    entry->Name = AFormat->name;
    entry->LongName = AFormat->long_name ? AFormat->long_name : "";
    entry->Extensions = AFormat->extensions ? AFormat->extensions : "";
    entry->Descriptor = std::make_unique<AVInputFormat>();
    entry->Descriptor->name = entry->Name.c_str();
    entry->Descriptor->long_name = entry->LongName.c_str();
    entry->Descriptor->extensions = entry->Extensions.c_str();
    // No file of its own is opened for it: the context never owns an I/O.
    entry->Descriptor->flags = AVFMT_NOFILE;
  }
  entry->Table = *AFormat;
  entry->Table.name = entry->Name.c_str();
  entry->Table.long_name = entry->LongName.c_str();
  entry->Table.extensions = entry->Extensions.c_str();
  return 0;
}
