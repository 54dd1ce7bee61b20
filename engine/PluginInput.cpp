// The input opener with the plug-in registry in front of libavformat.
#include "engine/PluginInput.h"

#include <vector>

#include "engine/PluginRegistry.h"

namespace zv::engine {
namespace {

// The probe buffer gets AVPROBE_PADDING_SIZE zero bytes on top of this, because libavformat's
// probe functions may read past buf_size.
constexpr int ProbeSize = 2048;

// The registered format that claims the bytes ahead of every library
// format, if any. The I/O context is back at its start afterwards.
std::optional<PluginFormat> ProbeSource(AVIOContext* pb, const std::string& url) {
  // With no format registered nothing is read at all, and libavformat does its own probing later.
  if (!HasPluginFormats()) return std::nullopt;
  std::vector<uint8_t> buffer(ProbeSize + AVPROBE_PADDING_SIZE, 0);
  const int got = ff::avio_read(pb, buffer.data(), ProbeSize);
  AVProbeData data{};
  data.filename = url.c_str();
  data.buf = buffer.data();
  // A failed read counts as zero bytes, so the probes still run with the file name to go by.
  data.buf_size = got > 0 ? got : 0;
  int pluginScore = 0, libraryScore = 0;
  std::optional<PluginFormat> format = ProbePluginFormats(data, pluginScore);
  ff::av_probe_input_format3(&data, 1, &libraryScore);
  // Whoever wins reads the header from the first byte, so the probed bytes must be given back.
  ff::avio_seek(pb, 0, SEEK_SET);
  // A tie goes to the library: a plug-in scoring 50 against a library format's 50 is passed over,
  // one scoring 51 wins.
  if (format && pluginScore > libraryScore) return format;
  return std::nullopt;
}

int OpenPluginFormat(AVFormatContext** context, const std::string& url, const PluginFormat& format,
                     InputExtras& extras) {
  AVFormatContext* ic = *context;
  ic->iformat = format.descriptor;
  ic->url = ff::av_strdup(url.c_str());
  ic->duration = AV_NOPTS_VALUE;
  ic->start_time = AV_NOPTS_VALUE;
  void* state = nullptr;
  // state starts as null so that a failed read_header shows whether it left something to close;
  // read_close runs only when it did.
  const int ret = ic->url ? format.table.read_header(ic, &state) : AVERROR(ENOMEM);
  if (ret < 0) {
    if (state) format.table.read_close(state, ic);
    // The I/O context is not freed here: it belongs to extras.source, which stays with the caller.
    ff::avformat_free_context(ic);
    *context = nullptr;
    return ret;
  }
  extras.reader = std::make_unique<PluginReader>(format.table, state, ic);
  return 0;
}

}  // namespace

PluginReader::~PluginReader() { table_.read_close(state_, context_); }

int PluginReader::ReadPacket(AVPacket* packet) {
  // The plug-in starts from a blank packet, so one that sets no stream_index delivers to stream 0.
  ff::av_packet_unref(packet);
  const int ret = table_.read_packet(state_, context_, packet);
  if (ret < 0) {
    ff::av_packet_unref(packet);
    return ret;
  }
  // Stops an index without a stream here, before a caller can use it to look into
  // context->streams.
  if (packet->stream_index < 0 || packet->stream_index >= static_cast<int>(context_->nb_streams)) {
    ff::av_packet_unref(packet);
    return AVERROR_BUG;
  }
  return 0;
}

int PluginReader::Seek(int streamIndex, int64_t timestamp, int flags) {
  if (!table_.read_seek) return AVERROR(ENOSYS);
  return table_.read_seek(state_, context_, streamIndex, timestamp, flags);
}

int OpenInput(AVFormatContext** context, const std::string& url, const AVInputFormat* format,
              const std::string& givenPluginFormat, AVDictionary** options, InputExtras& extras) {
  AVFormatContext* ic = *context;
  std::unique_lock<std::mutex> openLock;
  if (!extras.source)
    if (std::optional<PluginProtocol> protocol = FindPluginProtocol(url)) {
      // Taken before the protocol's open, which the ProtocolSource constructor reports through
      // ret, and kept until OpenPluginFormat has returned. Owning it also marks, further down,
      // that this call made the source from a plug-in protocol.
      openLock = std::unique_lock(PluginOpenLock());
      int ret = 0;
      extras.source = std::make_unique<ProtocolSource>(protocol->table, url, ret);
      if (ret < 0) {
        extras.source.reset();
        ff::avformat_free_context(ic);
        *context = nullptr;
        return ret;
      }
    }
  if (extras.source) {
    ic->pb = extras.source->Context();
    // Keeps libavformat from closing pb itself, since the source owns it.
    ic->flags |= AVFMT_FLAG_CUSTOM_IO;
  }

  std::optional<PluginFormat> pluginFormat;
  if (!format && !givenPluginFormat.empty())
    pluginFormat = FindPluginFormat(givenPluginFormat);
  else if (!format && openLock.owns_lock())
    pluginFormat = ProbeSource(ic->pb, url);
  if (pluginFormat) return OpenPluginFormat(context, url, *pluginFormat, extras);
  // A library format needs no hand-over between protocol and header, so other opens need not wait
  // for avformat_open_input.
  if (openLock.owns_lock()) openLock.unlock();
  return ff::avformat_open_input(context, url.c_str(), format, options);
}

void CloseInput(InputContextPtr& context, InputExtras& extras) {
  // The plug-in's read_close still receives the context, and the context still refers to the
  // source's I/O, hence this order.
  extras.reader.reset();
  context.reset();
  extras.source.reset();
}

int ReadInputPacket(AVFormatContext* context, PluginReader* reader, AVPacket* packet) {
  return reader ? reader->ReadPacket(packet) : ff::av_read_frame(context, packet);
}

int SeekInputFile(AVFormatContext* context, PluginReader* reader, int streamIndex, int64_t min, int64_t timestamp,
                  int64_t max, int flags) {
  if (reader) return reader->Seek(streamIndex, timestamp, flags);
  return ff::avformat_seek_file(context, streamIndex, min, timestamp, max, flags);
}

int SeekInputFrame(AVFormatContext* context, PluginReader* reader, int streamIndex, int64_t timestamp, int flags) {
  if (reader) return reader->Seek(streamIndex, timestamp, flags);
  return ff::av_seek_frame(context, streamIndex, timestamp, flags);
}

}  // namespace zv::engine
