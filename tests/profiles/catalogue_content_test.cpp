// The shipped catalogue read back through the binding, value for value, one
// table per kind of list. Items carry a "*" where default="1" must be.
#include <algorithm>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "profiles/Catalogue.h"

using namespace zv;
using namespace zv::profiles;

namespace {

// Both the loop bound of these tests and the expected length of the catalogue.
// ProfilesAndTheirCommands asserts that the two agree, and its table is indexed by profile number,
// so a profile added to the catalogue needs this count and a new row there together.
constexpr int ProfileCount = 11;

// Turns the one-based profile numbers used in the tables into the zero-based index of the list, so
// profile 1 is Items(0). The number is not checked here; callers keep it between 1 and
// ProfileCount.
Profile ProfileNumber(int number) { return LoadCatalogue().Profiles().Items(number - 1); }

// One expected list, shared by the profiles that carry it unchanged. CheckLists takes the first
// row naming a profile, so a profile repeated in a later row would have that row ignored.
struct ListRow {
  // One-based, as ProfileNumber takes them.
  std::vector<int> profiles;
  // Also says what must be missing: an attribute of the element that is not named here has to be
  // absent from the document, which is different from being present with the value "0".
  std::map<std::string, std::string> attributes;
  // In document order, in the notation ReadItems produces.
  std::vector<std::string> items;
};

// How an item reads: its text, "*" when default is 1, "?" for any other
// default. Typed reads must agree with the text.
template <class TList>
std::vector<std::string> ReadItems(const TList& list) {
  std::vector<std::string> items;
  for (int i = 0; i < list.Count(); ++i) {
    auto item = list.Items(i);
    std::string text = item.Text();
    using Value = decltype(list.Value(i));
    // The typed read differs between lists, so the comparison is picked at compile time; the
    // discarded branches, such as a number against a string, would not compile for the other
    // types. Text that is no number makes stod or stoi throw, which fails the test.
    if constexpr (std::is_same_v<Value, double>)
      EXPECT_EQ(list.Value(i), std::stod(text)) << text;
    else if constexpr (std::is_same_v<Value, int32_t>)
      EXPECT_EQ(list.Value(i), std::stoi(text)) << text;
    else
      EXPECT_EQ(list.Value(i), text);
    // An item without the attribute stays unmarked, while default="0" becomes "?", so the two
    // cannot be mistaken for each other. The mark goes on after the typed comparison because that
    // needs the bare text.
    if (item.HasAttribute("default")) {
      // Items of this type also have a typed Default(), which is held to the same value as the raw
      // attribute. For other item types the branch is dropped and the attribute alone decides the
      // mark.
      if constexpr (std::is_same_v<decltype(item), CatalogueValue>) {
        EXPECT_EQ(item.Default(), 1) << text;
      }
      // An item "768" with default="1" reads "768*"; with default="0" it reads "768?", which no
      // table contains, so the comparison in CheckLists fails.
      text += item.Attribute("default") == 1 ? "*" : "?";
    }
    items.push_back(text);
  }
  return items;
}

// Checks one kind of list in every profile: the rows' profiles hold exactly
// these attributes (of the element's attributes) and items; all others lack
// the list.
template <class TGet>
void CheckLists(const char* kind, TGet get, const std::vector<const char*>& attributes,
                const std::vector<ListRow>& rows) {
  // Guards the table itself. The comparison below walks the element's attribute names, so a
  // misspelt name in a row would otherwise never be looked at and the row would seem to pass.
  // ASSERT leaves this function, not the calling test, so the test's later lists are still
  // checked.
  for (const ListRow& row : rows)
    for (const auto& [name, value] : row.attributes)
      ASSERT_NE(std::find_if(attributes.begin(), attributes.end(), [&](const char* a) { return name == a; }),
                attributes.end())
          << kind << ": the table names an attribute the element does not have: " << name;
  // Goes through all profiles rather than those in the rows, so that a list turning up in a
  // profile where the table has none is caught too.
  for (int p = 1; p <= ProfileCount; ++p) {
    SCOPED_TRACE(std::string(kind) + " of profile " + std::to_string(p));
    auto list = get(ProfileNumber(p));
    // Finds the row whose profile numbers include p; the end iterator means the table expects no
    // such list.
    auto row = std::find_if(rows.begin(), rows.end(), [&](const ListRow& r) {
      return std::find(r.profiles.begin(), r.profiles.end(), p) != r.profiles.end();
    });
    // With an empty table this branch is taken for each profile, which is how a kind of list that
    // no profile uses is checked.
    if (row == rows.end()) {
      EXPECT_FALSE(list.Exists());
      continue;
    }
    // Presence is compared before the value, in both directions: an attribute missing from the
    // document fails, and so does one the row leaves out. The value is then compared as text, so
    // "1" and "01" would differ.
    for (const char* name : attributes) {
      auto expected = row->attributes.find(name);
      ASSERT_EQ(list.HasAttribute(name), expected != row->attributes.end()) << name;
      if (expected != row->attributes.end()) {
        EXPECT_EQ(list.Attribute(name).Text(), expected->second) << name;
      }
    }
    // Compares whole vectors, so order, repeated items and default marks all count.
    EXPECT_EQ(ReadItems(list), row->items);
  }
}

using Attributes = std::map<std::string, std::string>;

// Adds attributes to a copy, leaving the caller's base set as it was. map::insert keeps an
// existing key, so this can extend a set but not change a value: adding visible "0" to a set with
// visible "1" leaves "1".
Attributes With(Attributes attributes, const Attributes& more) {
  attributes.insert(more.begin(), more.end());
  return attributes;
}

// Splits on single spaces, to keep the long tables short. "64 96" gives "64" and "96"; two spaces
// in a row would give an empty word between them, and empty text gives no words. Items that
// contain spaces have to be written out in braces instead.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find(' ', start);
    // The last word has no space after it. Ending it at the text's size puts the next start one
    // past the end, which stops the loop.
    if (end == std::string::npos) end = text.size();
    words.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// One option as "name*: video framerate/bitrate, audio bitrate/samplerate/channels",
// numbers read as integers except where the catalogue says "Auto".
std::string ReadOption(const QualityOption& option) {
  std::string text = option.Name();
  // Marked as in ReadItems, so an option whose default is present but not 1 gets "?" and matches
  // no expected text.
  if (option.HasAttribute("default")) text += option.Default() == 1 ? "*" : "?";
  QualityVideo video = option.Video();
  QualityAudio audio = option.Audio();
  // Looks at the raw text first and calls the typed reader only when it is not "Auto", since that
  // word has no integer value. The reader is passed as a lambda so that it does not run before
  // this check.
  auto num = [](const XmlNode& node, const char* name, auto read) {
    return node.Attribute(name).Text() == "Auto" ? std::string("Auto") : std::to_string(read());
  };
  text += ": video ";
  // An option without a video node reads "-", as in the audio profiles. The framerate is joined as
  // text and needs no such check. The "4 - Normal" option of profile 1 comes out as "4 - Normal*:
  // video Auto/512, audio 128/44100/2".
  text += video.Exists() ? video.Framerate() + "/" + num(video, "bitrate", [&] { return video.Bitrate(); }) : "-";
  text += ", audio " + num(audio, "bitrate", [&] { return audio.Bitrate(); }) + "/" +
          num(audio, "samplerate", [&] { return audio.Samplerate(); }) + "/" +
          num(audio, "channels", [&] { return audio.Channels(); });
  return text;
}

// Keeps document order, so the tests also pin the order of the options.
std::vector<std::string> ReadOptions(const QualityList& quality) {
  std::vector<std::string> options;
  for (int i = 0; i < quality.Count(); ++i) options.push_back(ReadOption(quality.Items(i)));
  return options;
}

}  // namespace

