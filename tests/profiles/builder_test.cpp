// The encoder option builder on plain values: the worked results, the rules
// that add or leave out pieces, letterbox and pillarbox padding, and the
// text and number rules it reads values with.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "OptionBuilder.h"
#include "OptionText.h"
#include "TestSupport.h"

using namespace zv;

namespace {

constexpr const char* PspExtra = " -mbd 2 -coder 1 -cmp 2 -subcmp 2 ";
constexpr const char* Ps3Extra = "-level 41 -threads 0";

// One build: the dialog as it stands, the source, and the machine.
struct TBuild {
  TDialogChoices Choices;
  TTmpVars Vars;
  TSourceFacts Source{640, 480, 25, 1, true};
  std::string AacEncoder = "aac";
  int Processors = 4;

  TBuildResult Run() {
    TBuilderServices services{[this] { return AacEncoder; }, [this] { return Processors; }};
    return BuildOutputOptions(Choices, Source, services, Vars);
  }
  std::string Text() { return Run().Output.Options; }
};

// The dialog at the defaults of "To PSP", as the dialog leaves them.
TBuild PspDefaults() {
  TBuild b;
  b.Choices.ProfileGroup = "psp_v";
  b.Choices.Quality = "4 - Normal";
  b.Choices.VideoCodec = "x264";
  b.Choices.FrameSize = "480x272";
  b.Choices.FrameRate = "Auto";
  b.Choices.AudioCodec = "aac";
  b.Choices.AudioChannels = "2 Stereo";
  b.Choices.AudioSampleRate = "44100";
  b.Choices.VideoBitrate = 768;
  b.Choices.AudioBitrate = 128;
  b.Vars.ExtensionMask = "*.mp4";
  b.Vars.OutputFormat = "psp";
  b.Vars.Level = "21";
  b.Vars.ExtraOptions = PspExtra;
  b.Vars.DisableAudio = "No";
  b.Vars.SourceWidth = 640;  // kept by the dialog when it opened the source
  b.Vars.SourceHeight = 480;
  return b;
}

TBuild Ps3Defaults() {
  TBuild b = PspDefaults();
  b.Choices.ProfileGroup = "ps3_v";
  b.Choices.Quality = "Same as source";
  b.Choices.FrameSize = "720x480";
  b.Choices.FrameRate = "29.976";
  b.Choices.AudioSampleRate = "48000";
  b.Choices.VideoBitrate = 2000;
  b.Vars.OutputFormat = "mp4";
  b.Vars.Level = "41";
  b.Vars.ExtraOptions = Ps3Extra;
  b.Vars.DisableAudio = "No";
  return b;
}

TBuild AudioDefaults() {
  TBuild b;
  b.Choices.ProfileGroup = "audio_a";
  b.Choices.Quality = "Same as source";
  b.Choices.VideoCodec = b.Choices.FrameSize = b.Choices.FrameRate = "N/A";
  b.Choices.VideoCodecEnabled = b.Choices.FrameSizeEnabled = b.Choices.FrameRateEnabled = false;
  b.Choices.AudioCodec = "mp3";
  b.Choices.AudioChannels = "2 Stereo";
  b.Choices.AudioSampleRate = "44100";
  b.Choices.VideoBitrate = 768;  // the track bar keeps a value; it must not show
  b.Choices.AudioBitrate = 128;
  b.Vars.ExtensionMask = "*.mp3";
  b.Vars.OutputFormat = "mp3";
  b.Vars.Level = "31";
  b.Vars.DisableVideo = "Yes";
  return b;
}

TBuild Mp4Defaults() {
  TBuild b = PspDefaults();
  b.Choices.ProfileGroup = "mp4_v";
  b.Choices.Quality = "Same as source";
  b.Choices.VideoCodec = "mpeg4";
  b.Choices.FrameSize = "Original";
  b.Choices.AspectVisible = true;
  b.Choices.AspectItem = "Auto";
  b.Vars.OutputFormat = "mp4";
  b.Vars.Level = "31";
  b.Vars.ExtraOptions = "";
  b.Vars.DisableAudio = "No";
  return b;
}

}  // namespace

