// The input opener with the plug-in registry in front of libavformat.
#include "PluginInput.h"

#include <vector>

#include "PluginRegistry.h"

namespace zv {
namespace {

constexpr int ProbeSize = 2048;

// The registered format that claims the bytes ahead of every library
// format, if any. The I/O context is back at its start afterwards.
std::optional<TPluginFormat> ProbeSource(AVIOContext* APb, const std::string& AUrl) {
  if (!HasPluginFormats()) return std::nullopt;
  std::vector<uint8_t> buffer(ProbeSize + AVPROBE_PADDING_SIZE, 0);
  const int got = ff::avio_read(APb, buffer.data(), ProbeSize);
  AVProbeData data{};
  data.filename = AUrl.c_str();
  data.buf = buffer.data();
  data.buf_size = got > 0 ? got : 0;
  int pluginScore = 0, libraryScore = 0;
  std::optional<TPluginFormat> format = ProbePluginFormats(data, pluginScore);
  ff::av_probe_input_format3(&data, 1, &libraryScore);
  ff::avio_seek(APb, 0, SEEK_SET);
  if (format && pluginScore > libraryScore) return format;
  return std::nullopt;
}

int OpenPluginFormat(AVFormatContext** AContext, const std::string& AUrl, const TPluginFormat& AFormat,
                     TInputExtras& AExtras) {
  AVFormatContext* ic = *AContext;
  ic->iformat = AFormat.Descriptor;
  ic->url = ff::av_strdup(AUrl.c_str());
  ic->duration = AV_NOPTS_VALUE;
  ic->start_time = AV_NOPTS_VALUE;
  void* state = nullptr;
  const int ret = ic->url ? AFormat.Table.read_header(ic, &state) : AVERROR(ENOMEM);
  if (ret < 0) {
    if (state) AFormat.Table.read_close(state, ic);
    ff::avformat_free_context(ic);
    *AContext = nullptr;
    return ret;
  }
  AExtras.Reader = std::make_unique<TPluginReader>(AFormat.Table, state, ic);
  return 0;
}

}  // namespace

TPluginReader::~TPluginReader() { FTable.read_close(FState, FContext); }

int TPluginReader::ReadPacket(AVPacket* APacket) {
  ff::av_packet_unref(APacket);
  const int ret = FTable.read_packet(FState, FContext, APacket);
  if (ret < 0) {
    ff::av_packet_unref(APacket);
    return ret;
  }
  if (APacket->stream_index < 0 || APacket->stream_index >= static_cast<int>(FContext->nb_streams)) {
    ff::av_packet_unref(APacket);
    return AVERROR_BUG;
  }
  return 0;
}

int TPluginReader::Seek(int AStreamIndex, int64_t ATimestamp, int AFlags) {
  if (!FTable.read_seek) return AVERROR(ENOSYS);
  return FTable.read_seek(FState, FContext, AStreamIndex, ATimestamp, AFlags);
}

int OpenInput(AVFormatContext** AContext, const std::string& AUrl, const AVInputFormat* AFormat,
              const std::string& APluginFormat, AVDictionary** AOptions, TInputExtras& AExtras) {
  AVFormatContext* ic = *AContext;
  std::unique_lock<std::mutex> openLock;
  if (!AExtras.Source)
    if (std::optional<TPluginProtocol> protocol = FindPluginProtocol(AUrl)) {
      openLock = std::unique_lock(PluginOpenLock());
      int ret = 0;
      AExtras.Source = std::make_unique<TProtocolSource>(protocol->Table, AUrl, ret);
      if (ret < 0) {
        AExtras.Source.reset();
        ff::avformat_free_context(ic);
        *AContext = nullptr;
        return ret;
      }
    }
  if (AExtras.Source) {
    ic->pb = AExtras.Source->Context();
    ic->flags |= AVFMT_FLAG_CUSTOM_IO;
  }

  std::optional<TPluginFormat> pluginFormat;
  if (!AFormat && !APluginFormat.empty())
    pluginFormat = FindPluginFormat(APluginFormat);
  else if (!AFormat && openLock.owns_lock())
    pluginFormat = ProbeSource(ic->pb, AUrl);
  if (pluginFormat) return OpenPluginFormat(AContext, AUrl, *pluginFormat, AExtras);
  if (openLock.owns_lock()) openLock.unlock();
  return ff::avformat_open_input(AContext, AUrl.c_str(), AFormat, AOptions);
}

void CloseInput(TInputContextPtr& AContext, TInputExtras& AExtras) {
  AExtras.Reader.reset();
  AContext.reset();
  AExtras.Source.reset();
}

int ReadInputPacket(AVFormatContext* AContext, TPluginReader* AReader, AVPacket* APacket) {
  return AReader ? AReader->ReadPacket(APacket) : ff::av_read_frame(AContext, APacket);
}

int SeekInputFile(AVFormatContext* AContext, TPluginReader* AReader, int AStreamIndex, int64_t AMin,
                  int64_t ATimestamp, int64_t AMax, int AFlags) {
  if (AReader) return AReader->Seek(AStreamIndex, ATimestamp, AFlags);
  return ff::avformat_seek_file(AContext, AStreamIndex, AMin, ATimestamp, AMax, AFlags);
}

int SeekInputFrame(AVFormatContext* AContext, TPluginReader* AReader, int AStreamIndex, int64_t ATimestamp,
                   int AFlags) {
  if (AReader) return AReader->Seek(AStreamIndex, ATimestamp, AFlags);
  return ff::av_seek_frame(AContext, AStreamIndex, ATimestamp, AFlags);
}

}  // namespace zv