// The name ps3_v stands on four groups that differ in description, so groups cannot be looked up
// by name alone and are compared as an ordered list. The space at the end of "Sony PS3 HD 720p "
// belongs to the expected text.
TEST(CatalogueContent, GroupsInOrder) {
  const std::vector<std::vector<std::string>> expected = {
      {"psp_v", "group_psp.png", "Sony PSP H264 Video", "sony"},
      {"psptv_v", "group_psp.png", "Sony PSP for TV Out", "sony"},
      {"pspolder_v", "group_psp.png", "Sony PSP MPEG-4 Video", "sony"},
      {"mp4_v", "group_mp4.png", "MP4", "video"},
      {"ps3_v", "group_ps3.png", "Sony PS3 NTSC", "sony"},
      {"ps3_v", "group_ps3.png", "Sony PS3 PAL", "sony"},
      {"ps3_v", "group_ps3.png", "Sony PS3 HD 720p ", "sony"},
      {"ps3_v", "group_ps3.png", "Sony PS3 HD 1080p", "sony"},
      {"audio_a", "group_audio.png", "Audio", "audio"},
  };
  CatalogueGroups groups = LoadCatalogue().Groups();
  std::vector<std::vector<std::string>> actual;
  for (int i = 0; i < groups.Count(); ++i) {
    CatalogueGroup group = groups.Items(i);
    // The four values follow the column order of the expected table: name, icon, description,
    // pane.
    actual.push_back({group.Name(), group.Icon(), group.Desc(), group.Pane()});
  }
  EXPECT_EQ(actual, expected);
}

