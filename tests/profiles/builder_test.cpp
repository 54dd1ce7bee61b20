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

#include "profiles/OptionBuilder.h"
#include "profiles/OptionText.h"
#include "tests/support/TestSupport.h"

using namespace zv;
using namespace zv::profiles;

namespace {

// The blanks at both ends matter: the builder copies extra options as they stand and adds its own
// separators, which is where the double blanks in the expected texts come from.
constexpr const char* PspExtra = " -mbd 2 -coder 1 -cmp 2 -subcmp 2 ";
constexpr const char* Ps3Extra = "-level 41 -threads 0";

// One build: the dialog as it stands, the source, and the machine.
struct Build {
  DialogChoices choices;
  // Input and output at once: a run reads the profile's values from here and writes back the
  // extension, the frame size and the aspect ratios. Tests look at them after Run().
  ProfileValues vars;
  // A 640x480 picture at 25/1 frames per second. The last member says whether there is a video
  // stream; sources without one use -1 for both sizes and 0/0 for the rate.
  SourceFacts source{640, 480, 25, 1, true};
  std::string aacEncoder = "aac";
  int processors = 4;

  BuildResult Run() {
    // Built anew for each run, with callbacks that read the members at that time. A test can thus
    // change the encoder or processor count after making the Build, and no callback is left
    // pointing at a Build that was copied or returned.
    BuilderServices services{[this] { return aacEncoder; }, [this] { return processors; }};
    return BuildOutputOptions(choices, source, services, vars);
  }
  std::string Text() { return Run().output.options; }
};

// The dialog at the defaults of "To PSP", as the dialog leaves them.
Build PspDefaults() {
  Build b;
  b.choices.profileGroup = "psp_v";
  b.choices.quality = "4 - Normal";
  b.choices.videoCodec = "x264";
  b.choices.frameSize = "480x272";
  b.choices.frameRate = "Auto";
  b.choices.audioCodec = "aac";
  b.choices.audioChannels = "2 Stereo";
  b.choices.audioSampleRate = "44100";
  // Bit rates are in thousands and come out with a k, so 768 gives "-b:v 768k".
  b.choices.videoBitrate = 768;
  b.choices.audioBitrate = 128;
  // The extension kept for the output is taken from this mask: "*.mp4" gives ".mp4".
  b.vars.extensionMask = "*.mp4";
  b.vars.outputFormat = "psp";
  b.vars.level = "21";
  b.vars.extraOptions = PspExtra;
  b.vars.disableAudio = "No";
  b.vars.sourceWidth = 640;  // kept by the dialog when it opened the source
  b.vars.sourceHeight = 480;
  return b;
}

Build Ps3Defaults() {
  Build b = PspDefaults();
  b.choices.profileGroup = "ps3_v";
  // This choice adds -sameq to the options; the PSP choice "4 - Normal" adds nothing of the kind.
  b.choices.quality = "Same as source";
  b.choices.frameSize = "720x480";
  // A rate other than Auto is copied as text. Auto takes the source's rate instead, which gives
  // "-r 25/1".
  b.choices.frameRate = "29.976";
  b.choices.audioSampleRate = "48000";
  b.choices.videoBitrate = 2000;
  b.vars.outputFormat = "mp4";
  b.vars.level = "41";
  // This text brings its own -level and -threads. The builder still adds its own, so the expected
  // PS3 result holds both options twice.
  b.vars.extraOptions = Ps3Extra;
  b.vars.disableAudio = "No";
  return b;
}

Build AudioDefaults() {
  // Starts from an empty Build, not from the PSP one, so no extra options or kept source size come
  // along.
  Build b;
  b.choices.profileGroup = "audio_a";
  b.choices.quality = "Same as source";
  b.choices.videoCodec = b.choices.frameSize = b.choices.frameRate = "N/A";
  // The three video fields are disabled and show "N/A"; that text must not reach the options.
  b.choices.videoCodecEnabled = b.choices.frameSizeEnabled = b.choices.frameRateEnabled = false;
  b.choices.audioCodec = "mp3";
  b.choices.audioChannels = "2 Stereo";
  b.choices.audioSampleRate = "44100";
  b.choices.videoBitrate = 768;  // the track bar keeps a value; it must not show
  b.choices.audioBitrate = 128;
  b.vars.extensionMask = "*.mp3";
  b.vars.outputFormat = "mp3";
  b.vars.level = "31";
  b.vars.disableVideo = "Yes";
  return b;
}

Build Mp4Defaults() {
  Build b = PspDefaults();
  b.choices.profileGroup = "mp4_v";
  b.choices.quality = "Same as source";
  b.choices.videoCodec = "mpeg4";
  // Original stands for the source's own size, so the scale filter gets 640:480.
  b.choices.frameSize = "Original";
  // The aspect choice counts while its field is visible. Auto then gives the source's ratio, 640 /
  // 480 = 1.333.
  b.choices.aspectVisible = true;
  b.choices.aspectItem = "Auto";
  b.vars.outputFormat = "mp4";
  b.vars.level = "31";
  b.vars.extraOptions = "";
  b.vars.disableAudio = "No";
  return b;
}

}  // namespace

