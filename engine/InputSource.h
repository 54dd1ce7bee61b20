// Byte sources the engine reads itself instead of the libraries' own I/O:
// named pipes (whose blocking open and read the libraries cannot abort) and
// the protocols that plug-ins register with the engine. Each gives the
// demuxer a custom I/O context.
#pragma once

#include <memory>
#include <string>

#include "engine/MediaHandles.h"
#include "engine/PluginABI.h"

namespace zv::engine {

class InputSource {
 public:
  virtual ~InputSource();
  AVIOContext* Context() const { return context_; }

 protected:
  // bufferSize bytes of read buffer; Read (and Seek when seekable) are
  // called by the demuxer.
  void CreateContext(int bufferSize, bool seekable = false);
  virtual int Read(uint8_t* buffer, int size) = 0;
  virtual int64_t Seek(int64_t offset, int whence);

 private:
  static int ReadPacket(void* opaque, uint8_t* buffer, int size);
  static int64_t SeekPacket(void* opaque, int64_t offset, int whence);
  AVIOContext* context_ = nullptr;
};

// A named pipe, opened without blocking; reading waits in short steps and
// asks interrupt (with context) between them.
class PipeSource : public InputSource {
 public:
  static bool IsPipe(const std::string& path);
  // Fails with a negative error code in error.
  PipeSource(const std::string& path, int (*interrupt)(void*), void* context, int& error);
  ~PipeSource() override;

 protected:
  int Read(uint8_t* buffer, int size) override;

 private:
  int file_ = -1;
  int (*interrupt_)(void*);
  void* interruptContext_;
};

// A protocol registered by a plug-in, opened on an address with its prefix.
class ProtocolSource : public InputSource {
 public:
  // Fails with a negative error code in error.
  ProtocolSource(const ZvProtocol& protocol, const std::string& url, int& error);
  ~ProtocolSource() override;

 protected:
  int Read(uint8_t* buffer, int size) override;
  int64_t Seek(int64_t offset, int whence) override;

 private:
  ZvProtocol protocol_;
  void* handle_ = nullptr;
};

}  // namespace zv::engine