TEST(CatalogueContent, ProfilesAndTheirCommands) {
  // One row per profile in catalogue order, found by position, so inserting a row shifts the
  // numbers used throughout this document's tables.
  struct Row {
    const char *name, *groups, *device, *fileExt, *desc, *folder, *command, *output, *extra;  // Extra null: absent
  };
  // Spaces are part of the values: the double space in the NTSC description, and the spaces around
  // some of the extra options, which are compared unchanged.
  const Row rows[] = {
      {"psp_mpeg", "pspolder_v", "Sony PSP MPEG4", "mp4", "Sony PSP MPEG-4 Movie (*.mp4)", "PSP", "mencoder", "psp",
       ""},
      {"psp_H264", "psp_v", "Sony PSP H264", "mp4", "Sony PSP MPEG-4 H264 Movie (*.mp4)", "PSP", "mencoder", "psp",
       " -mbd 2 -coder 1 -cmp 2 -subcmp 2 "},
      {"psp_H264_tv", "psptv_v", "Sony PSP TV Out", "mp4", "Sony PSP TV Out (*.mp4)", "PSP", "mencoder", "psp",
       "-mbd 2 -coder 1 -cmp 2 -subcmp 2 "},
      {"ps3_ntsc", "ps3_v", "Sony PS3 NTSC H264", "mp4", "Sony PS3 NTSC H264 Movie  (*.mp4)", "PS3", "mencoder", "mp4",
       "-level 41 -threads 0"},
      {"ps3_pal", "ps3_v", "Sony PS3 PAL", "mp4", "Sony PS3 PAL H264 Movie (*.mp4)", "PS3", "mencoder", "mp4",
       "-level 41 -threads 0"},
      {"ps3_720p", "ps3_v", "Sony PS3 HD 720p", "mp4", "Sony PS3 HD 720p Movie (*.mp4)", "PS3", "mencoder", "mp4",
       "-level 41 -threads 0"},
      {"ps3_1080p", "ps3_v", "Sony PS3 HD 1080p", "mp4", "Sony PS3 HD 1080p (*.mp4)", "PS3", "mencoder", "mp4",
       "-level 41 -threads 0"},
      {"mp4", "mp4_v", "MP4 Movie", "mp4", "MPEG-4 Movie (*.mp4)", "MP4", "mencoder", "mp4", nullptr},
      {"mp3_audio", "audio_a", "MP3 Audio", "mp3", "MP3 Audio (*.mp3)", "MP3", "mplayer", "mp3", nullptr},
      {"aac", "audio_a", "AAC Audio", "aac", "AAC Audio (*.aac)", "AAC", "mplayer", "adts", nullptr},
      {"wma", "audio_a", "WMA Audio", "wma", "WMA Audio (*.wma)", "WMA", "mplayer", "asf", nullptr},
  };
  // Has to come first and stop the test, since the loop reads this many profiles and rows by
  // index.
  ASSERT_EQ(LoadCatalogue().Profiles().Count(), ProfileCount);
  for (int p = 1; p <= ProfileCount; ++p) {
    SCOPED_TRACE("profile " + std::to_string(p));
    const Row& row = rows[p - 1];
    Profile profile = ProfileNumber(p);
    EXPECT_EQ(profile.Name(), row.name);
    EXPECT_EQ(profile.Groups(), row.groups);
    EXPECT_EQ(profile.Target_device(), row.device);
    EXPECT_EQ(profile.File_ext(), row.fileExt);
    EXPECT_EQ(profile.Desc(), row.desc);
    EXPECT_EQ(profile.Folder(), row.folder);
    // Profiles 1 to 8 have a video part and 9 to 11 do not, while the audio part is required in
    // each of them.
    EXPECT_EQ(profile.Params().Video().Exists(), p <= 8);
    EXPECT_TRUE(profile.Params().Audio().Exists());
    ProfileCommands commands = profile.Commands();
    // Stops here unless there is exactly one command, so that Items(0) below refers to something
    // that exists.
    ASSERT_EQ(commands.Count(), 1);
    ProfileCommand command = commands.Items(0);
    EXPECT_EQ(command.Type(), "transcode");
    EXPECT_EQ(command.Name(), row.command);
    EXPECT_EQ(command.Output(), row.output);
    // Tells an empty attribute from an absent one: profile 1 must have extra="" while profile 8
    // must have no such attribute.
    EXPECT_EQ(command.HasAttribute("extra"), row.extra != nullptr);
    // Tests the pointer, not the text, so the empty string of profile 1 is still compared; a null
    // pointer must not reach the comparison.
    if (row.extra) {
      EXPECT_EQ(command.Extra(), row.extra);
    }
  }
}

