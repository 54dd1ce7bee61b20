// A piece of work run in a forked child process, its answer taken back
// through a pipe: work that may crash (a disc library reading damaged files)
// costs the child, not the program.
#pragma once

#include <functional>
#include <string>

namespace zv::dvd::plugin {

struct ChildAnswer {
  bool ok = false;
  std::string bytes;    // what the work returned, when Ok
  std::string failure;  // else what became of the child, as a phrase
};

// Runs work in a child; a child that gives no answer within maxSeconds is
// killed.
ChildAnswer RunInChild(const std::function<std::string()>& work, int maxSeconds);

}  // namespace zv::dvd::plugin