TEST(OptionBuilder, WorkedResultsCharacterForCharacter) {
  struct TCase {
    const char* What;
    std::function<TBuild()> Make;
    const char* Expected;
  };
  const TCase cases[] = {
      {"PSP defaults, codec library with libfaac",
       [] {
         TBuild b = PspDefaults();
         b.AacEncoder = "libfaac";
         return b;
       },
       " -f psp -c:v libx264 -r 25/1 -b:v 768k -level 21 -c:a libfaac -ac 2 -ar 44100 -b:a 128k "
       " -mbd 2 -coder 1 -cmp 2 -subcmp 2  -threads 4 -vf \"scale=480:272\""},
      {"PSP defaults, this build's codec library", PspDefaults,
       " -f psp -c:v libx264 -r 25/1 -b:v 768k -level 21 -astrict experimental -c:a aac -ac 2 -ar 44100 -b:a 128k "
       " -mbd 2 -coder 1 -cmp 2 -subcmp 2  -threads 4 -vf \"scale=480:272\""},
      {"PSP defaults, keep aspect",
       [] {
         TBuild b = PspDefaults();
         b.AacEncoder = "libfaac";
         b.Choices.KeepAspect = true;
         return b;
       },
       " -f psp -c:v libx264 -r 25/1 -b:v 768k -level 21 -c:a libfaac -ac 2 -ar 44100 -b:a 128k "
       " -mbd 2 -coder 1 -cmp 2 -subcmp 2  -threads 4 -vf \"scale=364:272,pad=480:272:58:0:black\""},
      {"Audio defaults", AudioDefaults, " -f mp3 -vn -c:a libmp3lame -ac 2 -ar 44100 -b:a 128k -sameq"},
      {"PS3 defaults, libfaac",
       [] {
         TBuild b = Ps3Defaults();
         b.AacEncoder = "libfaac";
         return b;
       },
       " -f mp4 -c:v libx264 -r 29.976 -b:v 2000k -level 41 -c:a libfaac -ac 2 -ar 48000 -b:a 128k -level 41 "
       "-threads 0 -sameq -threads 4 -vf \"scale=720:480\""},
      {"MP4 Original at Auto aspect", Mp4Defaults,
       " -f mp4 -c:v mpeg4 -aspect 1.333 -r 25/1 -b:v 768k -astrict experimental -c:a aac -ac 2 -ar 44100 "
       "-b:a 128k -sameq -vf \"setdar=1.333,scale=640:480\""},
      {"MP4 Original at 16:9",
       [] {
         TBuild b = Mp4Defaults();
         b.Choices.AspectItem = "16:9";
         return b;
       },
       " -f mp4 -c:v mpeg4 -aspect 16:9 -r 25/1 -b:v 768k -astrict experimental -c:a aac -ac 2 -ar 44100 "
       "-b:a 128k -sameq -vf \"setdar=16:9,scale=640:480\""},
      {"MP4 Original at 16:9, keep aspect: pillarbox",
       [] {
         TBuild b = Mp4Defaults();
         b.Choices.AspectItem = "16:9 - Wide TV";
         b.Choices.KeepAspect = true;
         return b;
       },
       " -f mp4 -c:v mpeg4 -aspect 16:9 -r 25/1 -b:v 768k -astrict experimental -c:a aac -ac 2 -ar 44100 "
       "-b:a 128k -sameq -vf \"setdar=16:9,scale=480:480,pad=640:480:80:0:black\""},
  };
  for (const TCase& c : cases) {
    TBuild b = c.Make();
    EXPECT_EQ(b.Text(), c.Expected) << c.What;
  }
}

