// Resources embedded by zv_embed_resource: found by name, byte for byte.
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "resources/Resources.h"

namespace {

// Compares the resources built into the program with the files they were made from, then tries the
// lookup by name with other cases and near misses. FileBytes reads in binary mode, so line ends
// and zero bytes arrive unchanged.
std::string FileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(Resources, EmbeddedBytesEqualTheirFiles) {
  const std::pair<const char*, const char*> cases[] = {{"FIRST", "first.txt"}, {"lib.bytes-1", "bytes.bin"}};
  for (auto [name, file] : cases) {
    const zv::resources::Resource* resource = zv::resources::FindResource(name);
    // Stops the test here, since the lines below use the pointer.
    ASSERT_NE(resource, nullptr) << name;
    std::string expected = FileBytes(std::string(ZV_RESOURCE_DATA) + "/" + file);
    EXPECT_EQ(resource->Text(), expected) << name;
    EXPECT_STREQ(resource->name, name);
  }
  std::set<std::string> names;
  for (const zv::resources::Resource& resource : zv::resources::Resources()) names.insert(resource.name);
  // The whole set is compared, so an extra resource fails too.
  EXPECT_EQ(names, (std::set<std::string>{"FIRST", "lib.bytes-1"}));
}

TEST(Resources, LookupIgnoresAsciiCaseOnly) {
  // Equal pointers mean the same entry, not just equal content.
  EXPECT_EQ(zv::resources::FindResource("first"), zv::resources::FindResource("FIRST"));
  EXPECT_EQ(zv::resources::FindResource("LIB.BYTES-1"), zv::resources::FindResource("lib.bytes-1"));
  // Near misses: a shortened name, a trailing space, other punctuation.
  for (const char* name : {"FIRS", "FIRST ", "", "first.txt", "VIDEO", "lib_bytes_1"})
    EXPECT_EQ(zv::resources::FindResource(name), nullptr) << '"' << name << '"';
}
