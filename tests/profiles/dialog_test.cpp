// The Output Options logic driven as a user would through a recording view:
// the defaults a new add opens on, categories, profiles and qualities, the
// labels, the folder picker, and the option records the main window gets.
#include <filesystem>

#include "tests/profiles/DialogFixture.h"

using namespace zv;
using namespace zv::profiles;
using zvtest::DialogTest;
using zvtest::Fixture;
using C = OptionControl;

namespace {

// Checks the Output Options controller from outside: the tests open a dialog on a fixture file,
// change its lists, bars and check boxes, and compare the resulting option text with expected
// strings. List and category choices go in through the controller, while check boxes are set on
// the view and take effect at the next Confirm. Confirm plays the user's OK and returns the option
// text; the controller also writes mainInput, mainOutput and outputFolder, which the tests read
// back. Later steps in a test build on the state left by earlier ones, so their order matters.
constexpr const char* PspTitle = "Sony PSP MPEG-4 H264 Movie (*.mp4)";
// The extra options begin and end with a space of their own, so a double space stands on both
// sides of them. The text is compared whole, so the spacing counts.
constexpr const char* PspText =
    " -f psp -c:v libx264 -r 25/1 -b:v 768k -level 21 -astrict experimental -c:a aac -ac 2 -ar 44100 -b:a 128k "
    " -mbd 2 -coder 1 -cmp 2 -subcmp 2  -threads 4 -vf \"scale=480:272\"";

}  // namespace

// Shows that a new dialog has the quality's values applied and not just the profile's list
// defaults: the frame rate reads Auto and the sample rate 44100, where the list defaults are
// 29.970 and 48000.
TEST_F(DialogTest, NewAddOpensOnThePspProfileAtItsDefaults) {
  OutputOptionsController& d = Shown();
  EXPECT_EQ(view.Height(), CompactHeight);
  EXPECT_TRUE(view.Control(C::CategoryPsp).pressed);
  const std::pair<C, const char*> texts[] = {
      {C::Profile, PspTitle}, {C::Quality, "4 - Normal"}, {C::VideoCodec, "x264"},  {C::FrameSize, "480x272"},
      {C::FrameRate, "Auto"}, {C::AudioCodec, "aac"},     {C::SampleRate, "44100"}, {C::Channels, "2 Stereo"}};
  // Compares the controller's own state and what the view was told, so that a value set in one but
  // not passed to the other shows up.
  for (const auto& [list, text] : texts) {
    EXPECT_EQ(d.Text(list), text) << ControlName(list);
    EXPECT_EQ(view.List(list).text, text) << ControlName(list) << " as the view shows it";
  }
  EXPECT_EQ(d.Position(C::VideoBitrate), 768);
  EXPECT_EQ(d.Position(C::AudioBitrate), 128);
  EXPECT_EQ(view.Control(C::VideoBitrateLabel).label, "768 kbps");
  EXPECT_EQ(view.Control(C::AudioBitrateLabel).label, "128 kbps");
  EXPECT_EQ(view.Control(C::VolumeLabel).label, "Volume: 0 - Normal");
  EXPECT_FALSE(view.Control(C::Volume).enabled);
  EXPECT_EQ(d.vars.level, "21");
  EXPECT_EQ(d.vars.outputFormat, "psp");
  EXPECT_EQ(d.vars.extraOptions, " -mbd 2 -coder 1 -cmp 2 -subcmp 2 ");
  EXPECT_EQ(d.vars.disableAudio, "No");
  EXPECT_EQ(d.vars.extensionMask, "*.mp4");
  EXPECT_EQ(d.vars.profileGroup, "psp_v");
  // The size comes from the loaded file, not from the profile. The keep-aspect numbers below
  // follow from its 4:3 shape.
  EXPECT_EQ(d.vars.sourceWidth, 640);
  EXPECT_EQ(d.vars.sourceHeight, 480);
  EXPECT_FALSE(view.Control(C::AspectRatio).visible);
  EXPECT_FALSE(view.Control(C::Norm).visible);

  // The Auto frame rate is written as the source's rate, 25/1, and the 480x272 frame size turns
  // into the scale filter.
  EXPECT_EQ(Confirm(), PspText);
  EXPECT_EQ(mainInput.fileName, Fixture("av_640x480_25.mp4"));
  EXPECT_EQ(mainInput.options, "");
  // The test set no folder, so the source file's folder is taken, with a slash at its end.
  EXPECT_EQ(outputFolder, std::string(ZV_FIXTURE_DIR) + "/");
  EXPECT_EQ(folderButtonEnables, 1);
  EXPECT_EQ(d.vars.extension, ".mp4");
  EXPECT_EQ(d.vars.width, 480);
  EXPECT_EQ(d.vars.height, 272);
  EXPECT_EQ(d.FilterChain(), "scale=480:272");

  view.SetChecked(C::KeepAspect, true);
  // Only the filter part is compared, cut at the place where PspText has it; this relies on the
  // options before it keeping their length. A 4:3 picture 272 high is about 362.7 wide, which
  // comes out as 364, and (480 - 364) / 2 = 58 is the left bar.
  EXPECT_EQ(Confirm().substr(std::string(PspText).find(" -vf")), " -vf \"scale=364:272,pad=480:272:58:0:black\"");
}

