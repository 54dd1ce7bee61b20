// The title's program stream over libdvdread's block reads.
#include "DvdStream.h"

#include <dvdread/dvd_reader.h>

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace zvdvd {

void ClampRequest(const TDvd& ADvd, TTitleRequest& ARequest) {
  const int titles = static_cast<int>(ADvd.Titles().size());
  if (ARequest.Title <= 0 || ARequest.Title > titles) ARequest.Title = 1;
  const int chapters = std::max(1, ADvd.Titles()[ARequest.Title - 1].Chapters);
  if (ARequest.FromChapter <= 0) ARequest.FromChapter = 1;
  if (ARequest.ToChapter <= 0) ARequest.ToChapter = 1;
  ARequest.FromChapter = std::min(ARequest.FromChapter, chapters);
  ARequest.ToChapter = std::min(ARequest.ToChapter, chapters);
  // A range given backwards still names the chapters between.
  if (ARequest.ToChapter < ARequest.FromChapter) std::swap(ARequest.FromChapter, ARequest.ToChapter);
}

int TTitleStream::Open(TTitleRequest ARequest, std::unique_ptr<TTitleStream>& AStream) {
  std::unique_ptr<TTitleStream> stream(new TTitleStream);
  std::string problems;
  stream->FDvd = TDvd::Open(ARequest.Path, problems);
  if (!problems.empty())
    av_log(nullptr, stream->FDvd ? AV_LOG_WARNING : AV_LOG_ERROR, "%s: %s\n", ARequest.Path.c_str(), problems.c_str());
  if (!stream->FDvd) return problems.empty() ? AVERROR(ENOENT) : AVERROR_INVALIDDATA;
  ClampRequest(*stream->FDvd, ARequest);
  stream->FRequest = ARequest;
  const TTitleInfo& title = stream->Title();
  if (!title.Valid ||
      !stream->FDvd->ChapterCells(ARequest.Title, ARequest.FromChapter, ARequest.ToChapter, stream->FCells))
    return AVERROR_INVALIDDATA;
  stream->FFile = DVDOpenFile(stream->FDvd->Reader(), title.TitleSet, DVD_READ_TITLE_VOBS);
  if (!stream->FFile) return AVERROR(ENOENT);
  for (const TCell& cell : stream->FCells) {
    stream->FCellStart.push_back(stream->FTotalBlocks);
    stream->FTotalBlocks += static_cast<int64_t>(cell.Last) - cell.First + 1;
  }
  AStream = std::move(stream);
  return 0;
}

TTitleStream::~TTitleStream() {
  if (FFile) DVDCloseFile(FFile);
}

double TTitleStream::Seconds() const {
  double seconds = 0;
  for (const TCell& cell : FCells) seconds += cell.Seconds;
  return seconds;
}

bool TTitleStream::Locate(int64_t AIndex, uint32_t& ASector, int64_t& ARun) const {
  if (AIndex < 0 || AIndex >= FTotalBlocks) return false;
  const auto next = std::upper_bound(FCellStart.begin(), FCellStart.end(), AIndex);
  const size_t cell = static_cast<size_t>(next - FCellStart.begin()) - 1;
  const int64_t within = AIndex - FCellStart[cell];
  ASector = FCells[cell].First + static_cast<uint32_t>(within);
  ARun = static_cast<int64_t>(FCells[cell].Last) - ASector + 1;
  return true;
}

// Whole blocks from AIndex, never across a cell's end. Unreadable blocks are
// skipped (their bytes are left out of the stream); a long run of them ends it.
int TTitleStream::ReadBlocks(int64_t AIndex, int ACount, uint8_t* ABuffer) {
  for (int bad = 0; bad < MaxBadBlocks; ++bad) {
    uint32_t sector = 0;
    int64_t run = 0;
    if (!Locate(AIndex, sector, run)) return 0;
    const int count = static_cast<int>(std::min<int64_t>(ACount, run));
    const ssize_t got = DVDReadBlocks(FFile, static_cast<int>(sector), static_cast<size_t>(count), ABuffer);
    if (got > 0) return static_cast<int>(got);
    ++AIndex;
    FPos = AIndex * BlockSize;
  }
  return 0;
}

int TTitleStream::Read(uint8_t* ABuffer, int ASize) {
  if (ASize <= 0) return 0;
  const int64_t index = FPos / BlockSize;
  const int offset = static_cast<int>(FPos % BlockSize);
  if (offset == 0 && ASize >= BlockSize) {
    const int got = ReadBlocks(index, ASize / BlockSize, ABuffer);
    if (got <= 0) return AVERROR_EOF;
    FPos = (FPos / BlockSize + got) * BlockSize;
    return got * BlockSize;
  }
  if (FBlockIndex != index) {
    if (ReadBlocks(index, 1, FBlock) <= 0) return AVERROR_EOF;
    FBlockIndex = FPos / BlockSize;
  }
  const int start = static_cast<int>(FPos % BlockSize);
  const int size = std::min(ASize, BlockSize - start);
  std::memcpy(ABuffer, FBlock + start, static_cast<size_t>(size));
  FPos += size;
  return size;
}

int64_t TTitleStream::Seek(int64_t AOffset, int AWhence) {
  int64_t target;
  switch (AWhence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return Size();
    case SEEK_SET: target = AOffset; break;
    case SEEK_CUR: target = FPos + AOffset; break;
    case SEEK_END: target = Size() + AOffset; break;
    default: return AVERROR(EINVAL);
  }
  if (target < 0) return AVERROR(EINVAL);
  FPos = std::min(target, Size());
  return FPos;
}

int64_t TTitleStream::ByteOfTime(double ASeconds) const {
  double start = 0;
  for (size_t i = 0; i < FCells.size(); ++i) {
    const double length = FCells[i].Seconds;
    if (ASeconds < start + length || i + 1 == FCells.size()) {
      const double fraction = length > 0 ? std::clamp((ASeconds - start) / length, 0.0, 1.0) : 0.0;
      const int64_t blocks = static_cast<int64_t>(FCells[i].Last) - FCells[i].First + 1;
      return (FCellStart[i] + static_cast<int64_t>(fraction * static_cast<double>(blocks - 1))) * BlockSize;
    }
    start += length;
  }
  return 0;
}

}  // namespace zvdvd