TEST(OptionBuilder, WorkedResultsCharacterForCharacter) {
  struct Case {
    const char* what;
    std::function<Build()> make;
    const char* expected;
  };
  // Whole texts are compared, including the leading blank, the order of the pieces and the double
  // blanks around the extra options. A change in spacing alone fails here.
  const Case cases[] = {
      {"PSP defaults, codec library with libfaac",
       [] {
         // With libfaac the text has no "-astrict experimental"; the encoder named aac in the next
         // case needs it in front of -c:a.
         Build b = PspDefaults();
         b.aacEncoder = "libfaac";
         return b;
       },
       " -f psp -c:v libx264 -r 25/1 -b:v 768k -level 21 -c:a libfaac -ac 2 -ar 44100 -b:a 128k "
       " -mbd 2 -coder 1 -cmp 2 -subcmp 2  -threads 4 -vf \"scale=480:272\""},
      {"PSP defaults, this build's codec library", PspDefaults,
       " -f psp -c:v libx264 -r 25/1 -b:v 768k -level 21 -astrict experimental -c:a aac -ac 2 -ar 44100 -b:a 128k "
       " -mbd 2 -coder 1 -cmp 2 -subcmp 2  -threads 4 -vf \"scale=480:272\""},
      {"PSP defaults, keep aspect",
       [] {
         Build b = PspDefaults();
         b.aacEncoder = "libfaac";
         // The 4:3 picture at height 272 would be about 362.67 wide. Bars of 58 on each side leave
         // 480 - 116 = 364 for the picture, and 364 + 116 fills the frame exactly.
         b.choices.keepAspect = true;
         return b;
       },
       " -f psp -c:v libx264 -r 25/1 -b:v 768k -level 21 -c:a libfaac -ac 2 -ar 44100 -b:a 128k "
       " -mbd 2 -coder 1 -cmp 2 -subcmp 2  -threads 4 -vf \"scale=364:272,pad=480:272:58:0:black\""},
      {"Audio defaults", AudioDefaults, " -f mp3 -vn -c:a libmp3lame -ac 2 -ar 44100 -b:a 128k -sameq"},
      {"PS3 defaults, libfaac",
       [] {
         Build b = Ps3Defaults();
         b.aacEncoder = "libfaac";
         return b;
       },
       " -f mp4 -c:v libx264 -r 29.976 -b:v 2000k -level 41 -c:a libfaac -ac 2 -ar 48000 -b:a 128k -level 41 "
       "-threads 0 -sameq -threads 4 -vf \"scale=720:480\""},
      {"MP4 Original at Auto aspect", Mp4Defaults,
       " -f mp4 -c:v mpeg4 -aspect 1.333 -r 25/1 -b:v 768k -astrict experimental -c:a aac -ac 2 -ar 44100 "
       "-b:a 128k -sameq -vf \"setdar=1.333,scale=640:480\""},
      {"MP4 Original at 16:9",
       [] {
         Build b = Mp4Defaults();
         b.choices.aspectItem = "16:9";
         return b;
       },
       " -f mp4 -c:v mpeg4 -aspect 16:9 -r 25/1 -b:v 768k -astrict experimental -c:a aac -ac 2 -ar 44100 "
       "-b:a 128k -sameq -vf \"setdar=16:9,scale=640:480\""},
      {"MP4 Original at 16:9, keep aspect: pillarbox",
       [] {
         Build b = Mp4Defaults();
         // The text after the ratio is dropped, so the options get 16:9. The frame's shape is now
         // 1.778 although it is stored as 640x480: a 4:3 picture takes 640 * 1.333 / 1.778 = 480
         // of the width, and the other 160 become two bars of 80.
         b.choices.aspectItem = "16:9 - Wide TV";
         b.choices.keepAspect = true;
         return b;
       },
       " -f mp4 -c:v mpeg4 -aspect 16:9 -r 25/1 -b:v 768k -astrict experimental -c:a aac -ac 2 -ar 44100 "
       "-b:a 128k -sameq -vf \"setdar=16:9,scale=480:480,pad=640:480:80:0:black\""},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh Build, because a run writes into vars and would otherwise carry
    // values over to the next case.
    Build b = c.make();
    EXPECT_EQ(b.Text(), c.expected) << c.what;
  }
}