TEST(CatalogueContent, VideoLists) {
  // Also called for profiles 9 to 11, which have no video part. The checks count on a list asked
  // of that absent part reporting that it does not exist.
  auto video = [](const Profile& p) { return p.Params().Video(); };
  const Attributes codec = {{"name", "Video Codec"}, {"visible", "1"}};
  // "desc" is named as an attribute of the element but appears in no row, so the check requires it
  // to be absent. Profile 4 has readonly "0" and profile 8 has no readonly at all, which is why
  // they cannot share a base set.
  CheckLists("video codec", [&](const Profile& p) { return video(p).Codec(); }, {"name", "desc", "visible", "readonly"},
             {{{1}, With(codec, {{"readonly", "1"}}), {"mpeg4"}},
              {{2, 3, 5, 6, 7}, With(codec, {{"readonly", "1"}}), {"x264"}},
              {{4}, With(codec, {{"readonly", "0"}}), {"x264"}},
              {{8}, codec, {"mpeg4", "x264", "xvid"}}});

  const Attributes size = {{"name", "Video Size"}, {"visible", "1"}, {"editable", "1"}};
  const auto sizeDigits = With(size, {{"validchar", "0123456789"}});
  // Here "desc", "editmask" and "readonly" must be absent in each row. The rows without a "*"
  // state that the list has no default: a default appearing on 720x576 in profile 5 would fail.
  CheckLists("video size", [&](const Profile& p) { return video(p).Size(); },
             {"name", "desc", "editmask", "visible", "editable", "validchar", "readonly"},
             {{{1}, size, {"368x208*", "320x180", "160x112"}},
              {{2}, size, {"160x112", "368x208", "320x240", "480x272*", "720x480", "960x544"}},
              {{3}, size, {"720x480", "640x480"}},
              {{4}, sizeDigits, {"720x480*"}},
              {{5}, sizeDigits, {"720x576"}},
              {{6}, sizeDigits, {"1280x720"}},
              {{7}, sizeDigits, {"1920x1080"}},
              {{8},
               size,
               Words("Original* 128x96 176x144 240x180 320x180 320x200 320x240 352x240 352x288 480x272 480x480 "
                     "640x480 704x576 720x480 720x576 960x640 960x480 1080x720 1280x720 1280x960 1440x810 1440x1080 "
                     "1920x1080 1920x1200")}});

  const Attributes bitrate = {
      {"name", "Video Bitrate"}, {"editable", "1"}, {"validchar", "0123456789"}, {"visible", "1"}};
  // Four characters hold the largest rate of these profiles, 4000. Profile 8 goes up to 18000 and
  // takes the base set without maxchar.
  const auto bitrate4 = With(bitrate, {{"maxchar", "4"}});
  CheckLists("video bitrate", [&](const Profile& p) { return video(p).Bitrate(); },
             {"name", "desc", "editable", "validchar", "visible", "maxchar"},
             {{{1}, bitrate4, Words("256 512* 768 900 1000")},
              {{2}, bitrate4, Words("256 512 768* 1000 1400")},
              {{3}, bitrate4, Words("700 1000 1800* 2000 3000")},
              {{4, 5}, bitrate4, Words("1200 1500 2000* 2500 3000")},
              {{6}, bitrate4, Words("1000 1500 2500* 3000 4000")},
              {{7}, bitrate4, Words("1500 2000 3000* 3500 4000")},
              {{8},
               bitrate,
               Words("64 96 112 128 160 192 256 384 512 768* 1024 1500 2000 2500 4000 5000 6000 8000 10000 12000 "
                     "14000 18000")}});

  const Attributes rate = {{"name", "Video Framerate"}, {"editable", "1"}, {"visible", "1"}};
  // Items are compared as written, so "29.970" in profiles 1 to 3, "29.976" in 4 to 7 and "29.97"
  // in 8 are three different entries, and the trailing zero counts.
  CheckLists(
      "video framerate", [&](const Profile& p) { return video(p).Framerate(); },
      {"name", "editable", "validchar", "visible", "readonly", "enabled"},
      {{{1, 2, 3}, With(rate, {{"validchar", "0123456789."}}), {"29.970", "14.985"}},
       {{4, 5, 6, 7}, With(rate, {{"validchar", "0123456789."}}), Words("8 10 12 15 23.976 24 25 29.976* 30 50 60")},
       {{8}, With(rate, {{"validchar", "0123456789"}}), Words("Auto* 5 8 10 12 15 20 23.976 24 25 29.97 30")}});

  // Rows name profile 8 alone, so the list must be missing from the other ten.
  CheckLists("aspect", [&](const Profile& p) { return video(p).Aspect(); }, {"name", "visible"},
             {{{8}, {{"name", "Video Aspect"}, {"visible", "1"}}, {"0", "1", "2"}}});
  // The expected list holds one item with empty text, which is not the same as a list with no
  // items.
  CheckLists("video preset", [&](const Profile& p) { return video(p).Videopreset(); }, {"name", "editable", "visible"},
             {{{8}, {{"name", "Video Preset"}, {"editable", "1"}, {"visible", "0"}}, {""}}});
  // No rows here and in the next three calls: the list must not exist in any profile. The
  // attribute names can stay empty because they are not consulted then.
  CheckLists("tv type", [&](const Profile& p) { return video(p).Tvtype(); }, {}, {});
  CheckLists("pixel format", [&](const Profile& p) { return video(p).Pixelformat(); }, {}, {});
  CheckLists("interlaced", [&](const Profile& p) { return video(p).Interlaced(); }, {}, {});
  CheckLists("author", [&](const Profile& p) { return video(p).Author(); }, {}, {});

  // Single nodes: the level (one valued item) and the video tag.
  const std::map<int, std::string> levels = {{1, "21"}, {2, "21"}, {3, "30"}, {4, "41"},
                                             {5, "41"}, {6, "41"}, {7, "41"}};
  // The level is a single node and does not fit CheckLists, so its presence and values are checked
  // by hand.
  for (int p = 1; p <= ProfileCount; ++p) {
    SCOPED_TRACE("level and video tag of profile " + std::to_string(p));
    LevelNode level = video(ProfileNumber(p)).Level();
    EXPECT_FALSE(video(ProfileNumber(p)).Videotag().Exists());
    // Profiles 1 to 7 are in the map and must have a level; 8 to 11 must not. Once this holds, a
    // level that exists has its key in the map, so at(p) below does not throw.
    ASSERT_EQ(level.Exists(), levels.count(p) == 1);
    if (!level.Exists()) continue;
    EXPECT_EQ(level.Name(), "x264 Level");
    EXPECT_EQ(level.Visible(), 1);
    EXPECT_EQ(level.Value().Text(), levels.at(p));
    EXPECT_EQ(level.Value().Default(), 1);
  }
}