// Walks from video to audio and back in one dialog, so it also shows that one category leaves
// nothing behind in the next.
TEST_F(DialogTest, CategoriesGiveTheWorkedResults) {
  Shown();
  dialog->ButtonChoice(3);
  // The two spaces before the parenthesis belong to the title. Titles are matched as exact text,
  // and the PAL title further down has one space.
  EXPECT_EQ(dialog->Text(C::Profile), "Sony PS3 NTSC H264 Movie  (*.mp4)");
  EXPECT_EQ(dialog->Text(C::Quality), "Same as source");
  EXPECT_EQ(dialog->Position(C::VideoBitrate), 2000);
  EXPECT_EQ(dialog->Text(C::FrameRate), "29.976");
  EXPECT_EQ(dialog->Text(C::SampleRate), "48000");
  EXPECT_EQ(dialog->Text(C::Channels), "2 Stereo");
  EXPECT_EQ(dialog->vars.disableAudio, "No");  // the default value; the list starts with "Yes"
  // The repeated -level and -threads are part of the expected text, as is their order. The quality
  // "Same as source" shows up as -sameq.
  EXPECT_EQ(Confirm(),
            " -f mp4 -c:v libx264 -r 29.976 -b:v 2000k -level 41 -astrict experimental -c:a aac -ac 2 -ar 48000 "
            "-b:a 128k -level 41 -threads 0 -sameq -threads 4 -vf \"scale=720:480\"");

  dialog->ButtonChoice(5);
  EXPECT_EQ(dialog->Text(C::Profile), "MP3 Audio (*.mp3)");
  EXPECT_EQ(dialog->Text(C::Quality), "Same as source");
  for (C box : {C::FrameRate, C::VideoCodec, C::FrameSize}) {
    EXPECT_FALSE(dialog->Enabled(box)) << ControlName(box);
    EXPECT_FALSE(view.Control(box).enabled) << ControlName(box);
    // A switched-off box shows "N/A" in the view, and its option is left out of the text built
    // below.
    EXPECT_EQ(view.List(box).text, "N/A") << ControlName(box);
  }
  EXPECT_EQ(dialog->vars.disableVideo, "Yes");
  EXPECT_EQ(dialog->vars.outputFormat, "mp3");
  EXPECT_EQ(Confirm(), " -f mp3 -vn -c:a libmp3lame -ac 2 -ar 44100 -b:a 128k -sameq");
  EXPECT_EQ(dialog->vars.extension, ".mp3");

  // An audio profile's qualities lie under its audio element: nothing moves.
  dialog->ListTextChanged(C::Quality, "3 - High");
  EXPECT_EQ(dialog->Position(C::AudioBitrate), 128);
  EXPECT_EQ(dialog->Text(C::SampleRate), "44100");

  // Back to a video category: the video boxes come back.
  dialog->ButtonChoice(0);
  EXPECT_TRUE(dialog->Enabled(C::VideoCodec));
  // The full PSP text again means that -vn, -sameq and the mp3 codec are gone.
  EXPECT_EQ(Confirm(), PspText);
}

