#include "ConsoleReporter.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "FFUtils.h"
#include "Formats.h"

namespace zvcli {
namespace {

// The window's own size text, so that both say the same of one file; nothing
// before the first byte (the window's text for 0 is a bare " b").
std::string SizeText(int64_t ABytes) { return ABytes > 0 ? " " + zv::FormatSize(ABytes) : std::string(); }

}  // namespace

TConsoleReporter::TConsoleReporter(zv::TLogLevel ALevel) : FLevel(ALevel), FTerminal(isatty(STDERR_FILENO)) {}

TConsoleReporter::~TConsoleReporter() { Finish(); }

void TConsoleReporter::ClearLine() {
  if (!FDrawn) return;
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(FDrawn), "");
  FDrawn = 0;
}

void TConsoleReporter::Log(uint32_t AThreadID, zv::TLogLevel ALevel, const std::string& AMessage) {
  if (ALevel > FLevel) return;
  std::lock_guard lock(FLock);
  ClearLine();
  std::fprintf(stderr, "#%u.%d: %s\n", AThreadID, static_cast<int>(ALevel), AMessage.c_str());
  if (FTerminal) Redraw();
}

std::string TConsoleReporter::TaskText(int ATaskIndex) const {
  const TTask& task = FTasks.at(ATaskIndex);
  const zv::TProgressInfo& p = task.Info;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - task.Started).count();
  const double media = p.CurrentTime / 1e6;
  const double speed = wall > 0 ? media / wall : 0;
  std::string text = zv::Fmt("[%d]", ATaskIndex + 1);
  // The last packet may end a little after the length the container gave.
  if (p.TotalDuration > 0)
    text += zv::Fmt(" %3d%%", std::min(100, static_cast<int>(100.0 * p.CurrentTime / p.TotalDuration)));
  text += " " + zv::FormatTime(p.CurrentTime) + SizeText(p.OutputSize);
  if (p.FPS >= 0) text += zv::Fmt(" %d fps", p.FPS);
  if (wall >= 1) text += zv::Fmt(" %.2fx", speed);
  if (p.TotalDuration > 0 && speed > 0 && p.CurrentTime < p.TotalDuration)
    text += " ETA " + zv::FormatTime(static_cast<int64_t>((p.TotalDuration - p.CurrentTime) / speed)).substr(0, 8);
  return text;
}

void TConsoleReporter::Redraw() {
  std::string line;
  for (const auto& [index, task] : FTasks) line += (line.empty() ? "" : "  ") + TaskText(index);
  if (!FStatus.empty()) line += (line.empty() ? "" : "  ") + FStatus;
  ClearLine();
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  FDrawn = line.size();
}

void TConsoleReporter::Progress(const zv::TProgressInfo& AInfo) {
  std::lock_guard lock(FLock);
  auto [it, added] = FTasks.try_emplace(AInfo.TaskIndex, TTask{AInfo, std::chrono::steady_clock::now()});
  if (!added) it->second.Info = AInfo;
  if (FTerminal) {
    Redraw();
  } else {
    std::fprintf(stderr, "%s\n", TaskText(AInfo.TaskIndex).c_str());
  }
}

void TConsoleReporter::TaskEnded(int ATaskIndex) {
  std::lock_guard lock(FLock);
  FTasks.erase(ATaskIndex);
  if (FTerminal) Redraw();
}

void TConsoleReporter::Status(const std::string& AText) {
  std::lock_guard lock(FLock);
  if (AText == FStatus) return;
  FStatus = AText;
  if (FTerminal)
    Redraw();
  else if (!AText.empty())
    std::fprintf(stderr, "%s\n", AText.c_str());
}

void TConsoleReporter::Message(const std::string& AText) {
  std::lock_guard lock(FLock);
  ClearLine();
  std::fprintf(stderr, "%s\n", AText.c_str());
  if (FTerminal) Redraw();
}

void TConsoleReporter::Finish() {
  std::lock_guard lock(FLock);
  ClearLine();
  FTasks.clear();
  FStatus.clear();
}

}  // namespace zvcli
