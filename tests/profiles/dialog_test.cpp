// The Output Options logic driven as a user would through a recording view:
// the defaults a new add opens on, categories, profiles and qualities, the
// labels, the folder picker, and the option records the main window gets.
#include <filesystem>

#include "DialogFixture.h"

using namespace zv;
using zvtest::DialogTest;
using zvtest::Fixture;
using C = TOptionControl;

namespace {

constexpr const char* PspTitle = "Sony PSP MPEG-4 H264 Movie (*.mp4)";
constexpr const char* PspText =
    " -f psp -c:v libx264 -r 25/1 -b:v 768k -level 21 -astrict experimental -c:a aac -ac 2 -ar 44100 -b:a 128k "
    " -mbd 2 -coder 1 -cmp 2 -subcmp 2  -threads 4 -vf \"scale=480:272\"";

}  // namespace

TEST_F(DialogTest, NewAddOpensOnThePspProfileAtItsDefaults) {
  TfrmOption& d = Shown();
  EXPECT_EQ(View.Height(), CompactHeight);
  EXPECT_TRUE(View.Control(C::bPSP).Pressed);
  const std::pair<C, const char*> texts[] = {
      {C::cmbFormats, PspTitle},        {C::cmbQuality, "4 - Normal"},    {C::cmbVideoCodec, "x264"},
      {C::cmbFrameSize, "480x272"},     {C::cmbFrameRate, "Auto"},        {C::cmbAudioCodec, "aac"},
      {C::cmbAudioSampleRate, "44100"}, {C::cmbAudioChannels, "2 Stereo"}};
  for (const auto& [list, text] : texts) {
    EXPECT_EQ(d.Text(list), text) << ControlName(list);
    EXPECT_EQ(View.List(list).Text, text) << ControlName(list) << " as the view shows it";
  }
  EXPECT_EQ(d.Position(C::trcBitRate), 768);
  EXPECT_EQ(d.Position(C::trcAudioBitrate), 128);
  EXPECT_EQ(View.Control(C::labVideBit).Label, "768 kbps");
  EXPECT_EQ(View.Control(C::labAudioBit).Label, "128 kbps");
  EXPECT_EQ(View.Control(C::labVolume).Label, "Volume: 0 - Normal");
  EXPECT_FALSE(View.Control(C::trcVolume).Enabled);
  EXPECT_EQ(d.Vars.Level, "21");
  EXPECT_EQ(d.Vars.OutputFormat, "psp");
  EXPECT_EQ(d.Vars.ExtraOptions, " -mbd 2 -coder 1 -cmp 2 -subcmp 2 ");
  EXPECT_EQ(d.Vars.DisableAudio, "No");
  EXPECT_EQ(d.Vars.ExtensionMask, "*.mp4");
  EXPECT_EQ(d.Vars.ProfileGroup, "psp_v");
  EXPECT_EQ(d.Vars.SourceWidth, 640);
  EXPECT_EQ(d.Vars.SourceHeight, 480);
  EXPECT_FALSE(View.Control(C::grpAspectRatio).Visible);
  EXPECT_FALSE(View.Control(C::grpNorm).Visible);

  EXPECT_EQ(Confirm(), PspText);
  EXPECT_EQ(MainInput.FileName, Fixture("av_640x480_25.mp4"));
  EXPECT_EQ(MainInput.Options, "");
  EXPECT_EQ(OutputFolder, std::string(ZV_FIXTURE_DIR) + "/");
  EXPECT_EQ(FolderButtonEnables, 1);
  EXPECT_EQ(d.Vars.Extension, ".mp4");
  EXPECT_EQ(d.Vars.Width, 480);
  EXPECT_EQ(d.Vars.Height, 272);
  EXPECT_EQ(d.FilterChain(), "scale=480:272");

  View.SetChecked(C::chkKeepAspect, true);
  EXPECT_EQ(Confirm().substr(std::string(PspText).find(" -vf")), " -vf \"scale=364:272,pad=480:272:58:0:black\"");
}

