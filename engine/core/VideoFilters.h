// The filter chain of one video output stream. The library filters run in
// library graphs; the engine's own filters (such as "rotate") run between
// them, each graph ending in a buffer sink and the next starting with a
// buffer source.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/MediaHandles.h"
#include "engine/RotateFilter.h"

namespace zv::engine {

struct VideoFilterInput {
  int width, height;
  AVPixelFormat pixFmt;
  AVRational sampleAspect;
  AVRational timeBase{1, AV_TIME_BASE};
};

// What a chain makes of its pictures; kept by the chain, so that it can be
// built again for pictures of another size or format.
struct VideoFilterSettings {
  std::string chain;                    // the option text's filter chain (may be empty)
  int scaleWidth = 0, scaleHeight = 0;  // a scale put first (the size asked for); 0: none
  int fitWidth = 0, fitHeight = 0;      // a scale put last (the encoder's size); 0: none
  int64_t swsFlags = 0;
  AVPixelFormat outFormat = AV_PIX_FMT_NONE;  // what the last sink gives
};

class VideoFilterChain {
 public:
  // Returns 0 or a library error code; error gets the engine's own text.
  int Configure(const VideoFilterInput& input, const VideoFilterSettings& settings, std::string& error);

  // A picture in (its time in microseconds); the chain keeps its own reference.
  int Push(AVFrame* frame);
  // No more pictures: Pull gives what the filters still hold, then AVERROR_EOF.
  int Close();
  // The next filtered picture: 0, AVERROR(EAGAIN) when none is ready, or an error.
  int Pull(AVFrame* out);

  const VideoFilterInput& Input() const { return input_; }
  const VideoFilterSettings& Settings() const { return settings_; }
  int OutputWidth() const;
  int OutputHeight() const;
  AVRational OutputSampleAspect() const;
  AVRational OutputTimeBase() const;

 private:
  struct Stage {
    FilterGraphPtr graph;
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    std::unique_ptr<RotateFilter> after;  // the engine filter fed by this stage's sink
    bool nextClosed = false;              // the next stage has been told the input ended
  };
  int BuildStage(Stage& stage, const VideoFilterInput& input, const std::string& chain, const std::string& prefix,
                 const std::string& suffix, int64_t swsFlags, const AVPixelFormat* sinkFormats);
  std::vector<Stage> stages_;
  VideoFilterInput input_{};
  VideoFilterSettings settings_;
};

}  // namespace zv::engine
