// The program's own resources: data files built into its image by
// zv_embed_resource (resources/EmbedResource.cmake), such as the profile
// catalogue "VIDEO".
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace zv::resources {

// One row of the resource table; the layout is the one the generated
// assembler writes (two pointers and a 64-bit size).
struct Resource {
  const char* name;
  const unsigned char* data;
  uint64_t size;

  std::string_view Text() const { return {reinterpret_cast<const char*>(data), static_cast<size_t>(size)}; }
};

// Every resource of the executable or shared library this code is linked
// into, in link order.
std::span<const Resource> Resources();

// The resource of that name, ASCII case ignored as resource names always
// were; nullptr when there is none.
const Resource* FindResource(std::string_view name);

// The folder of the build machine the carried media libraries were copied
// from, where a machine like it holds the same files; empty when the build
// carries none.
const char* CarriedLibrariesSource();

// Lets the system drop the resource's pages from this process's memory; they
// are read again from the program file if touched. For large resources used
// once, such as the carried libraries once written out.
void ReleasePages(const Resource& resource);

}  // namespace zv::resources