TEST(OptionBuilder, KeptValuesOfTheWorkedExample) {
  TBuild b = PspDefaults();
  TBuildResult result = b.Run();
  EXPECT_EQ(b.Vars.Extension, ".mp4");
  EXPECT_EQ(b.Vars.Width, 480);
  EXPECT_EQ(b.Vars.Height, 272);
  EXPECT_NEAR(b.Vars.SourceAspect, 1.3333, 1e-4);
  EXPECT_NEAR(b.Vars.TargetAspect, 1.7647, 1e-4);
  EXPECT_EQ(result.FilterChain, "scale=480:272");
  EXPECT_TRUE(result.Output.FileName.empty());
  EXPECT_TRUE(result.Output.Presets.empty());
  EXPECT_EQ(result.Output.VideoHookBitsPixel, 24);
  EXPECT_FALSE(result.Output.Join);

  b.Vars.SourceAspect = 640.0 / 480;
  TKeepAspect keep = KeepAspect(b.Vars, "480x272");
  EXPECT_TRUE(keep.Active);
  EXPECT_EQ(keep.Left, 58);
  EXPECT_EQ(keep.Right, 58);
  EXPECT_EQ(keep.Top, 0);
  EXPECT_EQ(keep.Bottom, 0);
  EXPECT_EQ(keep.Filter, "pad=480:272:58:0:black");
}

// Letterbox, pillarbox, and the sources that must not be padded.
TEST(OptionBuilder, KeepAspectPadsOnlyUnequalUsableRatios) {
  struct TCase {
    const char* What;
    std::function<void(TBuild&)> Change;
    const char* Chain;
  };
  const TCase cases[] = {
      {"wide source in a 4:3 frame: bars top and bottom",
       [](TBuild& b) {
         b.Source = {1280, 720, 25, 1, true};
         b.Choices.FrameSize = "640x480";
       },
       "scale=640:360,pad=640:480:0:60:black"},
      {"equal ratios: no pad",
       [](TBuild& b) { b.Source = {480, 272, 25, 1, true}; },
       "scale=480:272"},
      {"no video stream at Original: -1x-1, no pad",
       [](TBuild& b) {
         b.Source = {-1, -1, 0, 0, false};
         b.Choices.FrameSize = "Original";
       },
       "scale=-1:-1"},
      {"no video stream, a fixed size: no pad without a picture to pad",
       [](TBuild& b) { b.Source = {-1, -1, 0, 0, false}; },
       "scale=480:272"},
      {"edit of a job whose source height is 0: no pad",
       [](TBuild& b) {
         b.Choices.EditMode = true;
         b.Vars.SourceWidth = 640;
         b.Vars.SourceHeight = 0;
       },
       "scale=480:272"},
      {"a zero target height: no pad",
       [](TBuild& b) { b.Choices.FrameSize = "480x0"; },
       "scale=480:0"},
  };
  for (const TCase& c : cases) {
    TBuild b = PspDefaults();
    b.Choices.KeepAspect = true;
    c.Change(b);
    EXPECT_EQ(b.Run().FilterChain, c.Chain) << c.What;
  }
}

TEST(OptionBuilder, ChannelLimitKeepsMoreThanTwoOnlyForCodecsThatTakeThem) {
  struct TCase {
    const char* Codec;
    const char* Channels;
    const char* Expected;
  };
  const TCase cases[] = {
      {"mp2", "6", "-ac 2"},        {"mp2", "6 Surround 5.1", "-ac 2"}, {"mp3", "6", "-ac 2"},
      {"wmav2", "4 Dolby", "-ac 2"}, {"aac", "6", "-ac 6"},              {"libfaac", "6", "-ac 6"},
      {"ac3", "6", "-ac 6"},        {"pcm", "6", "-ac 6"},               {"pcm_s24le", "6", "-ac 6"},
      {"mp2", "1 Mono", "-ac 1"},
  };
  for (const TCase& c : cases) {
    TBuild b = PspDefaults();
    b.Choices.AudioCodec = c.Codec;
    b.Choices.AudioChannels = c.Channels;
    EXPECT_NE(b.Text().find(std::string(" ") + c.Expected + " "), std::string::npos) << c.Codec << " " << c.Channels;
  }
}

