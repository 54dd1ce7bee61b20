// Byte sources the engine reads itself instead of the libraries' own I/O:
// named pipes (whose blocking open and read the libraries cannot abort) and
// the protocols that plug-ins register with the engine. Each gives the
// demuxer a custom I/O context.
#pragma once

#include <memory>
#include <string>

#include "FFPtr.h"
#include "PluginABI.h"

namespace zv {

class TInputSource {
 public:
  virtual ~TInputSource();
  AVIOContext* Context() const { return FContext; }

 protected:
  // ABufferSize bytes of read buffer; Read (and Seek when ASeekable) are
  // called by the demuxer.
  void CreateContext(int ABufferSize, bool ASeekable = false);
  virtual int Read(uint8_t* ABuffer, int ASize) = 0;
  virtual int64_t Seek(int64_t AOffset, int AWhence);

 private:
  static int ReadPacket(void* AOpaque, uint8_t* ABuffer, int ASize);
  static int64_t SeekPacket(void* AOpaque, int64_t AOffset, int AWhence);
  AVIOContext* FContext = nullptr;
};

// A named pipe, opened without blocking; reading waits in short steps and
// asks AInterrupt (with AContext) between them.
class TPipeSource : public TInputSource {
 public:
  static bool IsPipe(const std::string& APath);
  // Fails with a negative error code in AError.
  TPipeSource(const std::string& APath, int (*AInterrupt)(void*), void* AContext, int& AError);
  ~TPipeSource() override;

 protected:
  int Read(uint8_t* ABuffer, int ASize) override;

 private:
  int FFile = -1;
  int (*FInterrupt)(void*);
  void* FInterruptContext;
};

// A protocol registered by a plug-in, opened on an address with its prefix.
class TProtocolSource : public TInputSource {
 public:
  // Fails with a negative error code in AError.
  TProtocolSource(const ZvProtocol& AProtocol, const std::string& AUrl, int& AError);
  ~TProtocolSource() override;

 protected:
  int Read(uint8_t* ABuffer, int ASize) override;
  int64_t Seek(int64_t AOffset, int AWhence) override;

 private:
  ZvProtocol FProtocol;
  void* FHandle = nullptr;
};

}  // namespace zv