TEST_F(DialogTest, CategoriesGiveTheWorkedResults) {
  Shown();
  Dialog->ButtonChoice(3);
  EXPECT_EQ(Dialog->Text(C::cmbFormats), "Sony PS3 NTSC H264 Movie  (*.mp4)");
  EXPECT_EQ(Dialog->Text(C::cmbQuality), "Same as source");
  EXPECT_EQ(Dialog->Position(C::trcBitRate), 2000);
  EXPECT_EQ(Dialog->Text(C::cmbFrameRate), "29.976");
  EXPECT_EQ(Dialog->Text(C::cmbAudioSampleRate), "48000");
  EXPECT_EQ(Dialog->Text(C::cmbAudioChannels), "2 Stereo");
  EXPECT_EQ(Dialog->Vars.DisableAudio, "No");  // the default value; the list starts with "Yes"
  EXPECT_EQ(Confirm(),
            " -f mp4 -c:v libx264 -r 29.976 -b:v 2000k -level 41 -astrict experimental -c:a aac -ac 2 -ar 48000 "
            "-b:a 128k -level 41 -threads 0 -sameq -threads 4 -vf \"scale=720:480\"");

  Dialog->ButtonChoice(5);
  EXPECT_EQ(Dialog->Text(C::cmbFormats), "MP3 Audio (*.mp3)");
  EXPECT_EQ(Dialog->Text(C::cmbQuality), "Same as source");
  for (C box : {C::cmbFrameRate, C::cmbVideoCodec, C::cmbFrameSize}) {
    EXPECT_FALSE(Dialog->Enabled(box)) << ControlName(box);
    EXPECT_FALSE(View.Control(box).Enabled) << ControlName(box);
    EXPECT_EQ(View.List(box).Text, "N/A") << ControlName(box);
  }
  EXPECT_EQ(Dialog->Vars.DisableVideo, "Yes");
  EXPECT_EQ(Dialog->Vars.OutputFormat, "mp3");
  EXPECT_EQ(Confirm(), " -f mp3 -vn -c:a libmp3lame -ac 2 -ar 44100 -b:a 128k -sameq");
  EXPECT_EQ(Dialog->Vars.Extension, ".mp3");

  // An audio profile's qualities lie under its audio element: nothing moves.
  Dialog->ListTextChanged(C::cmbQuality, "3 - High");
  EXPECT_EQ(Dialog->Position(C::trcAudioBitrate), 128);
  EXPECT_EQ(Dialog->Text(C::cmbAudioSampleRate), "44100");

  // Back to a video category: the video boxes come back.
  Dialog->ButtonChoice(0);
  EXPECT_TRUE(Dialog->Enabled(C::cmbVideoCodec));
  EXPECT_EQ(Confirm(), PspText);
}

TEST_F(DialogTest, ProfileFromTheListKeepsTheListDefaults) {
  Shown();
  // Re-choosing the PSP profile: its list defaults, not its quality's values.
  Dialog->ListTextChanged(C::cmbFormats, PspTitle);
  EXPECT_EQ(Dialog->Text(C::cmbQuality), "4 - Normal");
  EXPECT_EQ(Dialog->Text(C::cmbFrameRate), "29.970");
  EXPECT_EQ(Dialog->Text(C::cmbAudioSampleRate), "48000");
  // Picking the quality applies it.
  Dialog->ListTextChanged(C::cmbQuality, "7 - Highest");
  EXPECT_EQ(Dialog->Position(C::trcBitRate), 1400);
  EXPECT_EQ(Dialog->Text(C::cmbFrameRate), "Auto");
  EXPECT_EQ(Dialog->Text(C::cmbAudioSampleRate), "44100");
  EXPECT_EQ(Dialog->Position(C::trcAudioBitrate), 128);

  Dialog->ButtonChoice(3);
  View.Choose(C::cmbFormats, 1);
  Dialog->ListTextChanged(C::cmbFormats, View.List(C::cmbFormats).Text);
  EXPECT_EQ(Dialog->Vars.ProfileTitle, "Sony PS3 PAL H264 Movie (*.mp4)");
  EXPECT_EQ(Dialog->Position(C::trcBitRate), 2000);
  EXPECT_EQ(Dialog->Text(C::cmbFrameRate), "29.976");
  EXPECT_EQ(Dialog->Text(C::cmbAudioSampleRate), "48000");
  EXPECT_EQ(Dialog->Text(C::cmbFrameSize), "720x576");
}

