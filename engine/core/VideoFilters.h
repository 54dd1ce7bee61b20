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

// What a chain makes of its pictures; kept by the chain, so that it can be
// built again for pictures of another size or format.
struct TVideoFilterSettings {
  std::string Chain;                   // the option text's filter chain (may be empty)
  int ScaleWidth = 0, ScaleHeight = 0; // a scale put first (the size asked for); 0: none
  int FitWidth = 0, FitHeight = 0;     // a scale put last (the encoder's size); 0: none
  int64_t SwsFlags = 0;
  AVPixelFormat OutFormat = AV_PIX_FMT_NONE;  // what the last sink gives
};

class TVideoFilterChain {
 public:
  // Returns 0 or a library error code; AError gets the engine's own text.
  int Configure(const TVideoFilterInput& AInput, const TVideoFilterSettings& ASettings, std::string& AError);

  // A picture in (its time in microseconds); the chain keeps its own reference.
  int Push(AVFrame* AFrame);
  // No more pictures: Pull gives what the filters still hold, then AVERROR_EOF.
  int Close();
  // The next filtered picture: 0, AVERROR(EAGAIN) when none is ready, or an error.
  int Pull(AVFrame* AOut);

  const TVideoFilterInput& Input() const { return FInput; }
  const TVideoFilterSettings& Settings() const { return FSettings; }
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
    bool NextClosed = false;               // the next stage has been told the input ended
  };
  int BuildStage(TStage& AStage, const TVideoFilterInput& AInput, const std::string& AChain, const std::string& APrefix,
                 const std::string& ASuffix, int64_t ASwsFlags, const AVPixelFormat* ASinkFormats);
  std::vector<TStage> FStages;
  TVideoFilterInput FInput{};
  TVideoFilterSettings FSettings;
};

}  // namespace zv
