// The "dve" stream: the program stream of a title's chapters, read sector by
// sector from the title set's video files, as one seekable byte stream.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dvd/plugin/DvdRequest.h"
#include "dvd/plugin/DvdTitles.h"

struct dvd_file_s;

namespace zv::dvd::plugin {

// Chapter numbers within the title's count (0 and numbers above the count
// are mended); the title number within the disc's.
void ClampRequest(const Dvd& dvd, TitleRequest& request);

class TitleStream {
 public:
  // AVERROR code on failure. The request is clamped.
  static int Open(TitleRequest request, std::unique_ptr<TitleStream>& stream);
  ~TitleStream();
  TitleStream(const TitleStream&) = delete;
  TitleStream& operator=(const TitleStream&) = delete;

  int Read(uint8_t* buffer, int size);
  int64_t Seek(int64_t offset, int whence);
  int64_t Size() const { return totalBlocks_ * BlockSize; }
  // The byte where the title is about seconds in (by the cells' lengths).
  int64_t ByteOfTime(double seconds) const;

  const zv::dvd::plugin::Dvd& Dvd() const { return *dvd_; }
  const TitleInfo& Title() const { return dvd_->Titles()[request_.title - 1]; }
  const TitleRequest& Request() const { return request_; }
  double Seconds() const;  // length of the chosen chapters

  static constexpr int BlockSize = 2048;
  // Consecutive unreadable blocks after which the stream ends.
  static constexpr int MaxBadBlocks = 256;

 private:
  TitleStream() = default;
  // The sector of block index of the stream and how many follow it in its cell.
  bool Locate(int64_t index, uint32_t& sector, int64_t& run) const;
  int ReadBlocks(int64_t index, int count, uint8_t* buffer);

  TitleRequest request_;
  std::unique_ptr<zv::dvd::plugin::Dvd> dvd_;
  dvd_file_s* file_ = nullptr;
  std::vector<Cell> cells_;
  std::vector<int64_t> cellStart_;  // first block of each cell in the stream
  int64_t totalBlocks_ = 0;
  int64_t pos_ = 0;  // bytes
  uint8_t block_[BlockSize] = {};
  int64_t blockIndex_ = -1;  // which block block_ holds
};

}  // namespace zv::dvd::plugin
