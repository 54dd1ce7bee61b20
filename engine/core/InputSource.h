// Byte sources the engine reads itself instead of the libraries' own I/O:
// named pipes (whose blocking open and read the libraries cannot abort).
// Each gives the demuxer a custom I/O context that honours the task's
// interrupt callback (break, pause, read time-out).
#pragma once

#include <memory>
#include <string>

#include "FFPtr.h"

namespace zv {

class TInputSource {
 public:
  virtual ~TInputSource();
  AVIOContext* Context() const { return FContext; }

 protected:
  // ABufferSize bytes of read buffer; Read is called by the demuxer.
  void CreateContext(int ABufferSize);
  virtual int Read(uint8_t* ABuffer, int ASize) = 0;

 private:
  static int ReadPacket(void* AOpaque, uint8_t* ABuffer, int ASize);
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

}  // namespace zv