TEST(OptionBuilder, KeptValuesOfTheWorkedExample) {
  Build b = PspDefaults();
  // The run must come before the checks on b.vars, since it is what fills them in.
  BuildResult result = b.Run();
  EXPECT_EQ(b.vars.extension, ".mp4");
  EXPECT_EQ(b.vars.width, 480);
  EXPECT_EQ(b.vars.height, 272);
  EXPECT_NEAR(b.vars.sourceAspect, 1.3333, 1e-4);
  // 480 / 272, the shape of the chosen frame, against 640 / 480 for the source.
  EXPECT_NEAR(b.vars.targetAspect, 1.7647, 1e-4);
  EXPECT_EQ(result.filterChain, "scale=480:272");
  EXPECT_TRUE(result.output.fileName.empty());
  EXPECT_TRUE(result.output.presets.empty());
  EXPECT_EQ(result.output.videoHookBitsPixel, 24);
  EXPECT_FALSE(result.output.join);

  // FitKeepingAspect takes both ratios from vars: the source's is set here, the target's was left
  // by the run above.
  b.vars.sourceAspect = 640.0 / 480;
  KeepAspect keep = FitKeepingAspect(b.vars, "480x272");
  EXPECT_TRUE(keep.active);
  EXPECT_EQ(keep.left, 58);
  EXPECT_EQ(keep.right, 58);
  EXPECT_EQ(keep.top, 0);
  EXPECT_EQ(keep.bottom, 0);
  // The pad filter takes the full frame, then the left and top offsets of the picture in it. The
  // right and bottom bars are what remains.
  EXPECT_EQ(keep.filter, "pad=480:272:58:0:black");
}

// Letterbox, pillarbox, and the sources that must not be padded.
TEST(OptionBuilder, KeepAspectPadsOnlyUnequalUsableRatios) {
  struct Case {
    const char* what;
    std::function<void(Build&)> change;
    const char* chain;
  };
  const Case cases[] = {
      {"wide source in a 4:3 frame: bars top and bottom",
       [](Build& b) {
         // At width 640 a 16:9 picture is 360 high. The missing 120 lines are split into 60 above
         // and 60 below. The new size is used although vars still holds 640x480, as this is not an
         // edit.
         b.source = {1280, 720, 25, 1, true};
         b.choices.frameSize = "640x480";
       },
       "scale=640:360,pad=640:480:0:60:black"},
      {"equal ratios: no pad",
       [](Build& b) {
         b.source = {480, 272, 25, 1, true};
       },
       "scale=480:272"},
      {"no video stream at Original: -1x-1, no pad",
       [](Build& b) {
         // Original passes the -1 sizes on to the scale filter as they are.
         b.source = {-1, -1, 0, 0, false};
         b.choices.frameSize = "Original";
       },
       "scale=-1:-1"},
      {"no video stream, a fixed size: no pad without a picture to pad",
       [](Build& b) {
         // Dividing -1 by -1 would give a plausible ratio of 1, so the ratio alone does not reveal
         // that there is no picture to pad.
         b.source = {-1, -1, 0, 0, false};
       },
       "scale=480:272"},
      {"edit of a job whose source height is 0: no pad",
       [](Build& b) {
         // When a job is edited, the size kept in vars counts. The source facts still say 640x480
         // and would lead to bars, so a chain without pad shows that the kept height of 0 was
         // used.
         b.choices.editMode = true;
         b.vars.sourceWidth = 640;
         b.vars.sourceHeight = 0;
       },
       "scale=480:272"},
      {"a zero target height: no pad", [](Build& b) { b.choices.frameSize = "480x0"; }, "scale=480:0"},
  };
  for (const Case& c : cases) {
    Build b = PspDefaults();
    // Set before the case's change, so each case runs with padding asked for and the missing pad
    // is the builder's own decision.
    b.choices.keepAspect = true;
    c.change(b);
    EXPECT_EQ(b.Run().filterChain, c.chain) << c.what;
  }
}