TEST_F(DialogTest, ProfileFromTheListKeepsTheListDefaults) {
  Shown();
  // Re-choosing the PSP profile: its list defaults, not its quality's values.
  dialog->ListTextChanged(C::Profile, PspTitle);
  EXPECT_EQ(dialog->Text(C::Quality), "4 - Normal");
  EXPECT_EQ(dialog->Text(C::FrameRate), "29.970");
  EXPECT_EQ(dialog->Text(C::SampleRate), "48000");
  // Picking the quality applies it.
  dialog->ListTextChanged(C::Quality, "7 - Highest");
  EXPECT_EQ(dialog->Position(C::VideoBitrate), 1400);
  EXPECT_EQ(dialog->Text(C::FrameRate), "Auto");
  EXPECT_EQ(dialog->Text(C::SampleRate), "44100");
  EXPECT_EQ(dialog->Position(C::AudioBitrate), 128);

  dialog->ButtonChoice(3);
  // Choose moves the view's selection to the second entry; the controller learns of it through the
  // call that follows, as it would from a user's click.
  view.Choose(C::Profile, 1);
  dialog->ListTextChanged(C::Profile, view.List(C::Profile).text);
  EXPECT_EQ(dialog->vars.profileTitle, "Sony PS3 PAL H264 Movie (*.mp4)");
  EXPECT_EQ(dialog->Position(C::VideoBitrate), 2000);
  EXPECT_EQ(dialog->Text(C::FrameRate), "29.976");
  EXPECT_EQ(dialog->Text(C::SampleRate), "48000");
  EXPECT_EQ(dialog->Text(C::FrameSize), "720x576");
}

TEST_F(DialogTest, EveryProfileKeepsItsSoundAndOnlyAudioProfilesDropThePicture) {
  Shown();
  ProfileList profiles = dialog->CatalogueRoot().Profiles();
  int ps3 = 0;
  for (int i = 0; i < profiles.Count(); ++i) {
    const std::string group = profiles.Items(i).Groups(), title = profiles.Items(i).Desc();
    // Opens the profile by group and title within the same dialog, so leftovers from the profile
    // before would show in this one's text.
    dialog->OpenWithProfile(group, title);
    const std::string text = Confirm();
    EXPECT_EQ(text.find(" -an"), std::string::npos) << title << ": " << text;
    EXPECT_EQ(text.find(" -vn") != std::string::npos, group == "audio_a") << title << ": " << text;
    // Adds one for a match and zero otherwise. The count proves that the profiles this test is
    // really about took part in the loop.
    ps3 += group == "ps3_v";
  }
  EXPECT_EQ(ps3, 4);  // the profiles whose disable-audio list starts with "Yes"
}

// The catalogue's audio pane holds the groups that make sound only; a source
// without a picture fits those and no other.
TEST_F(DialogTest, OnlyAudioProfilesFitASourceWithoutPicture) {
  CatalogueGroups groups = Shown().CatalogueRoot().Groups();
  // Without this check an empty catalogue would skip the loop and the test would pass without
  // comparing a thing.
  ASSERT_GT(groups.Count(), 0);
  for (int i = 0; i < groups.Count(); ++i)
    EXPECT_EQ(ProfileNeedsPicture(groups.Items(i).Name()), groups.Items(i).Pane() != "audio") << groups.Items(i).Name();

  struct Case {
    const char* file;
    bool hasPicture;
  };
  for (const Case& c : {Case{"av_640x480_25.mp4", true}, Case{"audio.mp3", false}, Case{"still.png", true}}) {
    // The old dialog is dropped before its file is closed; Shown then opens the next file with a
    // new dialog.
    dialog.reset();
    decoder.CloseFile();
    Shown(c.file);
    for (const Category& category : Categories) {
      dialog->ButtonChoice(category.tag);
      const bool audio = std::string(category.group) == "audio_a";
      // The fit depends on the picture alone. The still image therefore fits the audio category
      // too, while the mp3 fits no other.
      EXPECT_EQ(dialog->ProfileFitsLoadedSource(), c.hasPicture || audio) << c.file << " " << category.caption;
    }
  }
}

