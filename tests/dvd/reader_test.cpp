// "opendvd:" addresses opened through the engine's input opener (as the
// decoder component and the transcoding core open them): the streams of the
// "dvd2" reader, the address rules against real titles, the remix, the time
// jump rule and damaged sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/Decoder.h"
#include "engine/PluginInput.h"
#include "tests/dvd/DvdTestSupport.h"

namespace {

using zvtest::DvdFixture;

// A failed open is reported with the decoder's message but does not stop the test, so the caller
// gets a decoder either way.
std::unique_ptr<zv::engine::Decoder> OpenTitle(const std::string& address) {
  auto decoder = std::make_unique<zv::engine::Decoder>();
  decoder->triggerEventInMainThread = false;
  EXPECT_TRUE(decoder->LoadFile(address)) << decoder->LastErrMsg();
  return decoder;
}

struct Packet {
  int stream;
  int64_t pts;  // stream time base
  std::vector<uint8_t> data;
};

// Reads to the end through the plug-in reader; any negative result, end or error, stops the loop.
// Payloads are kept only for audio and only on request, since one 720x480 picture takes 518400
// bytes and six seconds of them over 90 MB.
std::vector<Packet> ReadAll(zv::engine::Decoder& decoder, bool keepAudio = false) {
  std::vector<Packet> packets;
  AVFormatContext* ctx = decoder.FormatContext();
  AVPacket* packet = ff::av_packet_alloc();
  while (zv::engine::ReadInputPacket(ctx, decoder.PluginReader(), packet) >= 0) {
    Packet p{packet->stream_index, packet->pts, {}};
    if (keepAudio && ctx->streams[packet->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
      p.data.assign(packet->data, packet->data + packet->size);
    packets.push_back(std::move(p));
    // The packet is reused for each read, so its buffer has to be released before the next one.
    ff::av_packet_unref(packet);
  }
  ff::av_packet_free(&packet);
  return packets;
}

class DVDReader : public ::testing::Test {
 protected:
  void SetUp() override { zvtest::LoadPlugin(); }
  // Without parameters the '|' is left out as well, so the address is the bare path and the
  // reader's defaults apply.
  std::string Ntsc(const std::string& parameters = "") {
    return "opendvd:" + DvdFixture("dvd_ntsc") + (parameters.empty() ? "" : "|" + parameters);
  }
};

TEST_F(DVDReader, DefaultsGiveRawVideoAndPcmOfTitleOne) {
  auto decoder = OpenTitle(Ntsc());
  AVFormatContext* ctx = decoder->FormatContext();
  EXPECT_EQ(decoder->FormatName(), "dvd2");
  ASSERT_EQ(ctx->nb_streams, 2u);
  const AVCodecParameters* video = ctx->streams[0]->codecpar;
  EXPECT_EQ(video->codec_type, AVMEDIA_TYPE_VIDEO);
  EXPECT_EQ(video->codec_id, AV_CODEC_ID_RAWVIDEO);
  EXPECT_EQ(video->format, AV_PIX_FMT_YUV420P);
  EXPECT_EQ(video->codec_tag, MKTAG('I', '4', '2', '0'));
  EXPECT_EQ(video->width, 720);
  EXPECT_EQ(video->height, 480);
  // Multiplied crosswise, so that 30000/1001 is accepted in unreduced terms too.
  EXPECT_EQ(ctx->streams[0]->avg_frame_rate.num * 1001, ctx->streams[0]->avg_frame_rate.den * 30000);
  // 720 pixels of shape 8:9 are as wide as 640 square ones, and 640 to 480 is 4:3.
  EXPECT_EQ(video->sample_aspect_ratio.num * 9, video->sample_aspect_ratio.den * 8);  // 4:3 on 720x480
  const AVCodecParameters* audio = ctx->streams[1]->codecpar;
  EXPECT_EQ(audio->codec_id, AV_CODEC_ID_PCM_S16LE);
  EXPECT_EQ(audio->ch_layout.nb_channels, 6);  // AudioID 128 is the 5.1 track; channels as the source
  EXPECT_EQ(audio->sample_rate, 48000);
  // Six channels of two bytes each make 12 bytes a sample frame.
  EXPECT_EQ(audio->block_align, 12);
  EXPECT_EQ(audio->bit_rate, 12 * 48000 * 8);
  EXPECT_NEAR(ctx->duration / 1e6, 6.0, 0.1);

  const std::vector<Packet> packets = ReadAll(*decoder);
  int pictures = 0;
  for (const Packet& p : packets) pictures += p.stream == 0;
  EXPECT_NEAR(pictures, 180, 2);  // 6 s at 29.97
}

// Titles and chapters picked by the address: the length of what is read.
TEST_F(DVDReader, AddressPicksTitleChaptersAndStreams) {
  // The first two rows differ only in letter case and must behave alike. Numbers out of range are
  // moved to the nearest valid title or chapter, whereas an unknown audio id leaves the audio
  // stream out, and an unknown key is ignored.
  struct {
    std::string parameters;
    // Zero skips the count, for the row that has no video.
    double seconds;  // by the picture count
    std::vector<AVMediaType> streams;
  } const cases[] = {
      {"title=3,AudioID=192", 2.0, {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}},
      {"TITLE=3,AUDIOID=192", 2.0, {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}},
      {"Title=3", 2.0, {AVMEDIA_TYPE_VIDEO}},                      // no track 128 in title 3
      {"Title=0", 6.0, {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}},  // clamped to title 1
      {"Title=9,AudioID=129", 6.0, {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}},
      {"ToChapter=0", 1.8, {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}},     // chapter 1 only
      {"FromChapter=50", 1.8, {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}},  // the last chapter
      {"FromChapter=2,ToChapter=3", 4.2, {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}},
      {"DisableVideo=1", 0, {AVMEDIA_TYPE_AUDIO}},
      {"AudioID=7,Colour=blue", 6.0, {AVMEDIA_TYPE_VIDEO}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.parameters);
    auto decoder = OpenTitle(Ntsc(c.parameters));
    AVFormatContext* ctx = decoder->FormatContext();
    // Must stop on a mismatch, since the loop below indexes the context's streams by the expected
    // count.
    ASSERT_EQ(ctx->nb_streams, c.streams.size());
    for (size_t i = 0; i < c.streams.size(); ++i) EXPECT_EQ(ctx->streams[i]->codecpar->codec_type, c.streams[i]);
    if (c.seconds > 0) {
      int pictures = 0;
      for (const Packet& p : ReadAll(*decoder)) pictures += p.stream == 0;
      // Pictures divided by 29.97 give seconds: 54 pictures are 1.8 s, the length of chapter 1.
      EXPECT_NEAR(pictures / (30000.0 / 1001), c.seconds, 0.1);
    }
  }
}

// AudioChannels=2 on the 5.1 track: both channels carry half the sum of the
// six, compared with the track as the ffmpeg program decodes it.
TEST_F(DVDReader, SurroundTrackRemixedToTwoChannels) {
  // With the video disabled, the audio moves up to stream 0.
  auto decoder = OpenTitle(Ntsc("AudioID=128,AudioChannels=2,DisableVideo=1"));
  ASSERT_EQ(decoder->FormatContext()->streams[0]->codecpar->ch_layout.nb_channels, 2);
  std::vector<int16_t> ours;
  for (const Packet& p : ReadAll(*decoder, true)) {
    // The payload is interleaved 16-bit samples, hence half as many values as bytes.
    const auto* samples = reinterpret_cast<const int16_t*>(p.data.data());
    ours.insert(ours.end(), samples, samples + p.data.size() / 2);
  }
  // The reference is decoded straight from the title's video file and kept at its six channels, so
  // the remix formula below is applied by the test alone.
  const std::string command = "ffmpeg -v error -nostdin -i '" + DvdFixture("dvd_ntsc/VIDEO_TS/VTS_01_1.VOB") +
                              "' -map 0:a:0 -t 6 -f s16le -c:a pcm_s16le - 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  std::vector<int16_t> six;
  int16_t frame[6];
  while (pipe && std::fread(frame, sizeof frame, 1, pipe) == 1) six.insert(six.end(), frame, frame + 6);
  if (pipe) pclose(pipe);
  // Both sides need at least five seconds, because the loop indexes that many frames without
  // further checks. This also catches an ffmpeg that could not be run.
  ASSERT_GT(six.size(), 6u * 48000 * 5);
  ASSERT_GE(ours.size(), 2u * 48000 * 5);
  int louder = 0;
  // Every seventh frame is enough for the comparison and keeps the loop short.
  for (size_t f = 0; f < 48000 * 5; f += 7) {
    int sum = 0;
    for (int c = 0; c < 6; ++c) sum += six[f * 6 + c];
    // Six samples of 6000 give 36000 / 2 = 18000. A sum of 70000 would give 35000 and is held at
    // 32767.
    const int expected = std::clamp(sum / 2, -32768, 32767);
    // A difference of up to 3 is allowed, as the two decoding paths need not round alike.
    ASSERT_NEAR(ours[f * 2], expected, 3) << "frame " << f;
    ASSERT_EQ(ours[f * 2], ours[f * 2 + 1]) << "frame " << f;
    louder += std::abs(expected) > 8000;
  }
  EXPECT_GT(louder, 0);  // the check reached samples the halving matters for
}

// Title 1 of the PAL fixture: the second cell's times run 10 s ahead.
TEST_F(DVDReader, CellBoundaryJumpLeavesFortyMilliseconds) {
  auto decoder = OpenTitle("opendvd:" + DvdFixture("dvd_pal") + "|AudioID=192");
  AVFormatContext* ctx = decoder->FormatContext();
  const std::vector<Packet> packets = ReadAll(*decoder);
  std::vector<double> video;
  for (const Packet& p : packets)
    if (p.stream == 0) video.push_back(p.pts * av_q2d(ctx->streams[0]->time_base));
  ASSERT_EQ(video.size(), 100u);  // 4 s at 25 fps, none lost at the jump
  double widest = 0;
  for (size_t i = 1; i < video.size(); ++i) {
    EXPECT_GT(video[i], video[i - 1]) << i;
    // Left uncorrected, the jump would show up here as a gap of about 10 s.
    widest = std::max(widest, video[i] - video[i - 1]);
  }
  // One picture at 25 fps lasts 0.04 s; the small excess only allows for rounding in floating
  // point.
  EXPECT_LE(widest, 0.0401);
  // A hundred pictures have 99 gaps between them, and 99 * 0.04 = 3.96 s.
  EXPECT_NEAR(video.back() - video.front(), 3.96, 0.08);
}

TEST_F(DVDReader, DeinterlaceAndSubtitleChangeThePicture) {
  // Opens the address afresh each time, so the pictures compared differ only in the address
  // parameters. The result stays empty if no picture reaches 2 s, which the size checks below
  // catch.
  auto picture = [](const std::string& address) {
    auto decoder = OpenTitle(address);
    AVFormatContext* ctx = decoder->FormatContext();
    AVPacket* packet = ff::av_packet_alloc();
    std::vector<uint8_t> data;
    // The picture at about 2 s: inside the subtitle's 1..4 s.
    while (zv::engine::ReadInputPacket(ctx, decoder->PluginReader(), packet) >= 0) {
      // Counted from the stream's start time, as the first picture need not be stamped zero.
      const double time = (packet->pts - ctx->streams[0]->start_time) * av_q2d(ctx->streams[0]->time_base);
      if (packet->stream_index == 0 && time >= 2.0) {
        data.assign(packet->data, packet->data + packet->size);
        // Leaves before the packet is unreferenced; av_packet_free after the loop releases it.
        break;
      }
      ff::av_packet_unref(packet);
    }
    ff::av_packet_free(&packet);
    return data;
  };
  const std::vector<uint8_t> plain = picture(Ntsc("SubtitleID=0"));
  const std::vector<uint8_t> subtitled = picture(Ntsc("SubtitleID=32"));
  const std::vector<uint8_t> deinterlaced = picture(Ntsc("SubtitleID=0,Deinterlace=1"));
  // Planar 4:2:0: a full luma plane and two quarter-size chroma planes, 720 * 480 * 3 / 2 = 518400
  // bytes.
  ASSERT_EQ(plain.size(), 720u * 480 * 3 / 2);
  ASSERT_EQ(subtitled.size(), plain.size());
  // Row 410, column 360 of the luma plane, which comes first in the data. 235 is white in video
  // range.
  EXPECT_EQ(subtitled[410 * 720 + 360], 235);  // the white box of the subtitle
  EXPECT_NE(plain[410 * 720 + 360], 235);
  EXPECT_EQ(subtitled[100 * 720 + 360], plain[100 * 720 + 360]);  // above it
  EXPECT_NE(deinterlaced, plain);
  // The first 720 bytes are the topmost luma row, which belongs to the top field, so deinterlacing
  // must not alter it.
  EXPECT_EQ(std::vector<uint8_t>(deinterlaced.begin(), deinterlaced.begin() + 720),
            std::vector<uint8_t>(plain.begin(), plain.begin() + 720));  // the top field stays
}

TEST_F(DVDReader, LinearPcmTrackIsDelivered) {
  auto decoder = OpenTitle("opendvd:" + DvdFixture("dvd_pal") + "|Title=2,AudioID=160,AudioChannels=2");
  AVFormatContext* ctx = decoder->FormatContext();
  ASSERT_EQ(ctx->nb_streams, 2u);
  EXPECT_EQ(ctx->streams[1]->codecpar->codec_id, AV_CODEC_ID_PCM_S16LE);
  size_t bytes = 0;
  for (const Packet& p : ReadAll(*decoder, true)) bytes += p.data.size();
  // Two channels of two bytes make 4 bytes a sample frame, so 2 s at 48000 Hz come to 384000
  // bytes.
  EXPECT_NEAR(bytes / 4.0 / 48000, 2.0, 0.1);
}

TEST_F(DVDReader, SeekLandsNearTheTime) {
  auto decoder = OpenTitle(Ntsc());
  // The time is in microseconds, like FramePTS below. Decode has to run after the seek, since it
  // supplies the frame whose time is checked.
  ASSERT_TRUE(decoder->Seek(3000000, zv::engine::sfBackward));
  ASSERT_TRUE(decoder->Decode());
  EXPECT_NEAR(decoder->FramePTS() / 1e6, 3.0, 0.6);
}

TEST_F(DVDReader, BadSourcesFailToOpenOrEndEarly) {
  for (const char* bad : {"bad_no_video_ts", "bad_empty", "bad_zero_ifo", "nothing_here"}) {
    // A new decoder for each source, so that nothing from one failed open carries over to the
    // next.
    zv::engine::Decoder decoder;
    decoder.triggerEventInMainThread = false;
    EXPECT_FALSE(decoder.LoadFile("opendvd:" + DvdFixture(bad))) << bad;
  }
  zv::engine::Decoder decoder;
  EXPECT_FALSE(decoder.LoadFile("opendvd:/" + std::string(299, 'a')));
  // An overlong path has to be refused for its length, not reported as a missing file.
  EXPECT_NE(decoder.LastErrMsg().find("too long"), std::string::npos) << decoder.LastErrMsg();

  // A third of the video file: the title ends where the file does.
  auto truncated = OpenTitle("opendvd:" + DvdFixture("bad_truncated"));
  int pictures = 0;
  for (const Packet& p : ReadAll(*truncated)) pictures += p.stream == 0;
  // The intact title has about 180 pictures and a third would be near 60. The wide limits only
  // require that some pictures come out and that the end is reached early.
  EXPECT_GT(pictures, 10);
  EXPECT_LT(pictures, 150);
}

}  // namespace