TEST(OptionBuilder, ChannelLimitKeepsMoreThanTwoOnlyForCodecsThatTakeThem) {
  struct Case {
    const char* codec;
    const char* channels;
    const char* expected;
  };
  // The count is the number at the start of the text, so "6 Surround 5.1" means 6. For mp2, mp3
  // and wmav2 two is an upper limit, not a fixed value: 4 and 6 become 2, but "1 Mono" stays 1.
  const Case cases[] = {
      {"mp2", "6", "-ac 2"},       {"mp2", "6 Surround 5.1", "-ac 2"},
      {"mp3", "6", "-ac 2"},       {"wmav2", "4 Dolby", "-ac 2"},
      {"aac", "6", "-ac 6"},       {"libfaac", "6", "-ac 6"},
      {"ac3", "6", "-ac 6"},       {"pcm", "6", "-ac 6"},
      {"pcm_s24le", "6", "-ac 6"}, {"mp2", "1 Mono", "-ac 1"},
  };
  for (const Case& c : cases) {
    Build b = PspDefaults();
    b.choices.audioCodec = c.codec;
    b.choices.audioChannels = c.channels;
    // The blank after the number keeps "-ac 1" from also matching a longer number such as 12.
    EXPECT_NE(b.Text().find(std::string(" ") + c.expected + " "), std::string::npos) << c.codec << " " << c.channels;
  }
}

TEST(OptionBuilder, AudioCodecNames) {
  struct Case {
    const char* dialog;
    const char* piece;  // empty: no -c:a at all
  };
  // Names from the dialog are matched in any case, as AAC and Copy show. A name without a special
  // encoder, such as wmav2, is passed on unchanged, and "none" leaves out the codec option
  // altogether.
  const Case cases[] = {{"AAC", " -astrict experimental -c:a aac "},
                        {"mp3", " -c:a libmp3lame "},
                        {"pcm", " -c:a pcm_s16le "},
                        {"AMR NB", " -c:a libopencore_amrnb "},
                        {"vorbis", " -c:a libvorbis "},
                        {"mmf", " -c:a adpcm_yamaha "},
                        {"Copy", " -c:a copy "},
                        {"wmav2", " -c:a wmav2 "},
                        {"none", ""}};
  for (const Case& c : cases) {
    Build b = PspDefaults();
    b.choices.audioCodec = c.dialog;
    const std::string text = b.Text();
    if (*c.piece)
      EXPECT_NE(text.find(c.piece), std::string::npos) << c.dialog << ": " << text;
    else
      EXPECT_EQ(text.find("-c:a"), std::string::npos) << text;
    // Only the built-in aac encoder needs the experimental flag, so it must not leak into the
    // other codecs.
    if (std::string(c.dialog) != "AAC") {
      EXPECT_EQ(text.find("-astrict"), std::string::npos) << c.dialog;
    }
  }
}

