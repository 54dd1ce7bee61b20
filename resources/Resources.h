// The program's own resources: data files built into its image by
// zv_embed_resource (resources/EmbedResource.cmake), such as the profile
// catalogue "VIDEO".
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace zv {

// One row of the resource table; the layout is the one the generated
// assembler writes (two pointers and a 64-bit size).
struct TResource {
  const char* Name;
  const unsigned char* Data;
  uint64_t Size;

  std::string_view Text() const { return {reinterpret_cast<const char*>(Data), static_cast<size_t>(Size)}; }
};

// Every resource of the executable or shared library this code is linked
// into, in link order.
std::span<const TResource> Resources();

// The resource of that name, ASCII case ignored as resource names always
// were; nullptr when there is none.
const TResource* FindResource(std::string_view AName);

}  // namespace zv