TEST(CatalogueContent, AudioLists) {
  // Unlike the video part, this one exists in all the profiles.
  auto audio = [](const Profile& p) { return p.Params().Audio(); };
  const Attributes codec = {{"name", "Audio Codec"}, {"visible", "1"}};
  CheckLists("audio codec", [&](const Profile& p) { return audio(p).Codec(); }, {"name", "desc", "visible", "readonly"},
             {{{1, 2, 3, 4, 5, 6, 7}, With(codec, {{"readonly", "1"}}), {"aac"}},
              {{8}, codec, {"aac", "mp3", "mp2", "Copy"}},
              {{9}, With(codec, {{"readonly", "1"}}), {"mp3"}},
              {{10}, codec, {"aac"}},
              {{11}, With(codec, {{"readonly", "1"}}), {"wmav2"}}});

  const Attributes bitrate = {
      {"name", "Audio Bitrate"}, {"editable", "1"}, {"visible", "1"}, {"validchar", "0123456789"}};
  const auto bitrate3 = With(bitrate, {{"maxchar", "3"}});
  // Profile 8 spells out its attributes because its validchar includes a dot, and With cannot
  // replace the value already in the base set. Its 448 and profile 9's rates also come without a
  // maxchar.
  CheckLists("audio bitrate", [&](const Profile& p) { return audio(p).Bitrate(); },
             {"name", "desc", "editable", "validchar", "visible", "maxchar"},
             {{{1, 2, 3}, bitrate3, Words("64 80 96 112 128* 160 192 224 256 320")},
              {{4, 5, 6, 7}, bitrate3, Words("64 96 112 128* 160 192 224 256 320")},
              {{8},
               {{"name", "Audio Bitrate"}, {"editable", "1"}, {"visible", "1"}, {"validchar", "0123456789."}},
               Words("12 32 48 64 96 112 128* 192 224 256 320 448")},
              {{9}, bitrate, Words("32 64 96 128* 160 192 224 256 320")},
              {{10, 11}, bitrate3, Words("32 40 48 56 64 80 96 112 128* 160 192 224 256 320")}});

  const Attributes rate = {{"name", "Sample Rate"}, {"visible", "1"}};
  // Rates run upwards in profiles 8 and 9 and downwards in the other lists with several entries.
  // The comparison keeps that order, so sorting the catalogue would fail here.
  CheckLists("sample rate", [&](const Profile& p) { return audio(p).Samplerate(); }, {"name", "visible", "readonly"},
             {{{1}, With(rate, {{"readonly", "1"}}), {"24000*"}},
              {{2, 3}, With(rate, {{"readonly", "1"}}), {"48000*"}},
              {{4, 5, 6, 7}, rate, Words("48000* 44100 32000 24000 22050 11025 8000")},
              {{8}, rate, Words("8000 11025 16000 22050 32000 44100* 48000")},
              {{9}, rate, Words("11025 22050 44100* 48000")},
              {{10}, rate, Words("48000 44100* 32000 24000 22050")},
              {{11}, rate, Words("48000 44100* 32000 24000 22050 11025 8000")}});

  const Attributes channel = {{"name", "Audio Channel"}, {"visible", "1"}};
  const auto editable = With(channel, {{"editable", "1"}});
  // Profiles 8 and 9 list "2" first and mark no default, while 4 to 7, 10 and 11 list "1" first
  // and mark "2".
  CheckLists("channels", [&](const Profile& p) { return audio(p).Channel(); },
             {"name", "visible", "editable", "readonly"},
             {{{1, 2, 3}, With(channel, {{"readonly", "1"}}), {"2"}},
              {{4, 5, 6, 7}, editable, {"1", "2*"}},
              {{8, 9}, editable, {"2", "1"}},
              {{10, 11}, editable, {"1", "2*"}}});

  const Attributes disable = {{"name", "Disable Audio"}, {"visible", "1"}};
  // Profiles 9 to 11 have no row: the audio profiles must not offer to disable their sound. The
  // order of "No" and "Yes" also varies between rows.
  CheckLists("disable audio", [&](const Profile& p) { return audio(p).DisableStream(); },
             {"name", "visible", "readonly"},
             {{{1, 2, 3}, With(disable, {{"readonly", "1"}}), {"No", "Yes"}},
              {{4, 5, 6, 7}, disable, {"Yes", "No*"}},
              {{8}, disable, {"No", "Yes"}}});

  CheckLists("a/v sync", [&](const Profile& p) { return audio(p).AvSync(); }, {"name", "visible"},
             {{{8}, {{"name", "A/V Sync"}, {"visible", "1"}}, {"Yes", "No*"}}});
  CheckLists("delay audio", [&](const Profile& p) { return audio(p).Delayaudio(); }, {}, {});
  // The counterpart for the audio profiles: present with visible "0" and "Yes" as the default, and
  // absent wherever there is a video part.
  CheckLists("disable video", [&](const Profile& p) { return audio(p).DisableStreamVideo(); }, {"name", "visible"},
             {{{9, 10, 11}, {{"name", "Disable Video"}, {"visible", "0"}}, {"Yes*", "No"}}});
}

