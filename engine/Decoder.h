// The decoder component: opens one media file, answers questions about it
// (duration, tags, streams, video properties) and decodes single video
// pictures on demand - next, previous, at a time - handing them out as RGB
// bitmaps. DecoderBase probes; Decoder adds the pictures.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "engine/Bitmap.h"
#include "engine/EngineComponent.h"
#include "engine/EngineLog.h"
#include "engine/FormatConverter.h"
#include "engine/MediaHandles.h"
#include "engine/Picture.h"
#include "engine/PluginInput.h"

namespace zv::engine {

struct FileStreamInfo {
  int64_t startTime;  // microseconds
  int64_t duration;   // microseconds, -1 when unknown
  int bitRate;        // bit/s
  int64_t timestamp;  // microseconds since 1970 from the "creation_time" tag, 0 when there is none
  int year;
  int track;
  std::string title, author, copyright, comment, album, genre;
};

struct VideoStreamInfo {
  std::string language;
  std::string codecName;
  int64_t startTime;    // stream time base; AV_NOPTS_VALUE when unknown
  int64_t startTimeUS;  // -1 when unknown
  int64_t duration;     // stream time base; AV_NOPTS_VALUE when unknown
  int64_t durationUS;   // -1 when unknown
  int bitRate;
  int height;
  int width;
  float displayAspectRatio;
  int pixelFormat;
  int frameRateNum, frameRateDen;
};

// Passed to the library seek functions unchanged.
enum SeekFlags : int {
  sfNone = 0,
  sfBackward = 1,
  sfByte = 2,
  sfAny = 4,
  sfFrame = 8,
};
constexpr SeekFlags operator|(SeekFlags a, SeekFlags b) { return static_cast<SeekFlags>(int(a) | int(b)); }

class DecoderBase;
using BeforeFindStreamInfoEvent = std::function<void(DecoderBase* sender, AVFormatContext* formatContext)>;

class DecoderBase : public EngineComponent {
 public:
  explicit DecoderBase(EngineComponent* owner = nullptr);
  ~DecoderBase() override;

  // Opens and probes fileName (UTF-8), with formatName forcing the
  // container format. False with LastErrMsg on failure.
  bool LoadFile(const std::string& fileName, const std::string& formatName = "");
  virtual void CloseFile();
  // Uses a context opened elsewhere: facts only, never closed, never seeked.
  void AttachFormatContext(AVFormatContext* context);

  void GetFileStreamInfo(FileStreamInfo& info);
  // The first video stream, or the given one (-1: the first video stream).
  bool GetVideoStreamInfo(VideoStreamInfo& info) { return GetVideoStreamInfo(-1, info); }
  bool GetVideoStreamInfo(int streamIndex, VideoStreamInfo& info);
  bool IsVideoStream(int streamIndex) const;
  std::string FileName() const;
  // The container's short name; single pictures are all "image2".
  std::string FormatName() const;
  const std::string& ForcedFormat() const { return forcedFormat_; }

  // Stream facts; -1 when no file is open.
  int64_t FileSize() const { return fileSize_; }
  int StreamCount() const { return streamCount_; }
  int ProgramCount() const { return programCount_; }
  int AudioStreamCount() const { return audioStreamCount_; }
  int VideoStreamCount() const { return videoStreamCount_; }
  int SubtitleStreamCount() const { return subtitleStreamCount_; }
  int FirstAudioStreamIndex() const { return firstAudioStreamIndex_; }
  int FirstVideoStreamIndex() const { return firstVideoStreamIndex_; }
  int FirstSubtitleStreamIndex() const { return firstSubtitleStreamIndex_; }

  const std::string& LastErrMsg() const { return lastErrMsg_; }
  AVFormatContext* FormatContext() const { return formatContext_; }
  // The plug-in format reading the owned file, if any.
  zv::engine::PluginReader* PluginReader() const { return extras_.reader.get(); }
  bool OwnsContext() const { return owned_ != nullptr; }

  // Options handed to the library when opening and probing.
  void SetFormatOption(const std::string& name, const std::string& value);
  void SetCodecOption(const std::string& name, const std::string& value);

  int swsFlags = SWS_BICUBIC;
  bool triggerEventInMainThread = true;
  BeforeFindStreamInfoEvent onBeforeFindStreamInfo;
  EngineComponent* owner;

  // Steady-clock microseconds when the current blocking read began. Another
  // thread may store 0 to cancel the read; the largest value means no limit.
  static constexpr int64_t NoReadLimit = std::numeric_limits<int64_t>::max();
  std::atomic<int64_t> readStartTime{NoReadLimit};
  static int64_t Now();

 protected:
  // LastErrMsg := the text, and the text to the log.
  void Report(LogLevel level, const std::string& msg);
  void Log(LogLevel level, const std::string& msg) const;
  virtual void FileOpened() {}
  AVDictionary* CodecOptions() const { return codecOptions_.get(); }
  bool IsStillPicture() const { return FormatName() == "image2"; }

  std::string lastErrMsg_;

 private:
  static int ReadTimeoutCallback(void* opaque);
  int CheckReadTimeout();
  void FireBeforeFindStreamInfo(AVFormatContext* context);
  void FillStreamFacts();
  void ClearStreamFacts();