// One add of several files: the choices of OK, each file's own facts.
TEST_F(DialogTest, RebuildingForAnotherFileKeepsTheChoicesAndTakesItsShape) {
  // The choices are taken as they stood at the last OK, while the size and the padding are worked
  // out anew for the file now in the decoder.
  Shown();
  view.SetChecked(C::KeepAspect, true);
  EXPECT_NE(Confirm().find(" -vf \"scale=364:272,pad=480:272:58:0:black\""), std::string::npos);
  dialog->TrackBarChanged(C::VideoBitrate, 300);  // after OK: no longer the add's choice
  view.SetChecked(C::KeepAspect, false);

  ASSERT_TRUE(decoder.LoadFile(Fixture("av_wide_2s.mkv")));
  dialog->RebuildForLoadedSource();
  EXPECT_EQ(mainInput.fileName, Fixture("av_wide_2s.mkv"));
  // Still 768, although the bar was moved to 300 after OK.
  EXPECT_NE(mainOutput.options.find(" -b:v 768k "), std::string::npos) << mainOutput.options;
  // The new source is 640x360: at a width of 480 it is 270 high, so (272 - 270) / 2 = 1 line goes
  // above it. The padding also shows that keep-aspect is still on, although the box was cleared
  // after OK.
  EXPECT_NE(mainOutput.options.find(" -vf \"scale=480:270,pad=480:272:0:1:black\""), std::string::npos)
      << mainOutput.options;
  EXPECT_EQ(dialog->vars.sourceWidth, 640);
  EXPECT_EQ(dialog->vars.sourceHeight, 360);

  ASSERT_TRUE(decoder.LoadFile(Fixture("audio.mp3")));
  dialog->RebuildForLoadedSource();  // nothing to pad without a picture
  // The closing quote is part of the search text, which proves that no pad filter follows the
  // scale.
  EXPECT_NE(mainOutput.options.find(" -vf \"scale=480:272\""), std::string::npos) << mainOutput.options;
  EXPECT_EQ(dialog->vars.sourceWidth, -1);
}

TEST_F(DialogTest, AspectGroupOnlyOnMp4AndNormNowhere) {
  Shown();
  for (const Category& category : Categories) {
    dialog->ButtonChoice(category.tag);
    const bool mp4 = std::string(category.group) == "mp4_v";
    EXPECT_EQ(view.Control(C::AspectRatio).visible, mp4) << category.caption;
    EXPECT_FALSE(view.Control(C::Norm).visible) << category.caption;
    if (mp4) {
      // The parentheses around the vector keep the preprocessor from taking its commas as
      // separators between macro arguments.
      EXPECT_EQ(view.List(C::AspectRatio).items, (std::vector<std::string>{"Auto", "4:3", "16:9"}));
      EXPECT_EQ(view.ItemIndex(C::AspectRatio), 0);
    }
  }
}

