// Any bytes as a disc's information file, the way the DVD plug-in decodes
// VIDEO_TS.IFO and VTS_nn_0.IFO (seeds: the files of small dvdauthor discs).
// A decoded file must keep its promises: program maps rising within their
// chain's cells, titles within the disc's title sets.
#include <cstdint>
#include <span>
#include <string>

#include "dvd/plugin/DvdIfo.h"

using namespace zv::dvd::plugin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  std::string reason;
  VmgInfo vmg;
  if (ReadVmgInfo(bytes, vmg, reason))
    for (const IfoTitle& title : vmg.titles)
      if (title.titleSet < 1 || title.titleSet > vmg.titleSets) __builtin_trap();
  VtsInfo vts;
  if (ReadVtsInfo(bytes, vts, reason))
    for (const IfoPgc& pgc : vts.pgcs) {
      int previous = 0;
      for (int first : pgc.programMap) {
        if (first <= previous || first > static_cast<int>(pgc.cells.size())) __builtin_trap();
        previous = first;
      }
    }
  return 0;
}
