// The filter chain of one video output stream. The library filters run in
// library graphs; the engine's own filters (such as "rotate") run between
// them, each graph ending in a buffer sink and the next starting with a
// buffer source.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "FFPtr.h"
#include "vf_rotate.h"

namespace zv {

struct TVideoFilterInput {
  int Width, Height;
  AVPixelFormat PixFmt;
  AVRational SampleAspect;
  AVRational TimeBase{1, AV_TIME_BASE};
};

class TVideoFilterChain {
 public:
  // AChain: the option text's filter chain (may be empty). AScale: a scale to
  // AWidth x AHeight is put first. The last sink gives AOutFormat.
  // Returns 0 or a library error code; AError gets the engine's own text.
  int Configure(const TVideoFilterInput& AInput, const std::string& AChain, bool AScale, int AWidth, int AHeight,
                int64_t ASwsFlags, AVPixelFormat AOutFormat, std::string& AError);

  // A picture in (its time in microseconds); the chain keeps its own reference.
  int Push(AVFrame* AFrame);
  // The next filtered picture: 0, AVERROR(EAGAIN) when none is ready, or an error.
  int Pull(AVFrame* AOut);

  int OutputWidth() const;
  int OutputHeight() const;
  AVRational OutputSampleAspect() const;
  AVRational OutputTimeBase() const;

 private:
  struct TStage {
    TFilterGraphPtr Graph;
    AVFilterContext* Source = nullptr;
    AVFilterContext* Sink = nullptr;
    std::unique_ptr<TRotateFilter> After;  // the engine filter fed by this stage's sink
  };
  int BuildStage(TStage& AStage, const TVideoFilterInput& AInput, const std::string& AChain, const std::string& APrefix,
                 int64_t ASwsFlags, const AVPixelFormat* ASinkFormats);
  std::vector<TStage> FStages;
};

}  // namespace zv
