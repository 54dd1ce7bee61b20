// The decoder component: opens one media file, answers questions about it
// (duration, tags, streams, video properties) and decodes single video
// pictures on demand - next, previous, at a time - handing them out as RGB
// bitmaps. TCustomDecoder probes; TFFDecoder adds the pictures.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "Bitmap.h"
#include "FFBaseComponent.h"
#include "FFLog.h"
#include "FFPtr.h"
#include "FormatConverter.h"
#include "Picture.h"
#include "PluginInput.h"

namespace zv {

struct TFileStreamInfo {
  int64_t StartTime;  // microseconds
  int64_t Duration;   // microseconds, -1 when unknown
  int BitRate;        // bit/s
  int64_t Timestamp;  // microseconds since 1970 from the "creation_time" tag, 0 when there is none
  int Year;
  int Track;
  std::string Title, Author, Copyright, Comment, Album, Genre;
};

struct TVideoStreamInfo {
  std::string Language;
  std::string CodecName;
  int64_t StartTime;    // stream time base; AV_NOPTS_VALUE when unknown
  int64_t StartTimeUS;  // -1 when unknown
  int64_t Duration;     // stream time base; AV_NOPTS_VALUE when unknown
  int64_t DurationUS;   // -1 when unknown
  int BitRate;
  int Height;
  int Width;
  float DisplayAspectRatio;
  int PixelFormat;
  int FrameRateNum, FrameRateDen;
};

// Passed to the library seek functions unchanged.
enum TSeekFlags : int {
  sfNone = 0,
  sfBackward = 1,
  sfByte = 2,
  sfAny = 4,
  sfFrame = 8,
};
constexpr TSeekFlags operator|(TSeekFlags A, TSeekFlags B) { return static_cast<TSeekFlags>(int(A) | int(B)); }

class TCustomDecoder;
using TBeforeFindStreamInfoEvent = std::function<void(TCustomDecoder* Sender, AVFormatContext* AFormatContext)>;

class TCustomDecoder : public TFFBaseComponent {
 public:
  explicit TCustomDecoder(TFFBaseComponent* AOwner = nullptr);
  ~TCustomDecoder() override;

  // Opens and probes AFileName (UTF-8), with AFormatName forcing the
  // container format. False with LastErrMsg on failure.
  bool LoadFile(const std::string& AFileName, const std::string& AFormatName = "");
  virtual void CloseFile();
  // Uses a context opened elsewhere: facts only, never closed, never seeked.
  void AttachFormatContext(AVFormatContext* AContext);

  void GetFileStreamInfo(TFileStreamInfo& AInfo);
  // The first video stream, or the given one (-1: the first video stream).
  bool GetVideoStreamInfo(TVideoStreamInfo& AInfo) { return GetVideoStreamInfo(-1, AInfo); }
  bool GetVideoStreamInfo(int AStreamIndex, TVideoStreamInfo& AInfo);
  bool IsVideoStream(int AStreamIndex) const;
  std::string FileName() const;
  // The container's short name; single pictures are all "image2".
  std::string FormatName() const;
  const std::string& ForcedFormat() const { return FForcedFormat; }

  // Stream facts; -1 when no file is open.
  int64_t FileSize() const { return FFileSize; }
  int StreamCount() const { return FStreamCount; }
  int ProgramCount() const { return FProgramCount; }
  int AudioStreamCount() const { return FAudioStreamCount; }
  int VideoStreamCount() const { return FVideoStreamCount; }
  int SubtitleStreamCount() const { return FSubtitleStreamCount; }
  int FirstAudioStreamIndex() const { return FFirstAudioStreamIndex; }
  int FirstVideoStreamIndex() const { return FFirstVideoStreamIndex; }
  int FirstSubtitleStreamIndex() const { return FFirstSubtitleStreamIndex; }

  const std::string& LastErrMsg() const { return FLastErrMsg; }
  AVFormatContext* FormatContext() const { return FFormatContext; }
  // The plug-in format reading the owned file, if any.
  TPluginReader* PluginReader() const { return FExtras.Reader.get(); }
  bool OwnsContext() const { return FOwned != nullptr; }

  // Options handed to the library when opening and probing.
  void SetFormatOption(const std::string& AName, const std::string& AValue);
  void SetCodecOption(const std::string& AName, const std::string& AValue);

  int SwsFlags = SWS_BICUBIC;
  bool TriggerEventInMainThread = true;
  TBeforeFindStreamInfoEvent OnBeforeFindStreamInfo;
  TFFBaseComponent* Owner;

  // Steady-clock microseconds when the current blocking read began. Another
  // thread may store 0 to cancel the read; the largest value means no limit.
  static constexpr int64_t NoReadLimit = std::numeric_limits<int64_t>::max();
  std::atomic<int64_t> ReadStartTime{NoReadLimit};
  static int64_t Now();

 protected:
  // LastErrMsg := the text, and the text to the log.
  void Report(TLogLevel ALevel, const std::string& AMsg);
  void Log(TLogLevel ALevel, const std::string& AMsg) const;
  virtual void FileOpened() {}
  AVDictionary* CodecOptions() const { return FCodecOptions.get(); }
  bool IsStillPicture() const { return FormatName() == "image2"; }

  std::string FLastErrMsg;

 private:
  static int ReadTimeoutCallback(void* AOpaque);
  int CheckReadTimeout();
  void FireBeforeFindStreamInfo(AVFormatContext* AContext);
  void FillStreamFacts();
  void ClearStreamFacts();