TEST_F(DialogTest, Mp4AspectChoicesAndTheChannelLimitReachTheText) {
  Shown();
  dialog->ButtonChoice(4);
  EXPECT_EQ(dialog->Text(C::FrameSize), "Original");
  std::string text = Confirm();
  // With the aspect left on Auto, the source's own ratio is written: 640 / 480 = 1.333.
  EXPECT_NE(text.find(" -c:v mpeg4 -aspect 1.333 -r 25/1 -b:v 768k "), std::string::npos) << text;
  // "Original" stands for the source's size, so the scale filter gets 640:480.
  EXPECT_NE(text.find(" -vf \"setdar=1.333,scale=640:480\""), std::string::npos) << text;

  view.Choose(C::AspectRatio, 2);
  view.SetChecked(C::KeepAspect, true);
  text = Confirm();
  EXPECT_NE(text.find(" -aspect 16:9 "), std::string::npos) << text;
  // Shown as 16:9, the 4:3 picture takes (4/3) / (16/9) = 0.75 of the width: 640 * 0.75 = 480,
  // with (640 - 480) / 2 = 80 as the left bar.
  EXPECT_NE(text.find(" -vf \"setdar=16:9,scale=480:480,pad=640:480:80:0:black\""), std::string::npos) << text;

  dialog->ListTextChanged(C::AudioCodec, "mp2");
  dialog->ListTextChanged(C::Channels, "6");  // typed
  // The limit of two channels for mp2 is applied to the text and leaves the typed 6 in the list;
  // with aac, two lines on, the 6 comes through without being typed again.
  EXPECT_NE(Confirm().find(" -c:a mp2 -ac 2 "), std::string::npos);
  dialog->ListTextChanged(C::AudioCodec, "aac");
  EXPECT_NE(Confirm().find(" -c:a aac -ac 6 "), std::string::npos);
}

// The steps share one dialog: the audio bitrate of 16 and the volume of 300 set on the way
// reappear in the option text checked later.
TEST_F(DialogTest, TrackBarsAndTheirLabels) {
  Shown();
  struct Case {
    int position;
    const char* label;
  };
  // The label shows the position less 256, so 300 reads +44 and 200 reads -56. The last case lies
  // past the end and is held at 512, which reads +256.
  const Case volumes[] = {{256, "Volume: 0 - Normal"}, {512, "Volume: +256"}, {0, "Volume: -256"},
                          {300, "Volume: +44"},        {200, "Volume: -56"},  {600, "Volume: +256"}};
  for (const Case& c : volumes) {
    dialog->TrackBarChanged(C::Volume, c.position);
    EXPECT_EQ(view.Control(C::VolumeLabel).label, c.label) << c.position;
  }
  dialog->TrackBarChanged(C::VideoBitrate, 9000);  // outside the range
  // Positions outside a bar's range are moved to its nearest end, here 5000 at the top and 16 at
  // the bottom.
  EXPECT_EQ(view.Control(C::VideoBitrateLabel).label, "5000 kbps");
  dialog->TrackBarChanged(C::AudioBitrate, 1);
  EXPECT_EQ(view.Control(C::AudioBitrateLabel).label, "16 kbps");

  dialog->TrackBarChanged(C::Volume, 300);
  EXPECT_EQ(Confirm().find("-vol"), std::string::npos);  // not checked
  view.SetChecked(C::AdjustVolume, true);
  // Setting the box on the view changes just the box. This call tells the controller, which then
  // enables or disables the bar.
  dialog->AdjustVolumeToggled();
  EXPECT_TRUE(view.Control(C::Volume).enabled);
  // The option carries the raw position 300, not the +44 of the label.
  EXPECT_NE(Confirm().find(" -b:a 16k -vol 300 "), std::string::npos);
  view.SetChecked(C::AdjustVolume, false);
  dialog->AdjustVolumeToggled();
  EXPECT_FALSE(view.Control(C::Volume).enabled);

  dialog->ToggleAdvanced(true);
  EXPECT_EQ(view.Height(), AdvancedHeight);
  dialog->ToggleAdvanced(false);
  EXPECT_EQ(view.Height(), CompactHeight);
  dialog->ToggleAdvanced(true);
  // Closing with the advanced part open puts back the compact height and releases the button, so
  // the next opening starts compact.
  dialog->Close();
  EXPECT_EQ(view.Height(), CompactHeight);
  EXPECT_FALSE(view.Control(C::Advanced).pressed);
}

