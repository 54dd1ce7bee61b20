// libdvddec.so: the exported C interface (title table queries, what was
// wrong with the source, initialisation), and the "opendvd"/"dve" protocols and "dvd2" input format
// it registers with the engine.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "DvdReader.h"
#include "DvdRequest.h"
#include "DvdScan.h"
#include "DvdStream.h"
#include "DvdTitles.h"
#include "PluginABI.h"

// Connects the engine's C callbacks to the title stream and the reader, and answers title queries
// from a stored scan. Opening an "opendvd" address records the parsed request and then serves a
// short signature; the "dvd2" probe recognises that signature, and its header callback opens a
// reader on the current request. Handles cross the C boundary as raw pointers, released from their
// owners on success and deleted by the matching close callback. The scan result is shared by the
// enumeration, title and error queries, which all take the same lock.
#define ZV_EXPORT extern "C" __attribute__((visibility("default")))

namespace zvdvd {
namespace {

constexpr uint32_t PluginVersion = 0x00010000;
const char Signature[] = "DVDSJ";
// The five letters without the string's closing zero, as both the read and the probe count them.
constexpr int SignatureSize = 5;

// The table of the source last enumerated, and what was wrong with it.
std::mutex gTitlesLock;
TScanResult gScan;

// ---- "opendvd": the address itself; its bytes only say "a DVD title" ----

struct TOpenDvd {
  TTitleRequest Request;
};

int OpenDvdOpen(void** AHandle, const char* AUrl) {
  auto handle = std::make_unique<TOpenDvd>();
  // Whatever address the parser refuses gets this one error; the handle is then freed here and
  // AHandle stays untouched.
  if (!ParseOpenDvdAddress(AUrl ? AUrl : "", handle->Request)) return AVERROR(ENAMETOOLONG);
  SetCurrentRequest(handle->Request);
  *AHandle = handle.release();
  return 0;
}

int OpenDvdRead(void* AHandle, uint8_t* ABuffer, int ASize) {
  const TOpenDvd& handle = *static_cast<TOpenDvd*>(AHandle);
  // The signature exists at position 0 alone; a request positioned anywhere else reads as empty.
  if (handle.Request.Position != 0) return 0;
  const int size = std::min(ASize, SignatureSize);
  std::memcpy(ABuffer, Signature, static_cast<size_t>(size));
  return size;
}

int64_t OpenDvdSeek(void* AHandle, int64_t AOffset, int AWhence) {
  // A size query must be refused before the position is touched, since it is a question and not a
  // move.
  if (AWhence & AVSEEK_SIZE) return AVERROR(ENOSYS);
  TOpenDvd& handle = *static_cast<TOpenDvd*>(AHandle);
  handle.Request.Position = AOffset;
  return AOffset;
}

void OpenDvdClose(void* AHandle) { delete static_cast<TOpenDvd*>(AHandle); }

// ---- "dve": a title's program stream ----

int DveOpen(void** AHandle, const char* AUrl) {
  TTitleRequest request;
  if (!ParseDveAddress(AUrl ? AUrl : "", request)) return AVERROR(EINVAL);
  std::unique_ptr<TTitleStream> stream;
  // The stream stays owned here until it has opened, so a failed open hands the engine no handle
  // to close.
  const int ret = TTitleStream::Open(request, stream);
  if (ret < 0) return ret;
  *AHandle = stream.release();
  return 0;
}

int DveRead(void* AHandle, uint8_t* ABuffer, int ASize) { return static_cast<TTitleStream*>(AHandle)->Read(ABuffer, ASize); }

int64_t DveSeek(void* AHandle, int64_t AOffset, int AWhence) {
  return static_cast<TTitleStream*>(AHandle)->Seek(AOffset, AWhence);
}

void DveClose(void* AHandle) { delete static_cast<TTitleStream*>(AHandle); }

// ---- "dvd2" ----

int Dvd2Probe(const AVProbeData* AData) {
  // The length is tested first so that the comparison cannot run past a short probe buffer.
  return AData->buf_size >= SignatureSize && std::memcmp(AData->buf, Signature, SignatureSize) == 0
             ? AVPROBE_SCORE_MAX
             : 0;
}

int Dvd2ReadHeader(AVFormatContext* AContext, void** AState) {
  std::unique_ptr<TDvdReader> reader;
  // The title comes from the current request and not from AContext, so the "opendvd" address has
  // to be opened before this runs.
  const int ret = TDvdReader::Open(AContext, CurrentRequest(), reader);
  if (ret < 0) return ret;
  *AState = reader.release();
  return 0;
}

int Dvd2ReadPacket(void* AState, AVFormatContext*, AVPacket* APacket) {
  return static_cast<TDvdReader*>(AState)->ReadPacket(APacket);
}

int Dvd2ReadSeek(void* AState, AVFormatContext*, int AStreamIndex, int64_t ATimestamp, int AFlags) {
  return static_cast<TDvdReader*>(AState)->Seek(AStreamIndex, ATimestamp, (AFlags & AVSEEK_FLAG_BYTE) != 0);
}

void Dvd2ReadClose(void* AState, AVFormatContext*) { delete static_cast<TDvdReader*>(AState); }

}  // namespace
}  // namespace zvdvd

