// The "dvd2" input format: a title's chapters as ready-decoded streams - raw
// I420 pictures (stream 0, unless video is disabled) with the chosen
// subtitle drawn in, and the chosen audio track as 16-bit PCM.
#pragma once

#include <deque>
#include <memory>
#include <optional>

#include "DvdMix.h"
#include "DvdRequest.h"
#include "DvdStream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace zvdvd {

struct TCodecFree {
  void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct TPacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct TFrameFree {
  void operator()(AVFrame* p) const { av_frame_free(&p); }
};
using TCodecPtr = std::unique_ptr<AVCodecContext, TCodecFree>;
using TPacketPtr = std::unique_ptr<AVPacket, TPacketFree>;
using TFramePtr = std::unique_ptr<AVFrame, TFrameFree>;

class TDvdReader {
 public:
  // Opens the request's title and creates AContext's streams.
  static int Open(AVFormatContext* AContext, const TTitleRequest& ARequest, std::unique_ptr<TDvdReader>& AReader);
  ~TDvdReader();
  TDvdReader(const TDvdReader&) = delete;
  TDvdReader& operator=(const TDvdReader&) = delete;

  int ReadPacket(AVPacket* APacket);
  // ATimestamp in the stream's time base, or AV_TIME_BASE units for stream
  // -1; with AByte a byte position in the title's program stream.
  int Seek(int AStreamIndex, int64_t ATimestamp, bool AByte);

  static constexpr AVRational TimeBase{1, 10000000};  // 100 ns

 private:
  TDvdReader() = default;
  int OpenInner();
  void CreateStreams(AVFormatContext* AContext);
  bool IsChosenAudio(const AVStream* AStream) const;
  bool IsChosenSubtitle(const AVStream* AStream) const;
  void HandlePacket(AVPacket* APacket);
  void DecodeVideo(const AVPacket* APacket);
  void DecodeAudio(const AVPacket* APacket);
  void DecodeSubtitle(const AVPacket* APacket);
  void OpenAudioDecoder(const AVStream* AStream);
  void OpenSubtitleDecoder(const AVStream* AStream);
  void EmitPicture(const AVFrame* AFrame);
  void EmitSound(const AVFrame* AFrame);
  void Drain();

  TTitleRequest FRequest;
  std::unique_ptr<TTitleStream> FStream;
  AVIOContext* FIo = nullptr;
  AVFormatContext* FInner = nullptr;
  int FVideoIn = -1, FAudioIn = -1, FSubtitleIn = -1;
  int FVideoOut = -1, FAudioOut = -1;
  std::optional<TAudioTrack> FTrack;
  int FWidth = 0, FHeight = 0, FChannels = 0, FSampleRate = 0;
  AVRational FFrameRate{25, 1};
  int64_t FStart = 0;  // the first time of the streams used, 100 ns
  int64_t FNextSound = AV_NOPTS_VALUE;  // where the next sound packet begins, 100 ns
  TCodecPtr FVideoDec, FAudioDec, FSubtitleDec;
  TPacketPtr FPacket;
  TFramePtr FFrame;
  TTimeline FTimeline;
  std::deque<TPacketPtr> FReady;
  std::optional<TSubtitlePicture> FSubtitle;
  std::vector<int16_t> FSamples, FMixed;
  bool FEnded = false;
};

}  // namespace zvdvd