TEST(OptionBuilder, VolumeOnlyWhenCheckedAndNotUnity) {
  struct Case {
    int volume;
    bool checked;
    bool present;
  };
  // 256 is unity and needs no option. 0 is a real setting and must be written, not taken for an
  // unset value. An unchecked box wins over whatever the volume says.
  const Case cases[] = {{256, true, false}, {256, false, false}, {300, false, false},
                        {300, true, true},  {0, true, true},     {512, true, true}};
  for (const Case& c : cases) {
    Build b = PspDefaults();
    b.choices.volume = c.volume;
    b.choices.adjustVolume = c.checked;
    const std::string vol = " -vol " + std::to_string(c.volume);
    EXPECT_EQ(b.Text().find(vol) != std::string::npos, c.present) << c.volume << " " << c.checked;
    // Looks for the option with no value attached, which also catches a -vol written with the
    // wrong number where none should appear.
    EXPECT_EQ(b.Text().find("-vol") != std::string::npos, c.present);
  }
}

TEST(OptionBuilder, ThreadsOnlyForX264OnSeveralProcessors) {
  struct Case {
    const char* codec;
    int processors;
    const char* expected;  // nullptr: absent
  };
  // A single processor gets no option; from two on, the count itself is written.
  const Case cases[] = {{"x264", 1, nullptr},
                        {"x264", 2, " -threads 2"},
                        {"x264", 8, " -threads 8"},
                        {"mpeg4", 4, nullptr},
                        {"xvid", 4, nullptr}};
  for (const Case& c : cases) {
    Build b = PspDefaults();
    // Leaves the builder as the sole possible source of a -threads option.
    b.vars.extraOptions.clear();
    b.choices.videoCodec = c.codec;
    b.processors = c.processors;
    const std::string text = b.Text();
    if (c.expected)
      EXPECT_NE(text.find(c.expected), std::string::npos) << text;
    else
      EXPECT_EQ(text.find("-threads"), std::string::npos) << c.codec << " " << c.processors << ": " << text;
  }
}

TEST(OptionBuilder, AudioProfilesGetNoVideoOption) {
  Build b = AudioDefaults();
  b.choices.keepAspect = true;
  // The audio profile has to win over these choices. The profile values also hold a level of 31,
  // and -level is among the pieces that must be missing.
  b.choices.aspectVisible = true;  // even with a stray aspect choice
  b.choices.aspectItem = "16:9";
  const std::string text = b.Text();
  for (const char* piece : {"-c:v", "-r ", "-b:v", "-vf", "-aspect", "-level", "-threads"})
    EXPECT_EQ(text.find(piece), std::string::npos) << piece << " in " << text;
  EXPECT_EQ(b.vars.extension, ".mp3");
}

// The catalogue says "Yes" and "No".
TEST(OptionBuilder, DisableValuesSayYesInAnyCase) {
  // The whole word counts, not its beginning: "Yesno" disables nothing, and neither does an empty
  // value.
  const std::pair<const char*, bool> values[] = {{"Yes", true}, {"yes", true}, {"YES", true},
                                                 {"No", false}, {"", false},   {"Yesno", false}};
  for (const auto& [value, disabled] : values) {
    Build b = Ps3Defaults();
    b.vars.disableAudio = b.vars.disableVideo = value;
    const std::string text = b.Text();
    EXPECT_EQ(text.find(" -vn ") != std::string::npos, disabled) << value << ": " << text;
    EXPECT_EQ(text.find(" -an ") != std::string::npos, disabled) << value << ": " << text;
  }
  Build b = Ps3Defaults();
  b.vars.disableAudio = b.vars.disableVideo = "Yes";
  const std::string text = b.Text();
  // -vn stands in front of the codec options and does not replace them: -c:v still follows, and
  // -an is likewise followed by the audio codec.
  EXPECT_EQ(text.substr(0, 16), " -f mp4 -vn -c:v");
  EXPECT_NE(text.find("-level 41 -an -astrict"), std::string::npos) << text;
}

// A container that takes video (ASF) would otherwise get the source's
// picture beside the sound.
TEST(OptionBuilder, AudioProfilesDropThePictureWhateverTheirValueSays) {
  // Even "No" or an empty value yields -vn here, unlike the PS3 profile above, where the value
  // decides.
  for (const char* value : {"Yes", "No", ""}) {
    Build b = AudioDefaults();
    b.vars.outputFormat = "asf";
    b.vars.disableVideo = value;
    // Twelve characters cover the format and the -vn right behind it, with the blanks around both.
    EXPECT_EQ(b.Text().substr(0, 12), " -f asf -vn ") << value;
  }
}