TEST(OptionBuilder, AudioCodecNames) {
  struct TCase {
    const char* Dialog;
    const char* Piece;  // empty: no -c:a at all
  };
  const TCase cases[] = {{"AAC", " -astrict experimental -c:a aac "},
                         {"mp3", " -c:a libmp3lame "},
                         {"pcm", " -c:a pcm_s16le "},
                         {"AMR NB", " -c:a libopencore_amrnb "},
                         {"vorbis", " -c:a libvorbis "},
                         {"mmf", " -c:a adpcm_yamaha "},
                         {"Copy", " -c:a copy "},
                         {"wmav2", " -c:a wmav2 "},
                         {"none", ""}};
  for (const TCase& c : cases) {
    TBuild b = PspDefaults();
    b.Choices.AudioCodec = c.Dialog;
    const std::string text = b.Text();
    if (*c.Piece)
      EXPECT_NE(text.find(c.Piece), std::string::npos) << c.Dialog << ": " << text;
    else
      EXPECT_EQ(text.find("-c:a"), std::string::npos) << text;
    if (std::string(c.Dialog) != "AAC") {
      EXPECT_EQ(text.find("-astrict"), std::string::npos) << c.Dialog;
    }
  }
}

TEST(OptionBuilder, VolumeOnlyWhenCheckedAndNotUnity) {
  struct TCase {
    int Volume;
    bool Checked;
    bool Present;
  };
  const TCase cases[] = {{256, true, false}, {256, false, false}, {300, false, false}, {300, true, true},
                         {0, true, true},     {512, true, true}};
  for (const TCase& c : cases) {
    TBuild b = PspDefaults();
    b.Choices.Volume = c.Volume;
    b.Choices.AdjustVolume = c.Checked;
    const std::string vol = " -vol " + std::to_string(c.Volume);
    EXPECT_EQ(b.Text().find(vol) != std::string::npos, c.Present) << c.Volume << " " << c.Checked;
    EXPECT_EQ(b.Text().find("-vol") != std::string::npos, c.Present);
  }
}

TEST(OptionBuilder, ThreadsOnlyForX264OnSeveralProcessors) {
  struct TCase {
    const char* Codec;
    int Processors;
    const char* Expected;  // nullptr: absent
  };
  const TCase cases[] = {{"x264", 1, nullptr}, {"x264", 2, " -threads 2"}, {"x264", 8, " -threads 8"},
                         {"mpeg4", 4, nullptr}, {"xvid", 4, nullptr}};
  for (const TCase& c : cases) {
    TBuild b = PspDefaults();
    b.Vars.ExtraOptions.clear();
    b.Choices.VideoCodec = c.Codec;
    b.Processors = c.Processors;
    const std::string text = b.Text();
    if (c.Expected)
      EXPECT_NE(text.find(c.Expected), std::string::npos) << text;
    else
      EXPECT_EQ(text.find("-threads"), std::string::npos) << c.Codec << " " << c.Processors << ": " << text;
  }
}

TEST(OptionBuilder, AudioProfilesGetNoVideoOption) {
  TBuild b = AudioDefaults();
  b.Choices.KeepAspect = true;
  b.Choices.AspectVisible = true;  // even with a stray aspect choice
  b.Choices.AspectItem = "16:9";
  const std::string text = b.Text();
  for (const char* piece : {"-c:v", "-r ", "-b:v", "-vf", "-aspect", "-level", "-threads"})
    EXPECT_EQ(text.find(piece), std::string::npos) << piece << " in " << text;
  EXPECT_EQ(b.Vars.Extension, ".mp3");
}

