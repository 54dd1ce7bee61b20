// Opening inputs with the plug-in registry consulted first. An address with a
// registered protocol prefix is read through a custom I/O context over that
// protocol; when a registered input format claims the bytes (by probe score)
// or is named, an engine-side reader runs it: the plug-in fills the format
// context's streams and produces the packets. Either way the caller gets an
// ordinary AVFormatContext and reads it through ReadInputPacket/SeekInput.
#pragma once

#include <memory>
#include <string>

#include "engine/MediaHandles.h"
#include "engine/PluginABI.h"
#include "engine/InputSource.h"

namespace zv::engine {

// A running plug-in input format; closes it when destroyed, which must happen
// before its format context is closed.
class PluginReader {
 public:
  PluginReader(const ZvInputFormat& table, void* state, AVFormatContext* context)
      : table_(table), state_(state), context_(context) {}
  ~PluginReader();
  PluginReader(const PluginReader&) = delete;
  PluginReader& operator=(const PluginReader&) = delete;

  int ReadPacket(AVPacket* packet);
  int Seek(int streamIndex, int64_t timestamp, int flags);

 private:
  ZvInputFormat table_;
  void* state_;
  AVFormatContext* context_;
};

// What stands behind an opened input besides its format context. Members are
// destroyed reader first, source last, around the context the caller closes
// in between (see CloseInput).
struct InputExtras {
  std::unique_ptr<InputSource> source;
  std::unique_ptr<PluginReader> reader;
};

// Like avformat_open_input: *context is allocated by the caller (flags and
// interrupt callback set) and freed on failure. format forces a library
// format; pluginFormat (when format is null) forces a registered one.
// extras.Source may already hold the engine's own source for the address
// (a named pipe); otherwise one is made for a plug-in protocol.
int OpenInput(AVFormatContext** context, const std::string& url, const AVInputFormat* format,
              const std::string& pluginFormat, AVDictionary** options, InputExtras& extras);

// Closes in the right order: reader, context, source.
void CloseInput(InputContextPtr& context, InputExtras& extras);

// av_read_frame, or the plug-in's reader.
int ReadInputPacket(AVFormatContext* context, PluginReader* reader, AVPacket* packet);
// avformat_seek_file / av_seek_frame, or the plug-in's reader (which seeks
// to timestamp whatever the range).
int SeekInputFile(AVFormatContext* context, PluginReader* reader, int streamIndex, int64_t min, int64_t timestamp,
                  int64_t max, int flags);
int SeekInputFrame(AVFormatContext* context, PluginReader* reader, int streamIndex, int64_t timestamp, int flags);

}  // namespace zv::engine
