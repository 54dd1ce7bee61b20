// Every profile's built option text, handed to the transcoding core the way
// the encoder hands it, converts the A/V fixture into streams with the
// parameters the dialog showed; the audio profiles into sound alone.
#include <cmath>
#include <cstdlib>
#include <map>

#include "engine/core/Transcoder.h"
#include "profiles/OptionText.h"
#include "tests/profiles/DialogFixture.h"
#include "tests/support/Probe.h"

using namespace zv;
using namespace zv::engine;
using namespace zv::profiles;
using zvtest::DialogTest;
using C = OptionControl;

namespace {

// What the dialog showed, in the names the probe reports.
std::string ProbeCodec(const std::string& dialogCodec) {
  static const std::map<std::string, std::string> names = {
      {"x264", "h264"}, {"mpeg4", "mpeg4"}, {"aac", "aac"}, {"mp3", "mp3"}, {"wmav2", "wmav2"}};
  return names.at(dialogCodec);
}

double Rate(const std::string& text) {
  const size_t slash = text.find('/');
  return slash == std::string::npos
             ? std::atof(text.c_str())
             : std::atof(text.substr(0, slash).c_str()) / std::atof(text.substr(slash + 1).c_str());
}

}  // namespace

TEST_F(DialogTest, EveryProfilesTextConverts) {
  Create("av_640x480_25.mp4");
  dialog->services.processorCount = ProcessorCount;
  zvtest::ScratchDir dir("profiles");
  ProfileList profiles = dialog->CatalogueRoot().Profiles();
  for (int i = 0; i < profiles.Count(); ++i) {
    const std::string title = profiles.Items(i).Desc();
    SCOPED_TRACE(title);
    dialog->OpenWithProfile(profiles.Items(i).Groups(), title);
    dialog->Accept();
    const ProfileValues& vars = dialog->vars;
    const std::string output = dir / ("profile" + std::to_string(i + 1) + vars.extension);

    {
      Transcoder task;
      try {
        task.ParseOptions(mainInput.options);
        ASSERT_GE(task.OpenInputFile(mainInput.fileName), 0) << task.run.lastError;
        // Two seconds of the source are enough to show the streams.
        task.ParseOptions(mainOutput.options + " -t 2");
        ASSERT_GE(task.OpenOutputFile(output, mainOutput.join), 0) << task.run.lastError;
      } catch (const TranscodeError& e) {
        FAIL() << mainOutput.options << ": " << e.what();
      }
      task.StartConvert(false);
      ASSERT_FALSE(task.run.errorOccurred) << mainOutput.options << ": " << task.run.errorMessage;
    }

    const zvtest::ProbeResult probe = zvtest::Probe(output);
    ASSERT_TRUE(probe.ok) << output;
    EXPECT_NEAR(probe.Duration(), 2.0, 0.2);
    const zvtest::ProbeResult::Fields audio = probe.Stream("audio");
    ASSERT_FALSE(audio.empty()) << mainOutput.options;
    EXPECT_EQ(audio.at("codec_name"), ProbeCodec(dialog->Text(C::AudioCodec)));
    EXPECT_EQ(audio.at("sample_rate"), dialog->Text(C::SampleRate));
    EXPECT_EQ(std::stoi(audio.at("channels")), IntValue(dialog->Text(C::Channels)));
    const zvtest::ProbeResult::Fields video = probe.Stream("video");
    if (vars.profileGroup == "audio_a") {
      // The source's picture stays out, even of a container that takes one.
      EXPECT_TRUE(video.empty()) << mainOutput.options << ": " << video.at("codec_name");
      continue;
    }

    ASSERT_FALSE(video.empty()) << mainOutput.options;
    EXPECT_EQ(video.at("codec_name"), ProbeCodec(dialog->Text(C::VideoCodec)));
    EXPECT_EQ(std::stoi(video.at("width")), vars.width);
    EXPECT_EQ(std::stoi(video.at("height")), vars.height);
    const std::string shown = dialog->Text(C::FrameRate);
    EXPECT_NEAR(Rate(video.at("r_frame_rate")), shown == "Auto" ? 25.0 : Rate(shown), 0.01) << video.at("r_frame_rate");
  }
}
