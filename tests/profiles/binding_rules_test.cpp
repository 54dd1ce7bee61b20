// The reading rules of the catalogue binding: absent elements read empty, the
// initially selected item, exact title lookup, and numbers that fail loudly.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "profiles/Catalogue.h"

using namespace zv;
using namespace zv::profiles;

namespace {

// Profiles are numbered from 1 in these tests, as in the paths of the error messages, while Items
// counts from 0.
Profile ProfileNumber(int number) { return LoadCatalogue().Profiles().Items(number - 1); }

// A one-profile catalogue whose audio element holds audio.
AudioParams AudioOf(const std::string& audio) {
  std::string text =
      "<root><profiles><profile><params><audio>" + audio + "</audio></params></profile></profiles></root>";
  // The root is a temporary that is gone when this returns. That works because each view keeps the
  // parsed document alive.
  return GetCatalogueRoot(ParseXMLDocument(text, "test document")).Profiles().Items(0).Params().Audio();
}

// The message of the CatalogueError that read throws; empty if none.
std::string Failure(const std::function<void()>& read) {
  // Only CatalogueError is turned into text. An exception of another type leaves this function and
  // fails the calling test, so a wrong error type cannot pass as a message.
  try {
    read();
  } catch (const CatalogueError& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(CatalogueReading, AudioProfilesReadAsHavingEmptyVideoLists) {
  // These three profiles have no video element at all. Reading on below the missing element gives
  // empty lists and texts instead of an error, so callers can walk the whole path without checking
  // each step.
  for (int p : {9, 10, 11}) {
    SCOPED_TRACE("profile " + std::to_string(p));
    VideoParams video = ProfileNumber(p).Params().Video();
    EXPECT_FALSE(video.Exists());
    EXPECT_EQ(video.Codec().Count(), 0);
    EXPECT_EQ(video.Size().Count(), 0);
    EXPECT_EQ(video.Framerate().Count(), 0);
    EXPECT_EQ(video.Quality().Count(), 0);
    // An empty list has no initial item, and -1 says so; 0 would point at an item that is not
    // there.
    EXPECT_EQ(video.Quality().DefaultIndex(), -1);
    EXPECT_FALSE(video.Codec().HasAttribute("visible"));
    // An absent attribute reads as null through the generic read. The typed reads, such as
    // Visible(), throw instead; NumbersThatCannotBeReadFailWithTheirPlace checks that for this
    // same element.
    EXPECT_TRUE(video.Codec().Attribute("visible").IsNull());
    EXPECT_EQ(video.Level().Name(), "");
    EXPECT_EQ(video.Videotag().Value(), "");
    EXPECT_EQ(video.Text(), "");
  }
}

TEST(CatalogueReading, InitialItemIsTheLastDefaultElseTheFirst) {
  struct Case {
    const char* what;
    std::function<int()> index;
    int expected;
  };
  auto video = [](int p) { return ProfileNumber(p).Params().Video(); };
  auto audio = [](int p) { return ProfileNumber(p).Params().Audio(); };
  // The numbers come from the program's own catalogue, so moving a default mark or reordering a
  // list there changes what is expected here. Indexes count from 0.
  const Case cases[] = {
      // No default: the first item.
      {"codecs of profile 8", [&] { return video(8).Codec().DefaultIndex(); }, 0},
      {"sizes of profile 3", [&] { return video(3).Size().DefaultIndex(); }, 0},
      {"sizes of profile 5", [&] { return video(5).Size().DefaultIndex(); }, 0},
      {"sizes of profile 7", [&] { return video(7).Size().DefaultIndex(); }, 0},
      {"frame rates of profile 1", [&] { return video(1).Framerate().DefaultIndex(); }, 0},
      {"frame rates of profile 3", [&] { return video(3).Framerate().DefaultIndex(); }, 0},
      {"audio qualities of profile 9", [&] { return audio(9).Quality().DefaultIndex(); }, 0},
      // The marked item.
      {"sizes of profile 2", [&] { return video(2).Size().DefaultIndex(); }, 3},
      {"frame rates of profile 4", [&] { return video(4).Framerate().DefaultIndex(); }, 7},
      {"qualities of profile 2", [&] { return video(2).Quality().DefaultIndex(); }, 3},
      {"qualities of profile 8", [&] { return video(8).Quality().DefaultIndex(); }, 9},
      {"disable audio of profile 4", [&] { return audio(4).DisableStream().DefaultIndex(); }, 1},
      // Several marks: the last wins; a default other than 1 marks nothing.
      {"several defaults",
       [] {
         // Items 0 and 1 are both marked and item 2 carries a default of 0. Index 1 is the one
         // answer that fits: taking the first mark would give 0, and counting the mere presence of
         // the attribute would give 2.
         return AudioOf(R"(<channel visible="1"><value default="1">1</value><value default="1">2</value>)"
                        R"(<value default="0">6</value></channel>)")
             .Channel()
             .DefaultIndex();
       },
       1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.index(), c.expected) << c.what;
}

TEST(CatalogueReading, ProfileLookupIsExact) {
  CatalogueRoot root = LoadCatalogue();
  // The two blanks before the bracket belong to the title in the catalogue; the same text with one
  // blank is among the titles that must not be found below.
  Profile ntsc = FindProfile(root, "Sony PS3 NTSC H264 Movie  (*.mp4)");
  // Stops the test here if the title is not found, as the name check after it would then say
  // nothing useful.
  ASSERT_TRUE(ntsc.Exists());
  EXPECT_EQ(ntsc.Name(), "ps3_ntsc");
  EXPECT_EQ(FindProfile(root, "MP3 Audio (*.mp3)").Name(), "mp3_audio");
  // Near misses: one blank instead of two, lower case, a blank at the end, nothing at all, and a
  // title without its file mask. Lookup neither trims, folds case nor matches a prefix, and a miss
  // gives a profile that does not exist rather than an exception.
  for (const char* title : {"Sony PS3 NTSC H264 Movie (*.mp4)", "sony psp tv out (*.mp4)", "Sony PSP TV Out (*.mp4) ",
                            "Sony PS3 HD 720p ", "", "Sony PSP TV Out"})
    EXPECT_FALSE(FindProfile(root, title).Exists()) << '"' << title << '"';
}

TEST(CatalogueReading, NumbersThatCannotBeReadFailWithTheirPlace) {
  // Places in the messages count from 1 among siblings of the same name, so Items(7) is reported
  // as option[8]. An element without such siblings gets no number, as in the one-profile documents
  // from AudioOf. The missing item 2 is the exception: it is named by the index that was asked
  // for. Comparing an attribute with a number also throws when its text is not numeric, rather
  // than answering false.
  const std::pair<std::function<void()>, const char*> cases[] = {
      {[] { ProfileNumber(1).Params().Video().Quality().Visible(); },
       "Catalogue: /root/profiles/profile[1]/params/video/quality has no attribute \"visible\""},
      {[] { ProfileNumber(9).Params().Video().Codec().Visible(); },
       "Catalogue: /root/profiles/profile[9]/params/video/codec (absent) has no attribute \"visible\""},
      {[] { ProfileNumber(1).Params().Video().Quality().Items(7).Video().Bitrate(); },
       "Catalogue: attribute \"bitrate\" of /root/profiles/profile[1]/params/video/quality/option[8]/video is not "
       "an integer: \"Auto\""},
      {[] { ProfileNumber(8).Params().Video().Quality().Items(9).Audio().Channels(); },
       "Catalogue: attribute \"channels\" of /root/profiles/profile[8]/params/video/quality/option[10]/audio is not "
       "an integer: \"Auto\""},
      {[] { ProfileNumber(8).Params().Video().Size().Items(1).Default(); },
       "Catalogue: /root/profiles/profile[8]/params/video/size/value[2] has no attribute \"default\""},
      {[] { (void)(ProfileNumber(4).Params().Video().Quality().Items(7).Video().Attribute("bitrate") == 1); },
       "Catalogue: attribute \"bitrate\" of /root/profiles/profile[4]/params/video/quality/option[8]/video is not a "
       "number: \"Auto\""},
      {[] { ProfileNumber(4).Params().Audio().Channel().Items(2); },
       "Catalogue: /root/profiles/profile[4]/params/audio/channel has no item 2 (2 items)"},
      {[] { AudioOf("<samplerate><value>44.1k</value></samplerate>").Samplerate().Value(0); },
       "Catalogue: /root/profiles/profile/params/audio/samplerate/value is not an integer: \"44.1k\""},
      {[] { AudioOf("<bitrate><value>128</value><value>12 8</value></bitrate>").Bitrate().Value(1); },
       "Catalogue: /root/profiles/profile/params/audio/bitrate/value[2] is not a number: \"12 8\""},
  };
  // A read that does not throw yields an empty text, which matches none of the messages, so a
  // missing error fails here too.
  for (const auto& [read, message] : cases) EXPECT_EQ(Failure(read), message);
}

TEST(CatalogueReading, IntegersAndNumbersAreWholeDecimalTexts) {
  // An empty optional means that the read must fail. The accepted texts are an optional minus and
  // digits, leading zeros included; blanks, a plus sign, a decimal point and hexadecimal are
  // refused. 2147483647 is the largest 32-bit value, and 2147483648 must fail instead of wrapping
  // round.
  const std::pair<const char*, std::optional<int32_t>> integers[] = {
      {"1", 1},     {"0", 0},     {"-1", -1},         {"007", 7},          {"2147483647", 2147483647},
      {"", {}},     {" 1", {}},   {"1 ", {}},         {"+1", {}},          {"1.0", {}},
      {"Auto", {}}, {"0x10", {}}, {"2147483648", {}}, {"0123456789.", {}},
  };
  for (const auto& [text, value] : integers) {
    // The same text is put in an attribute and in an element, since both have to follow one rule
    // for integers.
    ChannelList channel =
        AudioOf(std::string("<channel visible=\"") + text + "\"><value>" + text + "</value></channel>").Channel();
    if (value) {
      EXPECT_EQ(channel.Visible(), *value) << '"' << text << '"';
      EXPECT_EQ(channel.Value(0), *value) << '"' << text << '"';
    } else {
      // Any message will do here; the exact wording is checked in the test before this one.
      EXPECT_NE(Failure([&] { channel.Visible(); }), "") << '"' << text << '"';
      EXPECT_NE(Failure([&] { channel.Value(0); }), "") << '"' << text << '"';
    }
  }
  // Bit rates are read as floating-point numbers, so fractions are allowed. The comma in "1,5" is
  // not a decimal sign, and a blank in front or in the middle makes the whole text unreadable
  // instead of ending the number early.
  const std::pair<const char*, std::optional<double>> numbers[] = {
      {"768", 768}, {"29.97", 29.97}, {"-2.5", -2.5}, {"", {}}, {"Auto", {}}, {"12 8", {}}, {"1,5", {}}, {" 64", {}},
  };
  for (const auto& [text, value] : numbers) {
    BitrateList bitrate = AudioOf(std::string("<bitrate><value>") + text + "</value></bitrate>").Bitrate();
    if (value)
      EXPECT_EQ(bitrate.Value(0), *value) << '"' << text << '"';
    else
      EXPECT_NE(Failure([&] { bitrate.Value(0); }), "") << '"' << text << '"';
  }
}

TEST(CatalogueReading, GenericReadComparedWithOne) {
  auto readonly = [](int p) { return ProfileNumber(p).Params().Video().Codec().Attribute("readonly"); };
  EXPECT_TRUE(readonly(2) == 1);
  EXPECT_FALSE(readonly(4) == 1);  // present as "0"
  EXPECT_EQ(readonly(4).Text(), "0");
  EXPECT_FALSE(readonly(8) == 1);  // absent: null equals nothing
  EXPECT_TRUE(readonly(8).IsNull());
  EXPECT_FALSE(ProfileNumber(8).Params().Video().Codec().HasAttribute("readonly"));
  // This is the item that InitialItemIsTheLastDefaultElseTheFirst expects as the initial quality
  // of profile 2, read here through its mark.
  EXPECT_TRUE(ProfileNumber(2).Params().Video().Quality().Items(3).Attribute("default") == 1);
  EXPECT_TRUE(ProfileNumber(8).Params().Audio().AvSync().Items(1).Attribute("default") == 1);
}

TEST(CatalogueReading, ViewsOutliveTheRoot) {
  // Every view keeps the parsed document: nothing dangles once the root is gone.
  CodecList codec = LoadCatalogue().Profiles().Items(7).Params().Video().Codec();
  // Reading after the temporaries of the line above are destroyed is the point of the test; the
  // checks would touch freed memory if a view merely pointed into the root.
  EXPECT_EQ(codec.Value(2), "xvid");
  EXPECT_EQ(codec.Name(), "Video Codec");
}

TEST(CatalogueLoading, BrokenOrMissingCatalogues) {
  // The second argument of ParseXMLDocument is just the name that the message gives the text.
  // Offset 18 is where the wrong closing name starts: 6 characters of <root>, 10 of <profiles> and
  // 2 of the closing bracket and slash.
  const std::pair<std::function<void()>, const char*> cases[] = {
      {[] { LoadCatalogue("NOPE"); }, "Catalogue: the program has no resource \"NOPE\""},
      {[] { ParseXMLDocument("<root><profiles></root>", "resource \"VIDEO\""); },
       "Catalogue: resource \"VIDEO\" does not parse: Start-end tags mismatch at offset 18"},
      {[] { ParseXMLDocument("", "resource \"VIDEO\""); },
       "Catalogue: resource \"VIDEO\" does not parse: No document element found at offset 0"},
      {[] { GetCatalogueRoot(ParseXMLDocument("<catalogue/>", "test")); },
       "Catalogue: the document element is \"catalogue\", not \"root\""},
  };
  for (const auto& [load, message] : cases) EXPECT_EQ(Failure(load), message);
  // Resource names ignore case, as the dialog asks for "video".
  EXPECT_EQ(LoadCatalogue("video").Profiles().Count(), 11);
}
