// The "dve" stream: the program stream of a title's chapters, read sector by
// sector from the title set's video files, as one seekable byte stream.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "DvdRequest.h"
#include "DvdTitles.h"

struct dvd_file_s;

namespace zvdvd {

// Chapter numbers within the title's count (0 and numbers above the count
// are mended); the title number within the disc's.
void ClampRequest(const TDvd& ADvd, TTitleRequest& ARequest);

class TTitleStream {
 public:
  // AVERROR code on failure. The request is clamped.
  static int Open(TTitleRequest ARequest, std::unique_ptr<TTitleStream>& AStream);
  ~TTitleStream();
  TTitleStream(const TTitleStream&) = delete;
  TTitleStream& operator=(const TTitleStream&) = delete;

  int Read(uint8_t* ABuffer, int ASize);
  int64_t Seek(int64_t AOffset, int AWhence);
  int64_t Size() const { return FTotalBlocks * BlockSize; }
  // The byte where the title is about ASeconds in (by the cells' lengths).
  int64_t ByteOfTime(double ASeconds) const;

  const TDvd& Dvd() const { return *FDvd; }
  const TTitleInfo& Title() const { return FDvd->Titles()[FRequest.Title - 1]; }
  const TTitleRequest& Request() const { return FRequest; }
  double Seconds() const;  // length of the chosen chapters

  static constexpr int BlockSize = 2048;
  // Consecutive unreadable blocks after which the stream ends.
  static constexpr int MaxBadBlocks = 256;

 private:
  TTitleStream() = default;
  // The sector of block AIndex of the stream and how many follow it in its cell.
  bool Locate(int64_t AIndex, uint32_t& ASector, int64_t& ARun) const;
  int ReadBlocks(int64_t AIndex, int ACount, uint8_t* ABuffer);

  TTitleRequest FRequest;
  std::unique_ptr<TDvd> FDvd;
  dvd_file_s* FFile = nullptr;
  std::vector<TCell> FCells;
  std::vector<int64_t> FCellStart;  // first block of each cell in the stream
  int64_t FTotalBlocks = 0;
  int64_t FPos = 0;                 // bytes
  uint8_t FBlock[BlockSize] = {};
  int64_t FBlockIndex = -1;         // which block FBlock holds
};

}  // namespace zvdvd
