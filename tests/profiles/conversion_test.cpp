// Every profile's built option text, handed to the transcoding core the way
// the encoder hands it, converts the A/V fixture into streams with the
// parameters the dialog showed; the audio profiles into sound alone.
#include <cmath>
#include <cstdlib>
#include <map>

#include "DialogFixture.h"
#include "FFmpeg.h"
#include "OptionText.h"
#include "Probe.h"

using namespace zv;
using zvtest::DialogTest;
using C = TOptionControl;

namespace {

// What the dialog showed, in the names the probe reports.
std::string ProbeCodec(const std::string& ADialogCodec) {
  static const std::map<std::string, std::string> names = {
      {"x264", "h264"}, {"mpeg4", "mpeg4"}, {"aac", "aac"}, {"mp3", "mp3"}, {"wmav2", "wmav2"}};
  return names.at(ADialogCodec);
}

double Rate(const std::string& AText) {
  const size_t slash = AText.find('/');
  return slash == std::string::npos ? std::atof(AText.c_str())
                                    : std::atof(AText.substr(0, slash).c_str()) / std::atof(AText.substr(slash + 1).c_str());
}

}  // namespace

TEST_F(DialogTest, EveryProfilesTextConverts) {
  Create("av_640x480_25.mp4");
  Dialog->Services.ProcessorCount = ProcessorCount;
  zvtest::TScratchDir dir("profiles");
  TXMLProfilesType profiles = Dialog->CatalogueRoot().Profiles();
  for (int i = 0; i < profiles.Count(); ++i) {
    const std::string title = profiles.Items(i).Desc();
    SCOPED_TRACE(title);
    Dialog->OpenWithProfile(profiles.Items(i).Groups(), title);
    Dialog->btnOkClick();
    const TTmpVars& vars = Dialog->Vars;
    const std::string output = dir / ("profile" + std::to_string(i + 1) + vars.Extension);

    {
      TCustomFFmpeg ff;
      try {
        ff.ParseOptions(MainInput.Options);
        ASSERT_GE(ff.OpenInputFile(MainInput.FileName), 0) << ff.LastError;
        // Two seconds of the source are enough to show the streams.
        ff.ParseOptions(MainOutput.Options + " -t 2");
        ASSERT_GE(ff.OpenOutputFile(output, MainOutput.Join), 0) << ff.LastError;
      } catch (const FFmpegException& e) {
        FAIL() << MainOutput.Options << ": " << e.what();
      }
      ff.StartConvert(false);
      ASSERT_FALSE(ff.ErrorOccurred) << MainOutput.Options << ": " << ff.ErrorMessage;
    }

    const zvtest::TProbe probe = zvtest::Probe(output);
    ASSERT_TRUE(probe.Ok) << output;
    EXPECT_NEAR(probe.Duration(), 2.0, 0.2);
    const zvtest::TProbe::TFields audio = probe.Stream("audio");
    ASSERT_FALSE(audio.empty()) << MainOutput.Options;
    EXPECT_EQ(audio.at("codec_name"), ProbeCodec(Dialog->Text(C::cmbAudioCodec)));
    EXPECT_EQ(audio.at("sample_rate"), Dialog->Text(C::cmbAudioSampleRate));
    EXPECT_EQ(std::stoi(audio.at("channels")), IntValue(Dialog->Text(C::cmbAudioChannels)));
    const zvtest::TProbe::TFields video = probe.Stream("video");
    if (vars.ProfileGroup == "audio_a") {
      // The source's picture stays out, even of a container that takes one.
      EXPECT_TRUE(video.empty()) << MainOutput.Options << ": " << video.at("codec_name");
      continue;
    }

    ASSERT_FALSE(video.empty()) << MainOutput.Options;
    EXPECT_EQ(video.at("codec_name"), ProbeCodec(Dialog->Text(C::cmbVideoCodec)));
    EXPECT_EQ(std::stoi(video.at("width")), vars.Width);
    EXPECT_EQ(std::stoi(video.at("height")), vars.Height);
    const std::string shown = Dialog->Text(C::cmbFrameRate);
    EXPECT_NEAR(Rate(video.at("r_frame_rate")), shown == "Auto" ? 25.0 : Rate(shown), 0.01)
        << video.at("r_frame_rate");
  }
}
