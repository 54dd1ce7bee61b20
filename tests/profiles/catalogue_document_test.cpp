// The catalogue document as built into the programs: the same bytes as
// profiles/data, in the document format the catalogue is defined with.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "profiles/Catalogue.h"
#include "resources/Resources.h"

TEST(CatalogueDocument, ResourceIsTheShippedFile) {
  const zv::resources::Resource* resource = zv::resources::FindResource("VIDEO");
  ASSERT_NE(resource, nullptr);
  std::ifstream file(ZV_CATALOGUE_FILE, std::ios::binary);
  std::string shipped{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(shipped.empty());
  EXPECT_EQ(resource->Text(), shipped);
}

TEST(CatalogueDocument, Utf8WithoutBomCrlfStandalone) {
  std::string_view text = zv::resources::FindResource("VIDEO")->Text();
  const std::string_view declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<root>\r\n";
  EXPECT_EQ(text.substr(0, declaration.size()), declaration);  // no byte-order mark before it
  for (size_t i = 0; i < text.size(); ++i) {
    // The content is plain ASCII, hence UTF-8; every line ends in CR LF.
    ASSERT_LT(static_cast<unsigned char>(text[i]), 0x80) << "offset " << i;
    if (text[i] == '\n') {
      ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at offset " << i;
    }
    if (text[i] == '\r') {
      ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "bare CR at offset " << i;
    }
  }
  EXPECT_TRUE(text.ends_with("</root>\r\n"));
}

TEST(CatalogueDocument, CliReadsItFromItsOwnImage) {
  // zentravo-cli carries the catalogue the same way; it must list every profile.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(ZV_CLI " --profiles", "r"), pclose);
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe.get())) output.append(buffer, n);
  EXPECT_EQ(pclose(pipe.release()), 0);
  EXPECT_EQ(output,
            "pspolder_v  Sony PSP MPEG-4 Movie (*.mp4)\n"
            "psp_v       Sony PSP MPEG-4 H264 Movie (*.mp4)\n"
            "psptv_v     Sony PSP TV Out (*.mp4)\n"
            "ps3_v       Sony PS3 NTSC H264 Movie  (*.mp4)\n"
            "ps3_v       Sony PS3 PAL H264 Movie (*.mp4)\n"
            "ps3_v       Sony PS3 HD 720p Movie (*.mp4)\n"
            "ps3_v       Sony PS3 HD 1080p (*.mp4)\n"
            "mp4_v       MPEG-4 Movie (*.mp4)\n"
            "audio_a     MP3 Audio (*.mp3)\n"
            "audio_a     AAC Audio (*.aac)\n"
            "audio_a     WMA Audio (*.wma)\n");
}
