/*
 * Feeds a demuxer through a custom I/O context whose callback forwards to a virtual Read; for a
 * pipe, that Read polls in 100 ms steps. The pipe's constructor opens the descriptor and then
 * builds the context, so a caller checks AError before using Context(). The context keeps a plain
 * pointer to its source, so the source must outlive the demuxer that reads from it.
 */
#include "InputSource.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zv {

TInputSource::~TInputSource() {
  if (!FContext) return;
  // Freed through the context's field, since the library may have replaced the buffer
  // CreateContext gave it.
  ff::av_freep(&FContext->buffer);
  ff::avio_context_free(&FContext);
}

void TInputSource::CreateContext(int ABufferSize) {
  auto* buffer = static_cast<uint8_t*>(ff::av_malloc(static_cast<size_t>(ABufferSize)));
  if (!buffer) return;
  FContext = ff::avio_alloc_context(buffer, ABufferSize, 0, this, &TInputSource::ReadPacket, nullptr, nullptr);
  if (!FContext) ff::av_free(buffer);
}

int TInputSource::ReadPacket(void* AOpaque, uint8_t* ABuffer, int ASize) {
  return static_cast<TInputSource*>(AOpaque)->Read(ABuffer, ASize);
}

bool TPipeSource::IsPipe(const std::string& APath) {
  struct stat info {};
  return stat(APath.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

TPipeSource::TPipeSource(const std::string& APath, int (*AInterrupt)(void*), void* AContext, int& AError)
    : FInterrupt(AInterrupt), FInterruptContext(AContext) {
  AError = 0;
  FFile = open(APath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (FFile < 0) {
    AError = AVERROR(errno);
    return;
  }
  CreateContext(32768);
  if (!Context()) AError = AVERROR(ENOMEM);
}

TPipeSource::~TPipeSource() {
  if (FFile >= 0) close(FFile);
}

int TPipeSource::Read(uint8_t* ABuffer, int ASize) {
  // Until a writer has come and gone, poll reports nothing: waiting in
  // short steps keeps a silent pipe abortable.
  while (true) {
    if (FInterrupt && FInterrupt(FInterruptContext)) return AVERROR_EXIT;
    pollfd wanted{FFile, POLLIN, 0};
    const int ready = poll(&wanted, 1, 100);
    if (ready < 0 && errno != EINTR) return AVERROR(errno);
    if (ready <= 0) continue;
    const ssize_t got = read(FFile, ABuffer, static_cast<size_t>(ASize));
    if (got > 0) return static_cast<int>(got);
    // Ready but zero bytes means that no writer holds the pipe open any more: the input has ended.
    if (got == 0) return AVERROR_EOF;
    if (errno != EAGAIN && errno != EINTR) return AVERROR(errno);
  }
}

}  // namespace zv