TEST_F(DialogTest, EditingRestoresAProfileAndNeverJoins) {
  OutputOptionsController& d = Create("av_640x480_25.mp4");
  // Both flags must be set before Show, which would otherwise choose the default profile and
  // overwrite what the caller is about to restore.
  d.editMode = true;
  d.fromDVD = true;
  const int before = view.Count("SetItemIndex(profile");
  d.Show();  // an edit leaves the profile to the caller
  EXPECT_EQ(view.Count("SetItemIndex(profile"), before);
  EXPECT_TRUE(view.List(C::Profile).items.empty());

  // The caller's part of an edit: this chooses category, profile and quality, and the values
  // stored with the job are then laid over them. The other way round, the profile would replace
  // them.
  d.OpenWithProfile("pspolder_v", "Sony PSP MPEG-4 Movie (*.mp4)");
  EXPECT_TRUE(view.Control(C::CategoryOlderPsp).pressed);
  EXPECT_FALSE(view.Control(C::CategoryPsp).pressed);
  EXPECT_EQ(d.Position(C::VideoBitrate), 512);  // "4 - Normal" applied
  EXPECT_EQ(d.Text(C::FrameSize), "368x208");
  // The job's snapshot put back.
  d.SetText(C::FrameSize, "160x112");
  d.SetPosition(C::VideoBitrate, 300);
  // The loaded file is 640x480, yet the job's 320x240 must survive Confirm.
  d.vars.sourceWidth = 320;  // the job's kept source size wins in an edit
  d.vars.sourceHeight = 240;
  const std::string text = Confirm();
  EXPECT_NE(text.find(" -c:v mpeg4 -r 25/1 -b:v 300k -astrict"), std::string::npos) << text;  // no level
  EXPECT_FALSE(mainOutput.join);
  EXPECT_DOUBLE_EQ(d.vars.sourceAspect, 320.0 / 240);

  // fromDVD is still set, so the edit flag alone decides here whether the output is joined.
  d.editMode = false;
  Confirm();
  EXPECT_TRUE(mainOutput.join);
}

// A title the catalogue does not have clears the output format and the extra options and leaves
// the level from the profile before. The unchanged call count shows that the view hears nothing of
// it.
TEST_F(DialogTest, UnknownTitleOnlySetsTheMaskAndTitle) {
  Shown();
  const size_t calls = view.calls.size();
  dialog->SelectProfile("Some Movie (*.avi)");
  EXPECT_EQ(dialog->vars.extensionMask, "*.avi");
  EXPECT_EQ(dialog->vars.profileTitle, "Some Movie (*.avi)");
  EXPECT_EQ(dialog->vars.outputFormat, "");
  EXPECT_EQ(dialog->vars.extraOptions, "");
  EXPECT_EQ(dialog->vars.level, "21");  // untouched
  EXPECT_EQ(view.calls.size(), calls);
  dialog->SelectProfile("no parenthesis at all");
  // With no parenthesis to search for, the mask comes out as the first nine characters of this
  // title.
  EXPECT_EQ(dialog->vars.extensionMask, "no parent");
}

TEST_F(DialogTest, InputOptionsNameAForcedFormat) {
  // The input record is filled when the dialog is created, so neither Show nor Confirm is needed
  // here. The second argument is the forced format.
  Create("interlaced_2997.mpg", "mpeg");
  EXPECT_EQ(mainInput.fileName, Fixture("interlaced_2997.mpg"));
  EXPECT_EQ(mainInput.options, " -f mpeg");
}

TEST_F(DialogTest, AudioSourceHasNoSourceSize) {
  OutputOptionsController& d = Shown("audio.mp3");
  EXPECT_EQ(d.vars.sourceWidth, -1);
  EXPECT_EQ(d.vars.sourceHeight, -1);
  d.ButtonChoice(4);
  // This category opens on the frame size "Original", so the unknown size of -1 by -1 goes into
  // the scale filter as it is.
  EXPECT_NE(Confirm().find("scale=-1:-1"), std::string::npos);
}

