// The "dvd2" input format: a title's chapters as ready-decoded streams - raw
// I420 pictures (stream 0, unless video is disabled) with the chosen
// subtitle drawn in, and the chosen audio track as 16-bit PCM.
#pragma once

#include <deque>
#include <memory>
#include <optional>

#include "dvd/plugin/DvdRequest.h"
#include "dvd/plugin/DvdStream.h"
#include "dvd/plugin/ReaderMath.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace zv::dvd::plugin {

struct CodecFree {
  void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFree {
  void operator()(AVFrame* p) const { av_frame_free(&p); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

class DvdReader {
 public:
  // Opens the request's title and creates context's streams.
  static int Open(AVFormatContext* context, const TitleRequest& request, std::unique_ptr<DvdReader>& reader);
  ~DvdReader();
  DvdReader(const DvdReader&) = delete;
  DvdReader& operator=(const DvdReader&) = delete;

  int ReadPacket(AVPacket* packet);
  // timestamp in the stream's time base, or AV_TIME_BASE units for stream
  // -1; with byte a byte position in the title's program stream.
  int Seek(int streamIndex, int64_t timestamp, bool byte);

  static constexpr AVRational TimeBase{1, 10000000};  // 100 ns

 private:
  DvdReader() = default;
  int OpenInner();
  void CreateStreams(AVFormatContext* context);
  bool IsChosenAudio(const AVStream* stream) const;
  bool IsChosenSubtitle(const AVStream* stream) const;
  void HandlePacket(AVPacket* packet);
  void DecodeVideo(const AVPacket* packet);
  void DecodeAudio(const AVPacket* packet);
  void DecodeSubtitle(const AVPacket* packet);
  void OpenAudioDecoder(const AVStream* stream);
  void OpenSubtitleDecoder(const AVStream* stream);
  void EmitPicture(const AVFrame* frame);
  void EmitSound(const AVFrame* frame);
  void Drain();

  TitleRequest request_;
  std::unique_ptr<TitleStream> stream_;
  AVIOContext* io_ = nullptr;
  AVFormatContext* inner_ = nullptr;
  int videoIn_ = -1, audioIn_ = -1, subtitleIn_ = -1;
  int videoOut_ = -1, audioOut_ = -1;
  std::optional<AudioTrack> track_;
  int width_ = 0, height_ = 0, channels_ = 0, sampleRate_ = 0;
  AVRational frameRate_{25, 1};
  int64_t start_ = 0;                   // the first time of the streams used, 100 ns
  int64_t nextSound_ = AV_NOPTS_VALUE;  // where the next sound packet begins, 100 ns
  CodecPtr videoDec_, audioDec_, subtitleDec_;
  PacketPtr packet_;
  FramePtr frame_;
  Timeline timeline_;
  std::deque<PacketPtr> ready_;
  std::optional<SubtitlePicture> subtitle_;
  std::vector<int16_t> samples_, mixed_;
  bool ended_ = false;
};

}  // namespace zv::dvd::plugin