TEST_F(DialogTest, EveryProfileKeepsItsSoundAndOnlyAudioProfilesDropThePicture) {
  Shown();
  TXMLProfilesType profiles = Dialog->CatalogueRoot().Profiles();
  int ps3 = 0;
  for (int i = 0; i < profiles.Count(); ++i) {
    const std::string group = profiles.Items(i).Groups(), title = profiles.Items(i).Desc();
    Dialog->OpenWithProfile(group, title);
    const std::string text = Confirm();
    EXPECT_EQ(text.find(" -an"), std::string::npos) << title << ": " << text;
    EXPECT_EQ(text.find(" -vn") != std::string::npos, group == "audio_a") << title << ": " << text;
    ps3 += group == "ps3_v";
  }
  EXPECT_EQ(ps3, 4);  // the profiles whose disable-audio list starts with "Yes"
}

// The catalogue's audio pane holds the groups that make sound only; a source
// without a picture fits those and no other.
TEST_F(DialogTest, OnlyAudioProfilesFitASourceWithoutPicture) {
  TXMLGroupsType groups = Shown().CatalogueRoot().Groups();
  ASSERT_GT(groups.Count(), 0);
  for (int i = 0; i < groups.Count(); ++i)
    EXPECT_EQ(ProfileNeedsPicture(groups.Items(i).Name()), groups.Items(i).Pane() != "audio") << groups.Items(i).Name();

  struct TCase {
    const char* File;
    bool HasPicture;
  };
  for (const TCase& c : {TCase{"av_640x480_25.mp4", true}, TCase{"audio.mp3", false}, TCase{"still.png", true}}) {
    Dialog.reset();
    Decoder.CloseFile();
    Shown(c.File);
    for (const TCategory& category : Categories) {
      Dialog->ButtonChoice(category.Tag);
      const bool audio = std::string(category.Group) == "audio_a";
      EXPECT_EQ(Dialog->ProfileFitsLoadedSource(), c.HasPicture || audio) << c.File << " " << category.Caption;
    }
  }
}

// One add of several files: the choices of OK, each file's own facts.
TEST_F(DialogTest, RebuildingForAnotherFileKeepsTheChoicesAndTakesItsShape) {
  Shown();
  View.SetChecked(C::chkKeepAspect, true);
  EXPECT_NE(Confirm().find(" -vf \"scale=364:272,pad=480:272:58:0:black\""), std::string::npos);
  Dialog->TrackBarChanged(C::trcBitRate, 300);  // after OK: no longer the add's choice
  View.SetChecked(C::chkKeepAspect, false);

  ASSERT_TRUE(Decoder.LoadFile(Fixture("av_wide_2s.mkv")));
  Dialog->RebuildForLoadedSource();
  EXPECT_EQ(MainInput.FileName, Fixture("av_wide_2s.mkv"));
  EXPECT_NE(MainOutput.Options.find(" -b:v 768k "), std::string::npos) << MainOutput.Options;
  EXPECT_NE(MainOutput.Options.find(" -vf \"scale=480:270,pad=480:272:0:1:black\""), std::string::npos)
      << MainOutput.Options;
  EXPECT_EQ(Dialog->Vars.SourceWidth, 640);
  EXPECT_EQ(Dialog->Vars.SourceHeight, 360);

  ASSERT_TRUE(Decoder.LoadFile(Fixture("audio.mp3")));
  Dialog->RebuildForLoadedSource();  // nothing to pad without a picture
  EXPECT_NE(MainOutput.Options.find(" -vf \"scale=480:272\""), std::string::npos) << MainOutput.Options;
  EXPECT_EQ(Dialog->Vars.SourceWidth, -1);
}

TEST_F(DialogTest, AspectGroupOnlyOnMp4AndNormNowhere) {
  Shown();
  for (const TCategory& category : Categories) {
    Dialog->ButtonChoice(category.Tag);
    const bool mp4 = std::string(category.Group) == "mp4_v";
    EXPECT_EQ(View.Control(C::grpAspectRatio).Visible, mp4) << category.Caption;
    EXPECT_FALSE(View.Control(C::grpNorm).Visible) << category.Caption;
    if (mp4) {
      EXPECT_EQ(View.List(C::grpAspectRatio).Items, (std::vector<std::string>{"Auto", "4:3", "16:9"}));
      EXPECT_EQ(View.ItemIndex(C::grpAspectRatio), 0);
    }
  }
}

