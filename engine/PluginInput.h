// Opening inputs with the plug-in registry consulted first. An address with a
// registered protocol prefix is read through a custom I/O context over that
// protocol; when a registered input format claims the bytes (by probe score)
// or is named, an engine-side reader runs it: the plug-in fills the format
// context's streams and produces the packets. Either way the caller gets an
// ordinary AVFormatContext and reads it through ReadInputPacket/SeekInput.
#pragma once

#include <memory>
#include <string>

#include "FFPtr.h"
#include "InputSource.h"
#include "PluginABI.h"

namespace zv {

// A running plug-in input format; closes it when destroyed, which must happen
// before its format context is closed.
class TPluginReader {
 public:
  TPluginReader(const ZvInputFormat& ATable, void* AState, AVFormatContext* AContext)
      : FTable(ATable), FState(AState), FContext(AContext) {}
  ~TPluginReader();
  TPluginReader(const TPluginReader&) = delete;
  TPluginReader& operator=(const TPluginReader&) = delete;

  int ReadPacket(AVPacket* APacket);
  int Seek(int AStreamIndex, int64_t ATimestamp, int AFlags);

 private:
  ZvInputFormat FTable;
  void* FState;
  AVFormatContext* FContext;
};

// What stands behind an opened input besides its format context. Members are
// destroyed reader first, source last, around the context the caller closes
// in between (see CloseInput).
struct TInputExtras {
  std::unique_ptr<TInputSource> Source;
  std::unique_ptr<TPluginReader> Reader;
};

// Like avformat_open_input: *AContext is allocated by the caller (flags and
// interrupt callback set) and freed on failure. AFormat forces a library
// format; APluginFormat (when AFormat is null) forces a registered one.
// AExtras.Source may already hold the engine's own source for the address
// (a named pipe); otherwise one is made for a plug-in protocol.
int OpenInput(AVFormatContext** AContext, const std::string& AUrl, const AVInputFormat* AFormat,
              const std::string& APluginFormat, AVDictionary** AOptions, TInputExtras& AExtras);

// Closes in the right order: reader, context, source.
void CloseInput(TInputContextPtr& AContext, TInputExtras& AExtras);

// av_read_frame, or the plug-in's reader.
int ReadInputPacket(AVFormatContext* AContext, TPluginReader* AReader, AVPacket* APacket);
// avformat_seek_file / av_seek_frame, or the plug-in's reader (which seeks
// to ATimestamp whatever the range).
int SeekInputFile(AVFormatContext* AContext, TPluginReader* AReader, int AStreamIndex, int64_t AMin,
                  int64_t ATimestamp, int64_t AMax, int AFlags);
int SeekInputFrame(AVFormatContext* AContext, TPluginReader* AReader, int AStreamIndex, int64_t ATimestamp,
                   int AFlags);

}  // namespace zv
