// libdvddec.so: the exported C interface (title table queries, what was
// wrong with the source, initialisation), and the "opendvd"/"dve" protocols and "dvd2" input format
// it registers with the engine.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "dvd/plugin/DvdReader.h"
#include "dvd/plugin/DvdRequest.h"
#include "dvd/plugin/DvdScan.h"
#include "dvd/plugin/DvdStream.h"
#include "dvd/plugin/DvdTitles.h"
#include "engine/PluginABI.h"

// Puts a DVD title within the engine's reach, as plain C functions for the host and as callback
// tables for the engine. Opening an "opendvd" address records its request and then serves only a
// short signature; the "dvd2" probe recognises that signature, and its header reader fetches the
// recorded request to open the real reader. So the "opendvd" open has to come before the header
// read. The "dve" protocol is a thin layer over TitleStream. The title queries share one scan
// result under one lock.
#define ZV_EXPORT extern "C" __attribute__((visibility("default")))

namespace zv::dvd::plugin {
namespace {

constexpr uint32_t PluginVersion = 0x00010000;
const char Signature[] = "DVDSJ";
// The characters without the terminating zero; the read and the probe must agree on this length.
constexpr int SignatureSize = 5;

// The table of the source last enumerated, and what was wrong with it.
std::mutex gTitlesLock;
// Touched only with gTitlesLock held. Each enumeration replaces it whole, so an index from an
// earlier one no longer applies.
ScanResult gScan;

// ---- "opendvd": the address itself; its bytes only say "a DVD title" ----

struct OpenDvd {
  TitleRequest request;
};

int OpenDvdOpen(void** givenHandle, const char* url) {
  auto handle = std::make_unique<OpenDvd>();
  // A null address is parsed as an empty one. On failure the unique_ptr frees the handle and the
  // current request stays as it was.
  if (!ParseOpenDvdAddress(url ? url : "", handle->request)) return AVERROR(ENAMETOOLONG);
  // The bytes read later say nothing about path or title, so Dvd2ReadHeader gets them through this
  // shared request.
  SetCurrentRequest(handle->request);
  *givenHandle = handle.release();
  return 0;
}

int OpenDvdRead(void* givenHandle, uint8_t* buffer, int givenSize) {
  const OpenDvd& handle = *static_cast<OpenDvd*>(givenHandle);
  if (handle.request.position != 0) return 0;
  // A buffer shorter than the signature gets only its beginning.
  const int size = std::min(givenSize, SignatureSize);
  std::memcpy(buffer, Signature, static_cast<size_t>(size));
  return size;
}

int64_t OpenDvdSeek(void* givenHandle, int64_t offset, int whence) {
  // AVSEEK_SIZE asks for the length instead of moving; that query is refused and the position is
  // left alone.
  if (whence & AVSEEK_SIZE) return AVERROR(ENOSYS);
  OpenDvd& handle = *static_cast<OpenDvd*>(givenHandle);
  handle.request.position = offset;
  return offset;
}

void OpenDvdClose(void* handle) { delete static_cast<OpenDvd*>(handle); }

// ---- "dve": a title's program stream ----

int DveOpen(void** handle, const char* url) {
  TitleRequest request;
  if (!ParseDveAddress(url ? url : "", request)) return AVERROR(EINVAL);
  std::unique_ptr<TitleStream> stream;
  const int ret = TitleStream::Open(request, stream);
  // The handle is written only on success; from then on the engine owns the stream until DveClose
  // deletes it.
  if (ret < 0) return ret;
  *handle = stream.release();
  return 0;
}

int DveRead(void* handle, uint8_t* buffer, int size) { return static_cast<TitleStream*>(handle)->Read(buffer, size); }

int64_t DveSeek(void* handle, int64_t offset, int whence) {
  return static_cast<TitleStream*>(handle)->Seek(offset, whence);
}

void DveClose(void* handle) { delete static_cast<TitleStream*>(handle); }

// ---- "dvd2" ----

int Dvd2Probe(const AVProbeData* data) {
  // The size test comes first, so memcmp cannot run past a short probe buffer. A match gives the
  // top score.
  return data->buf_size >= SignatureSize && std::memcmp(data->buf, Signature, SignatureSize) == 0 ? AVPROBE_SCORE_MAX
                                                                                                  : 0;
}

int Dvd2ReadHeader(AVFormatContext* context, void** state) {
  std::unique_ptr<DvdReader> reader;
  const int ret = DvdReader::Open(context, CurrentRequest(), reader);
  if (ret < 0) return ret;
  *state = reader.release();
  return 0;
}

int Dvd2ReadPacket(void* state, AVFormatContext*, AVPacket* packet) {
  return static_cast<DvdReader*>(state)->ReadPacket(packet);
}

int Dvd2ReadSeek(void* state, AVFormatContext*, int streamIndex, int64_t timestamp, int flags) {
  return static_cast<DvdReader*>(state)->Seek(streamIndex, timestamp, (flags & AVSEEK_FLAG_BYTE) != 0);
}

void Dvd2ReadClose(void* state, AVFormatContext*) { delete static_cast<DvdReader*>(state); }

}  // namespace
}  // namespace zv::dvd::plugin