// The expected texts above name aac as the encoder. Linked with a library that has libfaac, they
// would differ, and this test points to the cause.
TEST_F(DialogTest, ThisBuildsCodecLibraryHasNoLibfaac) { EXPECT_EQ(AudioEncoderName(), "aac"); }

TEST_F(DialogTest, OutputFolderIsKeptWhenItExists) {
  zvtest::ScratchDir dir("keep-folder");
  outputFolder = dir.Path().string();
  Shown();
  Confirm();
  // An existing folder is kept exactly as given, without a slash being added.
  EXPECT_EQ(outputFolder, dir.Path().string());
}

TEST_F(DialogTest, FolderPicker) {
  Shown();
  zvtest::ScratchDir dir("picker");
  struct Case {
    std::string path, answer;
    // Empty when the current path does not exist, so the picker is not sent to a missing folder.
    std::string offered;  // the path the picker starts on
    bool result;
    std::string after;
  };
  const std::string existing = dir.Path().string();
  const Case cases[] = {
      {existing, "/tmp", existing, true, "/tmp/"},
      {"/no/such/folder", "/tmp/", "", true, "/tmp/"},
      {existing, "", existing, false, existing},  // cancelled: unchanged
  };
  for (const Case& c : cases) {
    // SelectFolder changes the path it is given, so it works on a copy and the table row stays as
    // it was.
    std::string path = c.path;
    view.folderAnswer = c.answer;
    EXPECT_EQ(dialog->SelectFolder("Output folder", "", path), c.result) << c.path;
    // A chosen folder ends in exactly one slash: "/tmp" gains one and "/tmp/" stays as it is.
    EXPECT_EQ(path, c.after);
    EXPECT_EQ(view.calls.back(), "PickFolder(Output folder, , " + c.offered + ")");
  }
}

// The catalogue may switch controls off; the shipped one never does.
TEST_F(DialogTest, CatalogueSwitchesDisableControls) {
  // Profile A switches the frame rate off by readonly and the norm by enabled, and marks defaults
  // at index 2 and index 1. Profile B has no tvtype element at all, which hides the norm.
  const std::string catalogue = R"xml(<root><profiles>
    <profile desc="A (*.mkv)" groups="psp_v"><params><video>
      <framerate visible="1" readonly="1"><value>25</value></framerate>
      <aspect visible="1" readonly="0"><value>0</value><value>1</value><value default="1">2</value></aspect>
      <tvtype visible="1" enabled="0"><value>0</value><value default="1">1</value></tvtype>
    </video></params></profile>
    <profile desc="B (*.mkv)" groups="psp_v"><params><video>
      <framerate visible="1" enabled="1"><value>25</value></framerate>
    </video></params></profile>
  </profiles></root>)xml";
  ASSERT_TRUE(decoder.LoadFile(Fixture("av_640x480_25.mp4")));
  // A controller of its own over the fixture's view and decoder, because the last argument here
  // supplies the small catalogue above. The lambda refers to the local string, which must live as
  // long as the controller.
  OutputOptionsController d(view, decoder, {mainInput, mainOutput, outputFolder, nullptr},
                            [&] { return GetCatalogueRoot(ParseXMLDocument(catalogue, "test catalogue")); });
  d.FillFormats("psp_v");
  d.SelectProfile("A (*.mkv)");
  EXPECT_FALSE(view.Control(C::FrameRate).enabled);
  EXPECT_TRUE(view.Control(C::AspectRatio).enabled);
  EXPECT_EQ(view.ItemIndex(C::AspectRatio), 2);
  EXPECT_TRUE(view.Control(C::Norm).visible);
  EXPECT_FALSE(view.Control(C::Norm).enabled);
  EXPECT_EQ(view.ItemIndex(C::Norm), 1);
  // Going from A to B shows that a control switched off by one profile comes back with the next.
  d.SelectProfile("B (*.mkv)");
  EXPECT_TRUE(view.Control(C::FrameRate).enabled);
  EXPECT_FALSE(view.Control(C::Norm).visible);
}