using namespace zvdvd;

ZV_EXPORT int DVDInitialize() {
  // The tables are static so that the pointers given to the engine stay valid after this returns.
  static const ZvProtocol openDvd = {sizeof(ZvProtocol), ZV_PLUGIN_API_VERSION, "opendvd", &OpenDvdOpen,
                                     &OpenDvdRead,       &OpenDvdSeek,          &OpenDvdClose};
  static const ZvProtocol dve = {sizeof(ZvProtocol), ZV_PLUGIN_API_VERSION, "dve", &DveOpen, &DveRead, &DveSeek,
                                 &DveClose};
  static const ZvInputFormat dvd2 = {sizeof(ZvInputFormat), ZV_PLUGIN_API_VERSION, "dvd2",           "DVD demuxer",
                                     "dvd2",                &Dvd2Probe,           &Dvd2ReadHeader, &Dvd2ReadPacket,
                                     &Dvd2ReadSeek,         &Dvd2ReadClose};
  // Registration stops at the first failure and returns 0; whatever was registered before it is
  // not taken back here.
  return zv_register_protocol(&openDvd) == 0 && zv_register_protocol(&dve) == 0 &&
                 zv_register_input_format(&dvd2) == 0
             ? 1
             : 0;
}

ZV_EXPORT int DVDEnumTitle(const char* APath) {
  std::lock_guard lock(gTitlesLock);
  // Cleared before the path is checked, so a null or overlong path leaves an empty table and not
  // the previous disc's titles.
  gScan = {};
  if (!APath || std::strlen(APath) > MaxPathLength) return 0;
  gScan = ScanTitlesApart(NormalisePath(APath));
  // The number of slots, empty ones included; DVDGetTitle returns 0 for an empty slot, so a caller
  // must check each result.
  return static_cast<int>(gScan.Titles.size());
}

ZV_EXPORT int DVDGetTitle(int AIndex, zv::TDVDTitleRecord* ARecord) {
  std::lock_guard lock(gTitlesLock);
  if (!ARecord || AIndex < 0 || AIndex >= static_cast<int>(gScan.Titles.size()) || !gScan.Titles[AIndex]) return 0;
  *ARecord = *gScan.Titles[AIndex];
  return 1;
}

// What was wrong with the source last enumerated (damaged files, a failed
// scan), one line each; snprintf's contract: the text's length is returned.
ZV_EXPORT int DVDGetLastError(char* ABuffer, int ASize) {
  std::lock_guard lock(gTitlesLock);
  if (ABuffer && ASize > 0) {
    // One byte is kept for the closing zero: a 10-character text in a buffer of 4 copies 3
    // characters and still returns 10. A null buffer just asks for the length.
    const size_t size = std::min(gScan.Problems.size(), static_cast<size_t>(ASize) - 1);
    std::memcpy(ABuffer, gScan.Problems.data(), size);
    ABuffer[size] = 0;
  }
  return static_cast<int>(gScan.Problems.size());
}

ZV_EXPORT uint32_t DVDGetLibVersion() { return PluginVersion; }

// No parameters are defined yet: every name is refused.
ZV_EXPORT int DVDSetParam(const char*, const char*) { return 0; }
