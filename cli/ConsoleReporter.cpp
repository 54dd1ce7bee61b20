#include "cli/ConsoleReporter.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "engine/MediaUtils.h"
#include "shell/Formats.h"

namespace zv::cli {
namespace {

// The window's own size text, so that both say the same of one file; nothing
// before the first byte (the window's text for 0 is a bare " b").
std::string SizeText(int64_t bytes) {
  return bytes > 0 ? std::string(" ").append(zv::shell::FormatSize(bytes)) : std::string();
}

constexpr size_t ShownErrorsKept = 64;

// The engine's messages break lines with "\r\n"; a console takes "\n", and
// an empty line says nothing there.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find_first_of("\r\n", start);
    const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty()) lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace

ProgressFigures FiguresOf(const zv::engine::ProgressInfo& info, double wallSeconds) {
  ProgressFigures figures;
  // The last packet may end a little after the length the container gave.
  if (info.totalDuration > 0)
    figures.percent = std::min(100.0, 100.0 * static_cast<double>(info.currentTime) / info.totalDuration);
  const double speed = wallSeconds > 0 ? info.currentTime / 1e6 / wallSeconds : 0;
  // Before a whole second the speed says more of the start-up than of the run.
  if (wallSeconds >= 1) figures.speed = speed;
  if (info.totalDuration > 0 && speed > 0 && info.currentTime < info.totalDuration)
    figures.eta = (info.totalDuration - info.currentTime) / 1e6 / speed;
  return figures;
}

ConsoleReporter::ConsoleReporter(zv::engine::LogLevel level) : level_(level), terminal_(isatty(STDERR_FILENO)) {}

ConsoleReporter::~ConsoleReporter() { Finish(); }

void ConsoleReporter::ClearLine() {
  if (!drawn_) return;
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(drawn_), "");
  drawn_ = 0;
}

bool ConsoleReporter::Shown(const std::string& line) const {
  return std::find(shownErrors_.begin(), shownErrors_.end(), line) != shownErrors_.end();
}

void ConsoleReporter::Log(uint32_t threadID, zv::engine::LogLevel level, const std::string& message) {
  if (level > level_) return;
  std::lock_guard lock(lock_);
  ClearLine();
  // An error comes again at fatal level and worse as it ends the task, and
  // the parser's own errors again through the libraries' log at once.
  const bool repeat = level <= zv::engine::LogLevel::Fatal;
  const bool error = level <= zv::engine::LogLevel::Error;
  std::vector<std::string> printed;
  for (const std::string& line : Lines(message)) {
    if (error && std::find(lastError_.begin(), lastError_.end(), line) != lastError_.end()) continue;
    if (repeat && Shown(line)) continue;
    std::fprintf(stderr, "#%u.%d: %s\n", threadID, static_cast<int>(level), line.c_str());
    if (!error) continue;
    printed.push_back(line);
    shownErrors_.push_back(line);
    if (shownErrors_.size() > ShownErrorsKept) shownErrors_.pop_front();
  }
  if (!printed.empty()) lastError_ = std::move(printed);
  if (terminal_) Redraw();
}

std::string ConsoleReporter::TaskText(int taskIndex) const {
  const Task& task = tasks_.at(taskIndex);
  const zv::engine::ProgressInfo& p = task.info;
  const ProgressFigures figures =
      FiguresOf(p, std::chrono::duration<double>(std::chrono::steady_clock::now() - task.started).count());
  std::string text = zv::engine::Fmt("[%d]", taskIndex + 1);
  if (figures.percent) text += zv::engine::Fmt(" %3d%%", static_cast<int>(*figures.percent));
  text.append(" ").append(zv::engine::FormatTime(p.currentTime)).append(SizeText(p.outputSize));
  if (p.fps >= 0) text += zv::engine::Fmt(" %d fps", p.fps);
  if (figures.speed) text += zv::engine::Fmt(" %.2fx", *figures.speed);
  if (figures.eta) text += " ETA " + zv::engine::FormatTime(static_cast<int64_t>(*figures.eta * 1e6)).substr(0, 8);
  return text;
}

void ConsoleReporter::Redraw() {
  std::string line;
  for (const auto& [index, task] : tasks_) line += (line.empty() ? "" : "  ") + TaskText(index);
  if (!status_.empty()) line += (line.empty() ? "" : "  ") + status_;
  ClearLine();
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  drawn_ = line.size();
}

void ConsoleReporter::Progress(const zv::engine::ProgressInfo& info) {
  std::lock_guard lock(lock_);
  auto [it, added] = tasks_.try_emplace(info.taskIndex, Task{info, std::chrono::steady_clock::now()});
  if (!added) it->second.info = info;
  if (terminal_) {
    Redraw();
  } else {
    std::fprintf(stderr, "%s\n", TaskText(info.taskIndex).c_str());
  }
}

void ConsoleReporter::TaskEnded(int taskIndex) {
  std::lock_guard lock(lock_);
  tasks_.erase(taskIndex);
  if (terminal_) Redraw();
}

void ConsoleReporter::Status(const std::string& text) {
  std::lock_guard lock(lock_);
  if (text == status_) return;
  status_ = text;
  if (terminal_)
    Redraw();
  else if (!text.empty())
    std::fprintf(stderr, "%s\n", text.c_str());
}

void ConsoleReporter::Message(const std::string& text) {
  std::lock_guard lock(lock_);
  ClearLine();
  std::fprintf(stderr, "%s\n", text.c_str());
  if (terminal_) Redraw();
}

void ConsoleReporter::Failure(const std::string& text, const std::string& where) {
  std::lock_guard lock(lock_);
  ClearLine();
  bool first = true;
  for (const std::string& line : Lines(text)) {
    // Taken back once matched: the same words from the next task are news.
    if (std::erase(shownErrors_, line) > 0) continue;
    std::fprintf(stderr, "%s%s\n", first && !where.empty() ? (where + ": ").c_str() : "", line.c_str());
    first = false;
  }
  if (terminal_) Redraw();
}

void ConsoleReporter::Finish() {
  std::lock_guard lock(lock_);
  ClearLine();
  tasks_.clear();
  status_.clear();
}

}  // namespace zv::cli