TEST_F(DialogTest, Mp4AspectChoicesAndTheChannelLimitReachTheText) {
  Shown();
  Dialog->ButtonChoice(4);
  EXPECT_EQ(Dialog->Text(C::cmbFrameSize), "Original");
  std::string text = Confirm();
  EXPECT_NE(text.find(" -c:v mpeg4 -aspect 1.333 -r 25/1 -b:v 768k "), std::string::npos) << text;
  EXPECT_NE(text.find(" -vf \"setdar=1.333,scale=640:480\""), std::string::npos) << text;

  View.Choose(C::grpAspectRatio, 2);
  View.SetChecked(C::chkKeepAspect, true);
  text = Confirm();
  EXPECT_NE(text.find(" -aspect 16:9 "), std::string::npos) << text;
  EXPECT_NE(text.find(" -vf \"setdar=16:9,scale=480:480,pad=640:480:80:0:black\""), std::string::npos) << text;

  Dialog->ListTextChanged(C::cmbAudioCodec, "mp2");
  Dialog->ListTextChanged(C::cmbAudioChannels, "6");  // typed
  EXPECT_NE(Confirm().find(" -c:a mp2 -ac 2 "), std::string::npos);
  Dialog->ListTextChanged(C::cmbAudioCodec, "aac");
  EXPECT_NE(Confirm().find(" -c:a aac -ac 6 "), std::string::npos);
}

TEST_F(DialogTest, TrackBarsAndTheirLabels) {
  Shown();
  struct TCase {
    int Position;
    const char* Label;
  };
  const TCase volumes[] = {{256, "Volume: 0 - Normal"}, {512, "Volume: +256"}, {0, "Volume: -256"},
                           {300, "Volume: +44"},        {200, "Volume: -56"},  {600, "Volume: +256"}};
  for (const TCase& c : volumes) {
    Dialog->TrackBarChanged(C::trcVolume, c.Position);
    EXPECT_EQ(View.Control(C::labVolume).Label, c.Label) << c.Position;
  }
  Dialog->TrackBarChanged(C::trcBitRate, 9000);  // outside the range
  EXPECT_EQ(View.Control(C::labVideBit).Label, "5000 kbps");
  Dialog->TrackBarChanged(C::trcAudioBitrate, 1);
  EXPECT_EQ(View.Control(C::labAudioBit).Label, "16 kbps");

  Dialog->TrackBarChanged(C::trcVolume, 300);
  EXPECT_EQ(Confirm().find("-vol"), std::string::npos);  // not checked
  View.SetChecked(C::chkAudioVolume, true);
  Dialog->chkAudioVolumeClick();
  EXPECT_TRUE(View.Control(C::trcVolume).Enabled);
  EXPECT_NE(Confirm().find(" -b:a 16k -vol 300 "), std::string::npos);
  View.SetChecked(C::chkAudioVolume, false);
  Dialog->chkAudioVolumeClick();
  EXPECT_FALSE(View.Control(C::trcVolume).Enabled);

  Dialog->btnAdvClick(true);
  EXPECT_EQ(View.Height(), AdvancedHeight);
  Dialog->btnAdvClick(false);
  EXPECT_EQ(View.Height(), CompactHeight);
  Dialog->btnAdvClick(true);
  Dialog->FormClose();
  EXPECT_EQ(View.Height(), CompactHeight);
  EXPECT_FALSE(View.Control(C::btnAdv).Pressed);
}

TEST_F(DialogTest, EditingRestoresAProfileAndNeverJoins) {
  TfrmOption& d = Create("av_640x480_25.mp4");
  d.EditMode = true;
  d.FromDVD = true;
  const int before = View.Count("SetItemIndex(cmbFormats");
  d.FormShow();  // an edit leaves the profile to the caller
  EXPECT_EQ(View.Count("SetItemIndex(cmbFormats"), before);
  EXPECT_TRUE(View.List(C::cmbFormats).Items.empty());

  d.OpenWithProfile("pspolder_v", "Sony PSP MPEG-4 Movie (*.mp4)");
  EXPECT_TRUE(View.Control(C::bPSPOld).Pressed);
  EXPECT_FALSE(View.Control(C::bPSP).Pressed);
  EXPECT_EQ(d.Position(C::trcBitRate), 512);  // "4 - Normal" applied
  EXPECT_EQ(d.Text(C::cmbFrameSize), "368x208");
  // The job's snapshot put back.
  d.SetText(C::cmbFrameSize, "160x112");
  d.SetPosition(C::trcBitRate, 300);
  d.Vars.SourceWidth = 320;  // the job's kept source size wins in an edit
  d.Vars.SourceHeight = 240;
  const std::string text = Confirm();
  EXPECT_NE(text.find(" -c:v mpeg4 -r 25/1 -b:v 300k -astrict"), std::string::npos) << text;  // no level
  EXPECT_FALSE(MainOutput.Join);
  EXPECT_DOUBLE_EQ(d.Vars.SourceAspect, 320.0 / 240);

  d.EditMode = false;
  Confirm();
  EXPECT_TRUE(MainOutput.Join);
}

