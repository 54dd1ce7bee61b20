// The title's program stream over libdvdread's block reads.
#include "dvd/plugin/DvdStream.h"

#include <dvdread/dvd_reader.h>

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace zv::dvd::plugin {

// Needs a disc with at least one title, which Dvd::Open ensures by refusing a disc without a valid
// one. With 12 chapters, the default range 1 to 99 becomes 1 to 12, and 7 to 3 becomes 3 to 7.
void ClampRequest(const Dvd& dvd, TitleRequest& request) {
  const int titles = static_cast<int>(dvd.Titles().size());
  if (request.title <= 0 || request.title > titles) request.title = 1;
  // At least 1, so that the min calls below cannot bring a chapter number down to 0.
  const int chapters = std::max(1, dvd.Titles()[request.title - 1].chapters);
  if (request.fromChapter <= 0) request.fromChapter = 1;
  if (request.toChapter <= 0) request.toChapter = 1;
  request.fromChapter = std::min(request.fromChapter, chapters);
  request.toChapter = std::min(request.toChapter, chapters);
  // A range given backwards still names the chapters between.
  if (request.toChapter < request.fromChapter) std::swap(request.fromChapter, request.toChapter);
}

// Builds the stream in a local pointer and hands it over only on success; an early return closes
// whatever was opened and leaves givenStream untouched.
int TitleStream::Open(TitleRequest request, std::unique_ptr<TitleStream>& givenStream) {
  std::unique_ptr<TitleStream> stream(new TitleStream);
  std::string problems;
  stream->dvd_ = Dvd::Open(request.path, problems);
  if (!problems.empty())
    av_log(nullptr, stream->dvd_ ? AV_LOG_WARNING : AV_LOG_ERROR, "%s: %s\n", request.path.c_str(), problems.c_str());
  // No problem text means no disc was found; with text, a disc is there but its information is
  // damaged.
  if (!stream->dvd_) return problems.empty() ? AVERROR(ENOENT) : AVERROR_INVALIDDATA;
  // Must precede Title(), which indexes the title table with the stored request's number.
  ClampRequest(*stream->dvd_, request);
  stream->request_ = request;
  const TitleInfo& title = stream->Title();
  if (!title.valid ||
      !stream->dvd_->ChapterCells(request.title, request.fromChapter, request.toChapter, stream->cells_))
    return AVERROR_INVALIDDATA;
  stream->file_ = DVDOpenFile(stream->dvd_->Reader(), title.titleSet, DVD_READ_TITLE_VOBS);
  if (!stream->file_) return AVERROR(ENOENT);
  // Lays the cells end to end. Cells with sectors 100-149 and 300-309 start at stream blocks 0 and
  // 50, and totalBlocks_ becomes 60.
  for (const Cell& cell : stream->cells_) {
    stream->cellStart_.push_back(stream->totalBlocks_);
    stream->totalBlocks_ += static_cast<int64_t>(cell.last) - cell.first + 1;
  }
  givenStream = std::move(stream);
  return 0;
}

TitleStream::~TitleStream() {
  // Runs before dvd_ is destroyed, so the file is closed while the reader it came from is still
  // open.
  if (file_) DVDCloseFile(file_);
}

double TitleStream::Seconds() const {
  double seconds = 0;
  for (const Cell& cell : cells_) seconds += cell.seconds;
  return seconds;
}

// Finds the last cell starting at or before index. With cells 100-149 and 300-309, index 55 lies 5
// blocks into the second: sector 305 and a run of 5, which counts the block itself.
bool TitleStream::Locate(int64_t index, uint32_t& sector, int64_t& run) const {
  if (index < 0 || index >= totalBlocks_) return false;
  const auto next = std::upper_bound(cellStart_.begin(), cellStart_.end(), index);
  const size_t cell = static_cast<size_t>(next - cellStart_.begin()) - 1;
  const int64_t within = index - cellStart_[cell];
  sector = cells_[cell].first + static_cast<uint32_t>(within);
  run = static_cast<int64_t>(cells_[cell].last) - sector + 1;
  return true;
}

// Whole blocks from index, never across a cell's end. Unreadable blocks are
// skipped (their bytes are left out of the stream); a long run of them ends it.
int TitleStream::ReadBlocks(int64_t index, int givenCount, uint8_t* buffer) {
  // Each failed read moves one block on, even when several were asked for, so readable blocks
  // after a bad one are still found. Returns 0 at the stream's end or after MaxBadBlocks failures.
  for (int bad = 0; bad < MaxBadBlocks; ++bad) {
    uint32_t sector = 0;
    int64_t run = 0;
    if (!Locate(index, sector, run)) return 0;
    const int count = static_cast<int>(std::min<int64_t>(givenCount, run));
    const ssize_t got = DVDReadBlocks(file_, static_cast<int>(sector), static_cast<size_t>(count), buffer);
    if (got > 0) return static_cast<int>(got);
    ++index;
    // pos_ moves along with the skipped blocks, so the caller must work out its place from pos_
    // again after this call.
    pos_ = index * BlockSize;
  }
  return 0;
}

// Whole blocks go straight into the caller's buffer; a position inside a block, or a request
// smaller than one, is served from block_. A call may return fewer bytes than asked for. At byte
// 5000 the block is 2 and the offset 904, so at most 1144 bytes come back.
int TitleStream::Read(uint8_t* buffer, int givenSize) {
  if (givenSize <= 0) return 0;
  const int64_t index = pos_ / BlockSize;
  const int offset = static_cast<int>(pos_ % BlockSize);
  if (offset == 0 && givenSize >= BlockSize) {
    const int got = ReadBlocks(index, givenSize / BlockSize, buffer);
    if (got <= 0) return AVERROR_EOF;
    // Uses pos_ and not index, because ReadBlocks may have skipped bad blocks.
    pos_ = (pos_ / BlockSize + got) * BlockSize;
    return got * BlockSize;
  }
  if (blockIndex_ != index) {
    if (ReadBlocks(index, 1, block_) <= 0) return AVERROR_EOF;
    // Records the block really loaded, which lies after index if bad blocks were skipped; start
    // below is taken from pos_ for the same reason.
    blockIndex_ = pos_ / BlockSize;
  }
  const int start = static_cast<int>(pos_ % BlockSize);
  const int size = std::min(givenSize, BlockSize - start);
  std::memcpy(buffer, block_ + start, static_cast<size_t>(size));
  pos_ += size;
  return size;
}

int64_t TitleStream::Seek(int64_t offset, int whence) {
  int64_t target;
  switch (whence & ~AVSEEK_FORCE) {
    // A query for the length, which leaves the position alone.
    case AVSEEK_SIZE:
      return Size();
    case SEEK_SET:
      target = offset;
      break;
    case SEEK_CUR:
      target = pos_ + offset;
      break;
    case SEEK_END:
      target = Size() + offset;
      break;
    default:
      return AVERROR(EINVAL);
  }
  if (target < 0) return AVERROR(EINVAL);
  // A target past the end stops at the end, where the next Read gives AVERROR_EOF. block_ can stay
  // as it is, since Read compares blockIndex_ with the new position.
  pos_ = std::min(target, Size());
  return pos_;
}

// Walks the cells by playing time, then interpolates over the blocks inside the one found. With
// cells of 10 s in 50 blocks and 2 s in 10 blocks, 11 s is halfway through the second: block 50 +
// 4, byte 110592. A time past the end gives the last block, a negative one the first.
int64_t TitleStream::ByteOfTime(double seconds) const {
  double start = 0;
  for (size_t i = 0; i < cells_.size(); ++i) {
    const double length = cells_[i].seconds;
    if (seconds < start + length || i + 1 == cells_.size()) {
      const double fraction = length > 0 ? std::clamp((seconds - start) / length, 0.0, 1.0) : 0.0;
      const int64_t blocks = static_cast<int64_t>(cells_[i].last) - cells_[i].first + 1;
      return (cellStart_[i] + static_cast<int64_t>(fraction * static_cast<double>(blocks - 1))) * BlockSize;
    }
    start += length;
  }
  return 0;
}

}  // namespace zv::dvd::plugin