TEST(CatalogueContent, QualityOptions) {
  // Profiles 1 to 7: seven graded options with video/audio bit rates, then
  // "Same as source" with "Auto" everywhere.
  struct Row {
    std::vector<int> profiles;
    // Pairs of video and audio bit rate separated by spaces, in the order of the names array
    // below, highest first.
    const char* rates;
    // Shared by the seven graded options; "Same as source" does not use it.
    const char* sampleRate;
    // The full name of the one option that carries the default mark. It has to match a name
    // exactly, otherwise no option is expected to be the default.
    const char* defaultValue;
  };
  const Row rows[] = {
      {{1}, "1000/128 900/128 768/128 512/128 300/96 256/64 192/64", "44100", "4 - Normal"},
      {{2}, "1400/128 1200/128 1000/128 768/128 512/96 300/64 256/64", "44100", "4 - Normal"},
      {{3}, "1800/128 1200/128 1000/128 900/128 768/96 512/64 384/64", "44100", "Same as source"},
      {{4, 5}, "3000/128 2500/128 2200/128 2000/128 1500/96 1200/64 1000/64", "48000", "Same as source"},
      {{6}, "4000/128 3000/128 1800/128 1200/128 1000/96 800/64 500/64", "48000", "Same as source"},
      {{7}, "5000/128 3000/128 2000/128 1600/128 1200/96 1000/64 700/64", "48000", "Same as source"},
  };
  // Matched to the rates by position, so each rates string must hold no more than these seven
  // entries.
  const char* names[] = {"7 - Highest", "6 - High", "5 - Good", "4 - Normal", "3 - Lower", "2 - Low", "1 - Lowest"};
  for (const Row& row : rows)
    for (int p : row.profiles) {
      SCOPED_TRACE("video quality of profile " + std::to_string(p));
      std::vector<std::string> expected;
      std::vector<std::string> rates = Words(row.rates);
      for (size_t i = 0; i < rates.size(); ++i) {
        // A std::string, so that the comparison with defaultValue looks at the characters and not
        // at two pointers.
        std::string name = names[i];
        size_t slash = rates[i].find('/');
        // For profile 1 the fourth pair "512/128" belongs to "4 - Normal", giving "4 - Normal*:
        // video Auto/512, audio 128/44100/2". The two channels are the same for each graded
        // option.
        expected.push_back(name + (name == row.defaultValue ? "*" : "") + ": video Auto/" + rates[i].substr(0, slash) +
                           ", audio " + rates[i].substr(slash + 1) + "/" + row.sampleRate + "/2");
      }
      expected.push_back(std::string("Same as source") +
                         (row.defaultValue == std::string("Same as source") ? "*" : "") +
                         ": video Auto/Auto, audio Auto/Auto/Auto");
      QualityList quality = ProfileNumber(p).Params().Video().Quality();
      // These lists carry neither attribute, unlike the list of profile 8 below, which has both.
      EXPECT_FALSE(quality.HasAttribute("name"));
      EXPECT_FALSE(quality.HasAttribute("visible"));
      EXPECT_EQ(ReadOptions(quality), expected);
      EXPECT_FALSE(ProfileNumber(p).Params().Audio().Quality().Exists());
    }

  // Profile 8 has its own option names, which repeat the bit rates in words. The expected text
  // holds both the name and the attributes, so changing a rate in one place alone fails, as does a
  // change to the double spaces.
  QualityList mp4 = ProfileNumber(8).Params().Video().Quality();
  EXPECT_EQ(mp4.Name(), "Quality");
  EXPECT_EQ(mp4.Visible(), 1);
  EXPECT_EQ(ReadOptions(mp4),
            (std::vector<std::string>{
                "9. SuperB Quality  Video:5000kbps /Audio:224kbps: video Auto/5000, audio 224/44100/2",
                "8. High Quality   Video:3000kbps /Audio:192kbps: video Auto/3000, audio 192/44100/2",
                "7. Better Quality  Video:2500kbps /Audio:128kbps: video Auto/2500, audio 128/44100/2",
                "6. Good Quality  Video:2000kbps /Audio:128kbps: video Auto/2000, audio 128/44100/2",
                "5. Medium Quality  Video:1500kbps /Audio:128kbps: video Auto/1500, audio 128/44100/2",
                "4. Normal Quality  Video:1200kbps /Audio:128kbps: video Auto/1200, audio 128/44100/2",
                "3. Low Quality  Video:768kbps /Audio:128kbps: video Auto/768, audio 128/44100/2",
                "2. Lower Quality  Video:512kbps /Audio:96kbps: video Auto/512, audio 96/44100/2",
                "1. Lowest Quality  Video:384kbps /Audio:64kbps: video Auto/384, audio 64/44100/2",
                "Same as source*: video Auto/Auto, audio Auto/Auto/Auto",
            }));
  EXPECT_FALSE(ProfileNumber(8).Params().Audio().Quality().Exists());

  // Audio profiles: the options sit under audio, without video values or a default.
  const std::map<int, std::vector<std::string>> audio = {
      {9, {"224/48000", "128/44100", "64/44100"}},
      {10, {"320/48000", "192/44100", "128/22050"}},
      {11, {"256/48000", "192/44100", "128/22050"}},
  };
  // The three rates are used in the order high, normal, low.
  for (const auto& [p, rates] : audio) {
    SCOPED_TRACE("audio quality of profile " + std::to_string(p));
    QualityList quality = ProfileNumber(p).Params().Audio().Quality();
    EXPECT_FALSE(quality.HasAttribute("name"));
    EXPECT_FALSE(quality.HasAttribute("visible"));
    // Since ReadOption treats each attribute separately, "Same as source" can have "Auto" for both
    // rates and still a fixed channel count of 2. No name has a "*", so a default on one of these
    // options would fail.
    EXPECT_EQ(ReadOptions(quality), (std::vector<std::string>{
                                        "3 - High: video -, audio " + rates[0] + "/2",
                                        "2 - Normal: video -, audio " + rates[1] + "/2",
                                        "1 - Low: video -, audio " + rates[2] + "/2",
                                        "Same as source: video -, audio Auto/Auto/2",
                                    }));
  }
}