using namespace zv::dvd::plugin;

ZV_EXPORT int DVDInitialize() {
  // Static, so the tables whose addresses are handed to the engine outlive this call.
  static const ZvProtocol openDvd = {sizeof(ZvProtocol), ZV_PLUGIN_API_VERSION, "opendvd",    &OpenDvdOpen,
                                     &OpenDvdRead,       &OpenDvdSeek,          &OpenDvdClose};
  static const ZvProtocol dve = {sizeof(ZvProtocol), ZV_PLUGIN_API_VERSION, "dve", &DveOpen, &DveRead, &DveSeek,
                                 &DveClose};
  static const ZvInputFormat dvd2 = {
      sizeof(ZvInputFormat), ZV_PLUGIN_API_VERSION, "dvd2",        "DVD demuxer", "dvd2", &Dvd2Probe,
      &Dvd2ReadHeader,       &Dvd2ReadPacket,       &Dvd2ReadSeek, &Dvd2ReadClose};
  // Registration stops at the first refusal; 1 is returned only when all three were accepted.
  return zv_register_protocol(&openDvd) == 0 && zv_register_protocol(&dve) == 0 && zv_register_input_format(&dvd2) == 0
             ? 1
             : 0;
}

ZV_EXPORT int DVDEnumTitle(const char* path) {
  std::lock_guard lock(gTitlesLock);
  // Cleared before the path is checked, so a refused path leaves an empty table instead of the
  // previous source's titles.
  gScan = {};
  if (!path || std::strlen(path) > MaxPathLength) return 0;
  gScan = ScanTitlesApart(NormalisePath(path));
  // Counts entries that hold no record too, so a caller must still check what DVDGetTitle returns
  // for each index.
  return static_cast<int>(gScan.titles.size());
}

ZV_EXPORT int DVDGetTitle(int index, zv::dvd::DvdTitleRecord* record) {
  std::lock_guard lock(gTitlesLock);
  // Indexes start at 0. An entry without a record gives 0, as an index out of range does, and the
  // caller's record is left untouched.
  if (!record || index < 0 || index >= static_cast<int>(gScan.titles.size()) || !gScan.titles[index]) return 0;
  *record = *gScan.titles[index];
  return 1;
}

// What was wrong with the source last enumerated (damaged files, a failed
// scan), one line each; snprintf's contract: the text's length is returned.
ZV_EXPORT int DVDGetLastError(char* buffer, int givenSize) {
  std::lock_guard lock(gTitlesLock);
  if (buffer && givenSize > 0) {
    // One byte is kept for the terminating zero: with 25 characters of text and givenSize 10, 9
    // are copied, buffer[9] becomes 0 and 25 is returned. A null buffer just asks for the length.
    const size_t size = std::min(gScan.problems.size(), static_cast<size_t>(givenSize) - 1);
    std::memcpy(buffer, gScan.problems.data(), size);
    buffer[size] = 0;
  }
  return static_cast<int>(gScan.problems.size());
}

ZV_EXPORT uint32_t DVDGetLibVersion() { return PluginVersion; }

// No parameters are defined yet: every name is refused.
ZV_EXPORT int DVDSetParam(const char*, const char*) { return 0; }