// The catalogue says "Yes" and "No".
TEST(OptionBuilder, DisableValuesSayYesInAnyCase) {
  const std::pair<const char*, bool> values[] = {{"Yes", true}, {"yes", true}, {"YES", true},
                                                 {"No", false}, {"", false},   {"Yesno", false}};
  for (const auto& [value, disabled] : values) {
    TBuild b = Ps3Defaults();
    b.Vars.DisableAudio = b.Vars.DisableVideo = value;
    const std::string text = b.Text();
    EXPECT_EQ(text.find(" -vn ") != std::string::npos, disabled) << value << ": " << text;
    EXPECT_EQ(text.find(" -an ") != std::string::npos, disabled) << value << ": " << text;
  }
  TBuild b = Ps3Defaults();
  b.Vars.DisableAudio = b.Vars.DisableVideo = "Yes";
  const std::string text = b.Text();
  EXPECT_EQ(text.substr(0, 16), " -f mp4 -vn -c:v");
  EXPECT_NE(text.find("-level 41 -an -astrict"), std::string::npos) << text;
}

// A container that takes video (ASF) would otherwise get the source's
// picture beside the sound.
TEST(OptionBuilder, AudioProfilesDropThePictureWhateverTheirValueSays) {
  for (const char* value : {"Yes", "No", ""}) {
    TBuild b = AudioDefaults();
    b.Vars.OutputFormat = "asf";
    b.Vars.DisableVideo = value;
    EXPECT_EQ(b.Text().substr(0, 12), " -f asf -vn ") << value;
  }
}

TEST(OptionBuilder, ContainerRulesTargetsAndVideoCodecs) {
  struct TCase {
    const char* What;
    std::function<void(TBuild&)> Change;
    const char* Piece;
  };
  const TCase cases[] = {
      {"3gp: one channel at 8000 Hz",
       [](TBuild& b) {
         b.Vars.OutputFormat = "3gp";
         b.Choices.AudioCodec = "amr nb";
       },
       " -c:a libopencore_amrnb -ac 1 -ar 8000 "},
      {"3g2 with aac keeps the channels",
       [](TBuild& b) { b.Vars.OutputFormat = "3g2"; }, " -c:a aac -ac 2 -ar 8000 "},
      {"vcd for PAL",
       [](TBuild& b) {
         b.Vars.OutputFormat = "vcd";
         b.Choices.NormVisible = true;
         b.Choices.NormIndex = 0;
       },
       " -target pal-vcd -f vcd "},
      {"dvd for NTSC",
       [](TBuild& b) {
         b.Vars.OutputFormat = "dvd";
         b.Choices.NormVisible = true;
         b.Choices.NormIndex = 1;
       },
       " -target ntsc-dvd -f dvd "},
      {"svcd without a norm", [](TBuild& b) { b.Vars.OutputFormat = "svcd"; }, " -target svcd -f svcd "},
      {"divx: the MPEG-4 flavour with its tag",
       [](TBuild& b) {
         b.Choices.VideoCodec = "DivX";
         b.Vars.VideoTag = "dx50";
       },
       " -vstrict unofficial -tag:v DX50 -f psp -c:v mpeg4 -r 25/1 "},
      {"xvid", [](TBuild& b) { b.Choices.VideoCodec = "xvid"; }, " -c:v libxvid -r 25/1 -b:v 768k -astrict"},
      {"a typed frame rate stays", [](TBuild& b) { b.Choices.FrameRate = "29.970"; }, " -r 29.970 "},
      {"a disabled frame rate gives none",
       [](TBuild& b) { b.Choices.FrameRateEnabled = false; }, " -c:v libx264 -b:v 768k "},
      {"Auto on a source without a picture gives none",
       [](TBuild& b) { b.Source = {-1, -1, 0, 0, false}; }, " -c:v libx264 -b:v 768k "},
  };
  for (const TCase& c : cases) {
    TBuild b = PspDefaults();
    c.Change(b);
    const std::string text = b.Text();
    EXPECT_NE(text.find(c.Piece), std::string::npos) << c.What << ": " << text;
  }

  TBuild flv = PspDefaults();
  flv.Vars.OutputFormat = "flv";
  flv.Vars.ExtensionMask = "*.flv";
  flv.Run();
  EXPECT_EQ(flv.Vars.Extension, ".f4v");
}