TEST(OptionBuilder, ContainerRulesTargetsAndVideoCodecs) {
  struct Case {
    const char* what;
    std::function<void(Build&)> change;
    const char* piece;
  };
  // Each case changes the PSP defaults, so what it does not set keeps its PSP value. 3gp with AMR
  // overrides both the stereo choice and 44100 Hz, whereas 3g2 with aac overrides just the rate.
  const Case cases[] = {
      {"3gp: one channel at 8000 Hz",
       [](Build& b) {
         b.vars.outputFormat = "3gp";
         b.choices.audioCodec = "amr nb";
       },
       " -c:a libopencore_amrnb -ac 1 -ar 8000 "},
      {"3g2 with aac keeps the channels", [](Build& b) { b.vars.outputFormat = "3g2"; }, " -c:a aac -ac 2 -ar 8000 "},
      {"vcd for PAL",
       [](Build& b) {
         b.vars.outputFormat = "vcd";
         b.choices.normVisible = true;
         // Index 0 is PAL and 1 is NTSC. Without a visible norm field the target has no prefix, as
         // the svcd case shows.
         b.choices.normIndex = 0;
       },
       " -target pal-vcd -f vcd "},
      {"dvd for NTSC",
       [](Build& b) {
         b.vars.outputFormat = "dvd";
         b.choices.normVisible = true;
         b.choices.normIndex = 1;
       },
       " -target ntsc-dvd -f dvd "},
      {"svcd without a norm", [](Build& b) { b.vars.outputFormat = "svcd"; }, " -target svcd -f svcd "},
      {"divx: the MPEG-4 flavour with its tag",
       [](Build& b) {
         b.choices.videoCodec = "DivX";
         // The tag is written in upper case, so dx50 becomes DX50, and the codec itself is plain
         // mpeg4.
         b.vars.videoTag = "dx50";
       },
       " -vstrict unofficial -tag:v DX50 -f psp -c:v mpeg4 -r 25/1 "},
      {"xvid", [](Build& b) { b.choices.videoCodec = "xvid"; }, " -c:v libxvid -r 25/1 -b:v 768k -astrict"},
      {"a typed frame rate stays", [](Build& b) { b.choices.frameRate = "29.970"; }, " -r 29.970 "},
      {"a disabled frame rate gives none", [](Build& b) { b.choices.frameRateEnabled = false; },
       " -c:v libx264 -b:v 768k "},
      {"Auto on a source without a picture gives none",
       [](Build& b) {
         // The rate is 0/0 here; Auto then leaves out -r instead of writing a rate of zero.
         b.source = {-1, -1, 0, 0, false};
       },
       " -c:v libx264 -b:v 768k "},
  };
  for (const Case& c : cases) {
    Build b = PspDefaults();
    c.change(b);
    const std::string text = b.Text();
    EXPECT_NE(text.find(c.piece), std::string::npos) << c.what << ": " << text;
  }

  Build flv = PspDefaults();
  flv.vars.outputFormat = "flv";
  flv.vars.extensionMask = "*.flv";
  // Run for what it leaves in vars; the option text is not needed.
  flv.Run();
  // The extension does not follow the mask here: "*.flv" ends as .f4v with the x264 and aac
  // choices of this build.
  EXPECT_EQ(flv.vars.extension, ".f4v");
}

TEST(OptionBuilder, PresetFileOnlyWhenItExists) {
  zvtest::ScratchDir dir("preset");
  // The blank in the name is there to show that the path is put in quotes.
  const std::string preset = dir / "my preset.ffpreset";
  // The stream is a temporary, closed at the end of this statement, so the file is complete on
  // disk before the options are built.
  std::ofstream(preset) << "coder=1\n";
  Build b = PspDefaults();
  b.vars.presetFile = preset;
  EXPECT_NE(b.Text().find(" -level 21 -fpre \"" + preset + "\" -astrict"), std::string::npos) << b.Text();
  // A preset that is not found is left out without an error, and the rest of the options are still
  // built.
  b.vars.presetFile = dir / "missing.ffpreset";
  EXPECT_EQ(b.Text().find("-fpre"), std::string::npos);
}