  AVFormatContext* formatContext_ = nullptr;
  InputContextPtr owned_;
  InputExtras extras_;  // the engine's own I/O and plug-in reader of owned_
  DictionaryPtr formatOptions_;
  DictionaryPtr codecOptions_;
  std::string forcedFormat_;
  int64_t fileSize_ = -1;
  int streamCount_ = -1, programCount_ = -1;
  int audioStreamCount_ = -1, videoStreamCount_ = -1, subtitleStreamCount_ = -1;
  int firstAudioStreamIndex_ = -1, firstVideoStreamIndex_ = -1, firstSubtitleStreamIndex_ = -1;
};

class Decoder : public DecoderBase {
 public:
  explicit Decoder(EngineComponent* owner = nullptr);
  ~Decoder() override;

  void CloseFile() override;

  // position in microseconds, or a byte offset with sfByte.
  bool Seek(int64_t position, SeekFlags flags);
  // The next picture of the stream (-1: the selected or first video stream).
  bool Decode(int streamIndex = -1);
  bool DecodePreviousFrame(int streamIndex = -1);
  // Leaves the decoder on a decoded key frame before the current picture.
  bool SeekPreviousKeyFrame(int streamIndex = -1);
  // Seeks and decodes to the picture showing at time (microseconds): the
  // first at or after it, or the last picture when time lies past its start
  // (the duration, say).
  bool DecodeAt(int64_t time, int streamIndex = -1);
  bool CopyToBitmap(Bitmap& bitmap);
  // Whether a video decoder, a decoded picture or conversion memory is held;
  // none is after CloseFile.
  bool HoldsPictureMemory() const;

  // Deinterlace every picture; switched off by the decoder when it fails.
  bool deinterlace = false;

  FormatConverter& Converter() { return converter_; }
  int SelectedStream() const { return selectedStream_; }
  int CurrentStream() const { return currentStream_; }
  AVRational FrameRate() const { return frameRate_; }
  bool EndOfStream() const { return endOfStream_; }
  bool Draining() const { return draining_; }

  // The current picture.
  AVPixelFormat PixFmt() const { return pixFmt_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool KeyFrame() const { return keyFrame_; }
  AVPictureType PictType() const { return pictType_; }
  // Microseconds from the stream's start; AV_NOPTS_VALUE when unknown.
  int64_t FramePTS() const { return framePTS_; }
  int64_t PrevPTS() const { return prevPTS_; }
  int64_t PacketDTS() const { return packetDTS_; }
  int64_t PacketPTS() const { return packetPTS_; }
  int PacketStreamIndex() const { return packetStreamIndex_; }
  int64_t PacketPos() const { return packetPos_; }
  bool PictureReady() const { return pictureReady_; }
  const zv::engine::Picture& Picture() const { return picture_; }

 protected:
  void FileOpened() override;

 private:
  struct PacketFacts {
    int64_t dts = AV_NOPTS_VALUE;
    int64_t pts = AV_NOPTS_VALUE;
    int64_t pos = -1;
    int streamIndex = -1;
    int flags = 0;
  };

  bool RequireOwnedFile();
  int SelectVideoStream(int streamIndex);
  bool OpenVideoDecoder(int streamIndex);
  void CloseVideoDecoder();
  void ResetFrame();
  void DropHeldPicture();
  bool SeekTo(int64_t target, int flags);
  void SettleBefore(int64_t position, int64_t target, int flags);
  int64_t LastPictureTime() const;
  bool ReceivePicture(int streamIndex);
  bool FinishDraining();
  void UsePicture();
  int64_t PictureTime(const AVFrame* frame) const;
  void StoreFrame(const zv::engine::Picture& picture);
  int64_t IoPosition() const;

  FormatConverter converter_;
  int selectedStream_ = -1;
  int currentStream_ = -1;
  AVRational frameRate_{0, 0};
  CodecContextPtr videoCodec_;
  int videoCodecStream_ = -1;
  bool endOfStream_ = false;
  bool draining_ = false;
  int drainCause_ = 0;  // the read error that started the draining

  FramePtr frame_;  // the decoded picture, referenced rather than copied
  PacketPtr packet_;
  PacketFacts lastPacket_;  // the packet the picture came out with
  bool held_ = false;       // frame_ holds a picture a seek decoded ahead
  PacketFacts heldPacket_;
  PictureBuffer deinterlaceBuffer_;

  AVPixelFormat pixFmt_ = AV_PIX_FMT_NONE;
  int width_ = -1, height_ = -1;
  bool keyFrame_ = false;
  AVPictureType pictType_ = AV_PICTURE_TYPE_NONE;
  int64_t framePTS_ = AV_NOPTS_VALUE;
  int64_t prevPTS_ = AV_NOPTS_VALUE;
  int64_t prevPrevPTS_ = AV_NOPTS_VALUE;  // for extrapolating times while draining
  int64_t packetDTS_ = AV_NOPTS_VALUE, packetPTS_ = AV_NOPTS_VALUE;
  int packetStreamIndex_ = -1;
  int64_t packetPos_ = -1;
  bool pictureReady_ = false;
  zv::engine::Picture picture_;
};

}  // namespace zv::engine