TEST(OptionBuilder, PresetFileOnlyWhenItExists) {
  zvtest::TScratchDir dir("preset");
  const std::string preset = dir / "my preset.ffpreset";
  std::ofstream(preset) << "coder=1\n";
  TBuild b = PspDefaults();
  b.Vars.PresetFile = preset;
  EXPECT_NE(b.Text().find(" -level 21 -fpre \"" + preset + "\" -astrict"), std::string::npos) << b.Text();
  b.Vars.PresetFile = dir / "missing.ffpreset";
  EXPECT_EQ(b.Text().find("-fpre"), std::string::npos);
}

TEST(OptionBuilder, JoinOnlyForNewDvdJobs) {
  TBuild b = PspDefaults();
  b.Choices.FromDVD = true;
  EXPECT_TRUE(b.Run().Output.Join);
  b.Choices.EditMode = true;
  EXPECT_FALSE(b.Run().Output.Join);
}

TEST(OptionText, NumbersOutOfTexts) {
  struct TCase {
    const char* Text;
    int32_t Value;
  };
  const TCase cases[] = {{"480", 480},       {" 2 Stereo", 2},  {"29.976", 29},     {"", 0},
                         {"Auto", 0},        {"-1", -1},        {"1.2.3", 1},       {"16 kbps", 16},
                         {"480x272", 480272}, {"99999999999", INT32_MAX}};
  for (const TCase& c : cases) EXPECT_EQ(IntValue(c.Text), c.Value) << c.Text;
}

TEST(OptionText, RoundingGoesHalfToEven) {
  struct TCase {
    double Value;
    int64_t Rounded;
  };
  const TCase cases[] = {{0.5, 0},  {1.5, 2},   {2.5, 2},   {-0.5, 0},     {-1.5, -2},
                         {2.4, 2},  {2.6, 3},   {-2.6, -3}, {362.67, 363}, {480 / (1.7647 / 1.3333), 363}};
  for (const TCase& c : cases) EXPECT_EQ(RoundHalfEven(c.Value), c.Rounded) << c.Value;
}

TEST(OptionText, BuilderHelpers) {
  EXPECT_DOUBLE_EQ(AspectValue("16:9"), 16.0 / 9);
  EXPECT_DOUBLE_EQ(AspectValue(" 4 : 3 "), 4.0 / 3);
  EXPECT_TRUE(std::isinf(AspectValue("4:0")));
  EXPECT_EQ(InnerScale("480x272", 116, 0), "364:272");
  EXPECT_EQ(InnerScale("640x480", 0, 120), "640:360");

  TTmpVars vars;
  vars.SourceWidth = 640;
  vars.SourceHeight = 480;
  EXPECT_EQ(PadFilter(0, 0, 58, 58, "480x272", vars), "pad=480:272:58:0:black");
  EXPECT_EQ(PadFilter(60, 60, 0, 0, "ORIGINAL", vars), "pad=640:480:0:60:black");
  EXPECT_EQ(PadFilter(10, 10, 0, 0, "720x480 (DVD)", vars), "pad=720:480:0:10:black");
  EXPECT_EQ(PadFilter(0, 0, 0, 0, "480x272", vars), "");

  EXPECT_EQ(FixedText(480.0 / 272, 3), "1.765");
  EXPECT_EQ(FixedText(640.0 / 480, 3), "1.333");
  EXPECT_EQ(CutAtInnerBlank(" 2 Stereo"), " 2 Stereo");
  EXPECT_EQ(CutAtInnerBlank("2 Stereo"), "2");

  std::string chain;
  AddVideoFilter(chain, "");
  AddVideoFilter(chain, "setdar=16:9");
  AddVideoFilter(chain, "");
  AddVideoFilter(chain, "scale=1:1");
  EXPECT_EQ(chain, "setdar=16:9,scale=1:1");
}