TEST(OptionBuilder, JoinOnlyForNewDvdJobs) {
  Build b = PspDefaults();
  b.choices.fromDVD = true;
  EXPECT_TRUE(b.Run().output.join);
  // The DVD choice stays set; editing alone turns the join off.
  b.choices.editMode = true;
  EXPECT_FALSE(b.Run().output.join);
}

TEST(OptionText, NumbersOutOfTexts) {
  struct Case {
    const char* text;
    int32_t value;
  };
  // Letters are skipped rather than ending the number, so "480x272" runs together as 480272; frame
  // sizes must be split before they are read this way. Decimals are cut (29.976 gives 29), a text
  // without digits gives 0, and a number too large stops at INT32_MAX.
  const Case cases[] = {{"480", 480},        {" 2 Stereo", 2},
                        {"29.976", 29},      {"", 0},
                        {"Auto", 0},         {"-1", -1},
                        {"1.2.3", 1},        {"16 kbps", 16},
                        {"480x272", 480272}, {"99999999999", INT32_MAX}};
  for (const Case& c : cases) EXPECT_EQ(IntValue(c.text), c.value) << c.text;
}

TEST(OptionText, RoundingGoesHalfToEven) {
  struct Case {
    double value;
    int64_t rounded;
  };
  // Exact halves go to the even neighbour: 0.5 gives 0, but 1.5 and 2.5 both give 2. Other values
  // go to the nearest whole number, such as 362.67 to 363.
  const Case cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2},   {-0.5, 0},     {-1.5, -2},
                        {2.4, 2}, {2.6, 3}, {-2.6, -3}, {362.67, 363}, {480 / (1.7647 / 1.3333), 363}};
  for (const Case& c : cases) EXPECT_EQ(RoundHalfEven(c.value), c.rounded) << c.value;
}

TEST(OptionText, BuilderHelpers) {
  EXPECT_DOUBLE_EQ(AspectValue("16:9"), 16.0 / 9);
  EXPECT_DOUBLE_EQ(AspectValue(" 4 : 3 "), 4.0 / 3);
  // A zero height gives infinity, not an error, so whoever compares ratios has to check that they
  // are usable.
  EXPECT_TRUE(std::isinf(AspectValue("4:0")));
  // The two numbers are the sums of the bars at the sides and of those above and below: 480 - 116
  // = 364.
  EXPECT_EQ(InnerScale("480x272", 116, 0), "364:272");
  EXPECT_EQ(InnerScale("640x480", 0, 120), "640:360");

  ProfileValues vars;
  vars.sourceWidth = 640;
  vars.sourceHeight = 480;
  // The bars are given as top, bottom, left, right, while the filter text wants the left offset
  // before the top one.
  EXPECT_EQ(PadFilter(0, 0, 58, 58, "480x272", vars), "pad=480:272:58:0:black");
  // ORIGINAL, in any case, takes the size from the source values set above.
  EXPECT_EQ(PadFilter(60, 60, 0, 0, "ORIGINAL", vars), "pad=640:480:0:60:black");
  // Text after the size, such as a remark in brackets, is ignored.
  EXPECT_EQ(PadFilter(10, 10, 0, 0, "720x480 (DVD)", vars), "pad=720:480:0:10:black");
  // Without bars the result is empty, which AddVideoFilter then skips.
  EXPECT_EQ(PadFilter(0, 0, 0, 0, "480x272", vars), "");

  EXPECT_EQ(FixedText(480.0 / 272, 3), "1.765");
  EXPECT_EQ(FixedText(640.0 / 480, 3), "1.333");
  // A blank at the very front stops the cut, so this text comes back whole; the next one is cut at
  // its first blank.
  EXPECT_EQ(CutAtInnerBlank(" 2 Stereo"), " 2 Stereo");
  EXPECT_EQ(CutAtInnerBlank("2 Stereo"), "2");

  std::string chain;
  // Empty filters leave no trace, neither a leading comma nor a doubled one, so callers can pass
  // on what PadFilter returns without checking it.
  AddVideoFilter(chain, "");
  AddVideoFilter(chain, "setdar=16:9");
  AddVideoFilter(chain, "");
  AddVideoFilter(chain, "scale=1:1");
  EXPECT_EQ(chain, "setdar=16:9,scale=1:1");
}
