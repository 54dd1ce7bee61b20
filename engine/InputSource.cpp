// The engine's own byte sources: named pipes and plug-in protocols.
#include "engine/InputSource.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zv::engine {

// Lets the demuxer read from a named pipe or a plug-in protocol through a custom I/O context. The
// context calls the static functions, which cast opaque back to the object and go on to its
// virtual Read or Seek. Constructors report failure through error, so check it before using
// Context(). The object must outlive the demuxer's use of the context.
InputSource::~InputSource() {
  if (!context_) return;
  // Freed through the context because the library may have replaced the buffer it was given;
  // freeing the context does not free it.
  ff::av_freep(&context_->buffer);
  ff::avio_context_free(&context_);
}

void InputSource::CreateContext(int bufferSize, bool seekable) {
  auto* buffer = static_cast<uint8_t*>(ff::av_malloc(static_cast<size_t>(bufferSize)));
  if (!buffer) return;
  // Read-only, with this as opaque. A null seek function marks the stream as not seekable.
  context_ = ff::avio_alloc_context(buffer, bufferSize, 0, this, &InputSource::ReadPacket, nullptr,
                                    seekable ? &InputSource::SeekPacket : nullptr);
  if (!context_) ff::av_free(buffer);
}

int InputSource::ReadPacket(void* opaque, uint8_t* buffer, int size) {
  return static_cast<InputSource*>(opaque)->Read(buffer, size);
}

int64_t InputSource::SeekPacket(void* opaque, int64_t offset, int whence) {
  return static_cast<InputSource*>(opaque)->Seek(offset, whence);
}

int64_t InputSource::Seek(int64_t, int) { return AVERROR(ENOSYS); }

ProtocolSource::ProtocolSource(const ZvProtocol& protocol, const std::string& url, int& error) : protocol_(protocol) {
  error = protocol_.open(&handle_, url.c_str());
  if (error < 0) {
    // Keeps the destructor from closing a handle that was never opened.
    handle_ = nullptr;
    return;
  }
  CreateContext(32768, protocol_.seek != nullptr);
  if (!Context()) error = AVERROR(ENOMEM);
}

ProtocolSource::~ProtocolSource() {
  if (handle_) protocol_.close(handle_);
}

int ProtocolSource::Read(uint8_t* buffer, int size) {
  const int got = protocol_.read(handle_, buffer, size);
  return got == 0 ? AVERROR_EOF : got;  // the I/O context takes 0 for "try again"
}

int64_t ProtocolSource::Seek(int64_t offset, int whence) { return protocol_.seek(handle_, offset, whence); }

bool PipeSource::IsPipe(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

PipeSource::PipeSource(const std::string& path, int (*interrupt)(void*), void* context, int& error)
    : interrupt_(interrupt), interruptContext_(context) {
  error = 0;
  // Without O_NONBLOCK this open would block until a writer appears.
  file_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (file_ < 0) {
    error = AVERROR(errno);
    return;
  }
  CreateContext(32768);
  if (!Context()) error = AVERROR(ENOMEM);
}

PipeSource::~PipeSource() {
  if (file_ >= 0) close(file_);
}

int PipeSource::Read(uint8_t* buffer, int size) {
  // Until a writer has come and gone, poll reports nothing: waiting in
  // short steps keeps a silent pipe abortable.
  while (true) {
    if (interrupt_ && interrupt_(interruptContext_)) return AVERROR_EXIT;
    pollfd wanted{file_, POLLIN, 0};
    const int ready = poll(&wanted, 1, 100);
    if (ready < 0 && errno != EINTR) return AVERROR(errno);
    // Timed out after 100 ms or broken by a signal: ask interrupt_ again before waiting on.
    if (ready <= 0) continue;
    const ssize_t got = read(file_, buffer, static_cast<size_t>(size));
    if (got > 0) return static_cast<int>(got);
    if (got == 0) return AVERROR_EOF;
    if (errno != EAGAIN && errno != EINTR) return AVERROR(errno);
  }
}

}  // namespace zv::engine