  AVFormatContext* FFormatContext = nullptr;
  TInputContextPtr FOwned;
  TInputExtras FExtras;  // the engine's own I/O and plug-in reader of FOwned
  TDictionaryPtr FFormatOptions;
  TDictionaryPtr FCodecOptions;
  std::string FForcedFormat;
  int64_t FFileSize = -1;
  int FStreamCount = -1, FProgramCount = -1;
  int FAudioStreamCount = -1, FVideoStreamCount = -1, FSubtitleStreamCount = -1;
  int FFirstAudioStreamIndex = -1, FFirstVideoStreamIndex = -1, FFirstSubtitleStreamIndex = -1;
};

class TFFDecoder : public TCustomDecoder {
 public:
  explicit TFFDecoder(TFFBaseComponent* AOwner = nullptr);
  ~TFFDecoder() override;

  void CloseFile() override;

  // APosition in microseconds, or a byte offset with sfByte.
  bool Seek(int64_t APosition, TSeekFlags AFlags);
  // The next picture of the stream (-1: the selected or first video stream).
  bool Decode(int AStreamIndex = -1);
  bool DecodePreviousFrame(int AStreamIndex = -1);
  // Leaves the decoder on a decoded key frame before the current picture.
  bool SeekPreviousKeyFrame(int AStreamIndex = -1);
  // Seeks and decodes to the picture showing at ATime (microseconds): the
  // first at or after it, or the last picture when ATime lies past its start
  // (the duration, say).
  bool DecodeAt(int64_t ATime, int AStreamIndex = -1);
  bool CopyToBitmap(TBitmap& ABitmap);

  // Deinterlace every picture; switched off by the decoder when it fails.
  bool Deinterlace = false;

  TFormatConverter& Converter() { return FConverter; }
  int SelectedStream() const { return FSelectedStream; }
  int CurrentStream() const { return FCurrentStream; }
  AVRational FrameRate() const { return FFrameRate; }
  bool EndOfStream() const { return FEndOfStream; }
  bool Draining() const { return FDraining; }

  // The current picture.
  AVPixelFormat PixFmt() const { return FPixFmt; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  bool KeyFrame() const { return FKeyFrame; }
  AVPictureType PictType() const { return FPictType; }
  // Microseconds from the stream's start; AV_NOPTS_VALUE when unknown.
  int64_t FramePTS() const { return FFramePTS; }
  int64_t PrevPTS() const { return FPrevPTS; }
  int64_t PacketDTS() const { return FPacketDTS; }
  int64_t PacketPTS() const { return FPacketPTS; }
  int PacketStreamIndex() const { return FPacketStreamIndex; }
  int64_t PacketPos() const { return FPacketPos; }
  bool PictureReady() const { return FPictureReady; }
  const TPicture& Picture() const { return FPicture; }

 protected:
  void FileOpened() override;

 private:
  struct TPacketFacts {
    int64_t DTS = AV_NOPTS_VALUE;
    int64_t PTS = AV_NOPTS_VALUE;
    int64_t Pos = -1;
    int StreamIndex = -1;
    int Flags = 0;
  };

  bool RequireOwnedFile();
  int SelectVideoStream(int AStreamIndex);
  bool OpenVideoDecoder(int AStreamIndex);
  void CloseVideoDecoder();
  void ResetFrame();
  void DropHeldPicture();
  bool SeekTo(int64_t ATarget, int AFlags);
  void SettleBefore(int64_t APosition, int64_t ATarget, int AFlags);
  int64_t LastPictureTime() const;
  bool ReceivePicture(int AStreamIndex);
  bool FinishDraining();
  void UsePicture();
  int64_t PictureTime(const AVFrame* AFrame) const;
  void StoreFrame(const TPicture& APicture);
  int64_t IoPosition() const;

  TFormatConverter FConverter;
  int FSelectedStream = -1;
  int FCurrentStream = -1;
  AVRational FFrameRate{0, 0};
  TCodecContextPtr FVideoCodec;
  int FVideoCodecStream = -1;
  bool FEndOfStream = false;
  bool FDraining = false;
  int FDrainCause = 0;  // the read error that started the draining

  TFramePtr FFrame;  // the decoded picture, referenced rather than copied
  TPacketPtr FPacket;
  TPacketFacts FLastPacket;  // the packet the picture came out with
  bool FHeld = false;        // FFrame holds a picture a seek decoded ahead
  TPacketFacts FHeldPacket;
  TPictureBuffer FDeinterlaceBuffer;

  AVPixelFormat FPixFmt = AV_PIX_FMT_NONE;
  int FWidth = -1, FHeight = -1;
  bool FKeyFrame = false;
  AVPictureType FPictType = AV_PICTURE_TYPE_NONE;
  int64_t FFramePTS = AV_NOPTS_VALUE;
  int64_t FPrevPTS = AV_NOPTS_VALUE;
  int64_t FPrevPrevPTS = AV_NOPTS_VALUE;  // for extrapolating times while draining
  int64_t FPacketDTS = AV_NOPTS_VALUE, FPacketPTS = AV_NOPTS_VALUE;
  int FPacketStreamIndex = -1;
  int64_t FPacketPos = -1;
  bool FPictureReady = false;
  TPicture FPicture;
};

}  // namespace zv
