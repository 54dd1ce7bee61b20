// Resource lookup over the table the linker gathers in section "zv_resources".
#include "resources/Resources.h"

#include <sys/mman.h>
#include <unistd.h>

static_assert(sizeof(void*) == 8 && sizeof(zv::resources::Resource) == 24,
              "the generated table rows are three 64-bit words");

// The linker provides these bounds when some object has the section. Weak, so
// that a program without resources links and sees an empty table.
extern "C" {
extern const zv::resources::Resource __start_zv_resources[] __attribute__((weak, visibility("hidden")));
extern const zv::resources::Resource __stop_zv_resources[] __attribute__((weak, visibility("hidden")));
}

namespace zv::resources {

std::span<const Resource> Resources() {
  if (__start_zv_resources == nullptr || __stop_zv_resources == nullptr) return {};
  return {__start_zv_resources, __stop_zv_resources};
}

const Resource* FindResource(std::string_view name) {
  // ASCII only, whatever the locale.
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  auto same = [&](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (lower(a[i]) != lower(b[i])) return false;
    return true;
  };
  for (const Resource& resource : Resources())
    if (same(resource.name, name)) return &resource;
  return nullptr;
}

const char* CarriedLibrariesSource() {
#ifdef ZV_CARRIED_SOURCE_DIR
  return ZV_CARRIED_SOURCE_DIR;
#else
  return "";
#endif
}

void ReleasePages(const Resource& resource) {
  // Whole pages inside the resource only: a page shared with a neighbour
  // stays. The data lies in a read-only file mapping, so its pages are clean
  // and dropping them loses nothing.
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(resource.data) + page - 1) / page * page;
  const uintptr_t end = (reinterpret_cast<uintptr_t>(resource.data) + resource.size) / page * page;
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

}  // namespace zv::resources