TEST_F(DialogTest, UnknownTitleOnlySetsTheMaskAndTitle) {
  Shown();
  const size_t calls = View.Calls.size();
  Dialog->SelectProfile("Some Movie (*.avi)");
  EXPECT_EQ(Dialog->Vars.ExtensionMask, "*.avi");
  EXPECT_EQ(Dialog->Vars.ProfileTitle, "Some Movie (*.avi)");
  EXPECT_EQ(Dialog->Vars.OutputFormat, "");
  EXPECT_EQ(Dialog->Vars.ExtraOptions, "");
  EXPECT_EQ(Dialog->Vars.Level, "21");  // untouched
  EXPECT_EQ(View.Calls.size(), calls);
  Dialog->SelectProfile("no parenthesis at all");
  EXPECT_EQ(Dialog->Vars.ExtensionMask, "no parent");
}

TEST_F(DialogTest, InputOptionsNameAForcedFormat) {
  Create("interlaced_2997.mpg", "mpeg");
  EXPECT_EQ(MainInput.FileName, Fixture("interlaced_2997.mpg"));
  EXPECT_EQ(MainInput.Options, " -f mpeg");
}

TEST_F(DialogTest, AudioSourceHasNoSourceSize) {
  TfrmOption& d = Shown("audio.mp3");
  EXPECT_EQ(d.Vars.SourceWidth, -1);
  EXPECT_EQ(d.Vars.SourceHeight, -1);
  d.ButtonChoice(4);
  EXPECT_NE(Confirm().find("scale=-1:-1"), std::string::npos);
}

TEST_F(DialogTest, ThisBuildsCodecLibraryHasNoLibfaac) { EXPECT_EQ(AudioEncoderName(), "aac"); }

TEST_F(DialogTest, OutputFolderIsKeptWhenItExists) {
  zvtest::TScratchDir dir("keep-folder");
  OutputFolder = dir.Path().string();
  Shown();
  Confirm();
  EXPECT_EQ(OutputFolder, dir.Path().string());
}

TEST_F(DialogTest, FolderPicker) {
  Shown();
  zvtest::TScratchDir dir("picker");
  struct TCase {
    std::string Path, Answer;
    std::string Offered;  // the path the picker starts on
    bool Result;
    std::string After;
  };
  const std::string existing = dir.Path().string();
  const TCase cases[] = {
      {existing, "/tmp", existing, true, "/tmp/"},
      {"/no/such/folder", "/tmp/", "", true, "/tmp/"},
      {existing, "", existing, false, existing},  // cancelled: unchanged
  };
  for (const TCase& c : cases) {
    std::string path = c.Path;
    View.FolderAnswer = c.Answer;
    EXPECT_EQ(Dialog->SelectFolder("Output folder", "", path), c.Result) << c.Path;
    EXPECT_EQ(path, c.After);
    EXPECT_EQ(View.Calls.back(), "PickFolder(Output folder, , " + c.Offered + ")");
  }
}

// The catalogue may switch controls off; the shipped one never does.
TEST_F(DialogTest, CatalogueSwitchesDisableControls) {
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
  ASSERT_TRUE(Decoder.LoadFile(Fixture("av_640x480_25.mp4")));
  TfrmOption d(View, Decoder, {MainInput, MainOutput, OutputFolder, nullptr},
               [&] { return GetCatalogueRoot(ParseXMLDocument(catalogue, "test catalogue")); });
  d.FillFormats("psp_v");
  d.SelectProfile("A (*.mkv)");
  EXPECT_FALSE(View.Control(C::cmbFrameRate).Enabled);
  EXPECT_TRUE(View.Control(C::grpAspectRatio).Enabled);
  EXPECT_EQ(View.ItemIndex(C::grpAspectRatio), 2);
  EXPECT_TRUE(View.Control(C::grpNorm).Visible);
  EXPECT_FALSE(View.Control(C::grpNorm).Enabled);
  EXPECT_EQ(View.ItemIndex(C::grpNorm), 1);
  d.SelectProfile("B (*.mkv)");
  EXPECT_TRUE(View.Control(C::cmbFrameRate).Enabled);
  EXPECT_FALSE(View.Control(C::grpNorm).Visible);
}
