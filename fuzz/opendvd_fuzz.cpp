// Any text as an "opendvd:" address of the DVD plug-in. A request that
// parses must survive the "dve:" address the plug-in makes of it.
#include <cstdint>
#include <string>

#include "dvd/plugin/DvdRequest.h"

using zv::dvd::plugin::TitleRequest;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string address(reinterpret_cast<const char*>(data), size);
  TitleRequest request;
  if (!zv::dvd::plugin::ParseOpenDvdAddress(address, request)) return 0;
  TitleRequest again;
  if (!zv::dvd::plugin::ParseDveAddress(zv::dvd::plugin::DveAddress(request), again) || again.path != request.path ||
      again.title != request.title || again.fromChapter != request.fromChapter || again.toChapter != request.toChapter)
    __builtin_trap();
  return 0;
}
