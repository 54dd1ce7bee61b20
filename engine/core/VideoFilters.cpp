#include "VideoFilters.h"

#include <stdexcept>

#include "FFUtils.h"

namespace zv {
namespace {

// Splits a chain at its top-level commas, leaving quoted and bracketed text
// and escaped commas whole.
std::vector<std::string> SplitChain(const std::string& AChain) {
  std::vector<std::string> parts;
  std::string current;
  int depth = 0;
  bool quoted = false;
  for (size_t i = 0; i < AChain.size(); ++i) {
    const char c = AChain[i];
    if (c == '\\' && i + 1 < AChain.size()) {
      current += c;
      current += AChain[++i];
      continue;
    }
    if (c == '\'') quoted = !quoted;
    if (!quoted && c == '[') ++depth;
    if (!quoted && c == ']') --depth;
    if (c == ',' && !quoted && depth == 0) {
      parts.push_back(current);
      current.clear();
      continue;
    }
    current += c;
  }
  parts.push_back(current);
  return parts;
}

std::string Trim(const std::string& AText) {
  const size_t first = AText.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return AText.substr(first, AText.find_last_not_of(" \t\r\n") - first + 1);
}

std::string Join(const std::vector<std::string>& AParts) {
  std::string text;
  for (const std::string& part : AParts) text += (text.empty() ? "" : ",") + part;
  return text;
}

}  // namespace

int TVideoFilterChain::BuildStage(TStage& AStage, const TVideoFilterInput& AInput, const std::string& AChain,
                                  const std::string& APrefix, const std::string& ASuffix, int64_t ASwsFlags,
                                  const AVPixelFormat* ASinkFormats) {
  AStage.Graph.reset(ff::avfilter_graph_alloc());
  if (!AStage.Graph) return AVERROR(ENOMEM);
  AVFilterGraph* graph = AStage.Graph.get();
  const std::string sws = Fmt("flags=0x%X", static_cast<unsigned>(ASwsFlags));
  graph->scale_sws_opts = ff::av_strdup(sws.c_str());

  const AVRational sar = AInput.SampleAspect.num ? AInput.SampleAspect : AVRational{0, 1};
  const std::string args = Fmt("video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", AInput.Width,
                               AInput.Height, AInput.PixFmt, AInput.TimeBase.num, AInput.TimeBase.den, sar.num,
                               sar.den ? sar.den : 1);
  int ret = ff::avfilter_graph_create_filter(&AStage.Source, ff::avfilter_get_by_name("buffer"), "src", args.c_str(),
                                             nullptr, graph);
  if (ret < 0) return ret;
  ret = ff::avfilter_graph_create_filter(&AStage.Sink, ff::avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                         graph);
  if (ret < 0) return ret;
  int count = 0;
  while (ASinkFormats[count] != AV_PIX_FMT_NONE) ++count;
  ret = ff::av_opt_set_bin(AStage.Sink, "pix_fmts", reinterpret_cast<const uint8_t*>(ASinkFormats),
                           count * static_cast<int>(sizeof(AVPixelFormat)), AV_OPT_SEARCH_CHILDREN);
  if (ret < 0) return ret;

  AVFilterContext* last = AStage.Source;
  if (!APrefix.empty()) {
    AVFilterContext* scale = nullptr;
    ret = ff::avfilter_graph_create_filter(&scale, ff::avfilter_get_by_name("scale"), "scale", APrefix.c_str(), nullptr, graph);
    if (ret < 0) return ret;
    if ((ret = ff::avfilter_link(last, 0, scale, 0)) < 0) return ret;
    last = scale;
  }
  AVFilterContext* end = AStage.Sink;
  if (!ASuffix.empty()) {
    AVFilterContext* fit = nullptr;
    ret = ff::avfilter_graph_create_filter(&fit, ff::avfilter_get_by_name("scale"), "fit", ASuffix.c_str(), nullptr, graph);
    if (ret < 0) return ret;
    if ((ret = ff::avfilter_link(fit, 0, AStage.Sink, 0)) < 0) return ret;
    end = fit;
  }
  if (!AChain.empty()) {
    AVFilterInOut* outputs = ff::avfilter_inout_alloc();
    AVFilterInOut* inputs = ff::avfilter_inout_alloc();
    if (!outputs || !inputs) {
      ff::avfilter_inout_free(&outputs);
      ff::avfilter_inout_free(&inputs);
      return AVERROR(ENOMEM);
    }
    outputs->name = ff::av_strdup("in");
    outputs->filter_ctx = last;
    outputs->pad_idx = 0;
    inputs->name = ff::av_strdup("out");
    inputs->filter_ctx = end;
    inputs->pad_idx = 0;
    ret = ff::avfilter_graph_parse_ptr(graph, AChain.c_str(), &inputs, &outputs, nullptr);
    ff::avfilter_inout_free(&outputs);
    ff::avfilter_inout_free(&inputs);
    if (ret < 0) return ret;
  } else if ((ret = ff::avfilter_link(last, 0, end, 0)) < 0) {
    return ret;
  }
  return ff::avfilter_graph_config(graph, nullptr);
}

int TVideoFilterChain::Configure(const TVideoFilterInput& AInput, const TVideoFilterSettings& ASettings,
                                 std::string& AError) {
  FStages.clear();
  FInput = AInput;
  FSettings = ASettings;
  // Library segments and the engine's own filters, in chain order.
  std::vector<std::vector<std::string>> segments(1);
  std::vector<std::string> ownArgs;
  for (const std::string& raw : SplitChain(ASettings.Chain)) {
    const std::string part = Trim(raw);
    if (part.empty()) continue;
    const std::string name = part.substr(0, part.find('='));
    if (name == "rotate") {
      ownArgs.push_back(part.size() > name.size() ? part.substr(name.size() + 1) : "");
      segments.emplace_back();
    } else {
      segments.back().push_back(part);
    }
  }

  const AVPixelFormat finalFormats[] = {ASettings.OutFormat, AV_PIX_FMT_NONE};
  const unsigned swsFlags = static_cast<unsigned>(ASettings.SwsFlags);
  TVideoFilterInput input = AInput;
  for (size_t i = 0; i < segments.size(); ++i) {
    TStage stage;
    const bool last = i + 1 == segments.size();
    if (!last) {
      try {
        stage.After = std::make_unique<TRotateFilter>(ownArgs[i]);
      } catch (const std::invalid_argument& e) {
        AError = e.what();
        return AVERROR(EINVAL);
      }
    }
    const std::string prefix =
        i == 0 && ASettings.ScaleWidth ? Fmt("%d:%d:flags=0x%X", ASettings.ScaleWidth, ASettings.ScaleHeight, swsFlags) : "";
    const std::string suffix =
        last && ASettings.FitWidth ? Fmt("%d:%d:flags=0x%X", ASettings.FitWidth, ASettings.FitHeight, swsFlags) : "";
    const int ret = BuildStage(stage, input, Join(segments[i]), prefix, suffix, ASettings.SwsFlags,
                               last ? finalFormats : TRotateFilter::PixelFormats());
    if (ret < 0) return ret;
    if (!last) {
      const auto format = static_cast<AVPixelFormat>(ff::av_buffersink_get_format(stage.Sink));
      stage.After->Configure(ff::av_buffersink_get_w(stage.Sink), ff::av_buffersink_get_h(stage.Sink), format);
      AVRational sar = ff::av_buffersink_get_sample_aspect_ratio(stage.Sink);
      if (sar.num) sar = AVRational{sar.den, sar.num};
      // The next graph gets the pictures in the time base they leave this one.
      input = {stage.After->OutputWidth(), stage.After->OutputHeight(), format, sar,
               ff::av_buffersink_get_time_base(stage.Sink)};
    }
    FStages.push_back(std::move(stage));
  }
  return 0;
}

int TVideoFilterChain::Push(AVFrame* AFrame) {
  return ff::av_buffersrc_add_frame_flags(FStages.front().Source, AFrame, AV_BUFFERSRC_FLAG_KEEP_REF);
}

int TVideoFilterChain::Close() { return ff::av_buffersrc_add_frame_flags(FStages.front().Source, nullptr, 0); }

int TVideoFilterChain::Pull(AVFrame* AOut) {
  // Move whatever the earlier stages have ready through the engine filters.
  for (size_t i = 0; i + 1 < FStages.size(); ++i) {
    TStage& stage = FStages[i];
    TFramePtr frame = MakeFrame();
    int got;
    while ((got = ff::av_buffersink_get_frame(stage.Sink, frame.get())) >= 0) {
      TFramePtr rotated = stage.After->Process(frame.get());
      ff::av_frame_unref(frame.get());
      const int ret = ff::av_buffersrc_add_frame_flags(FStages[i + 1].Source, rotated.get(), 0);
      if (ret < 0) return ret;
    }
    // The end of the input passes on, so that the later stages give up what they hold.
    if (got == AVERROR_EOF && !stage.NextClosed) {
      stage.NextClosed = true;
      if (const int ret = ff::av_buffersrc_add_frame_flags(FStages[i + 1].Source, nullptr, 0); ret < 0) return ret;
    }
  }
  return ff::av_buffersink_get_frame(FStages.back().Sink, AOut);
}

int TVideoFilterChain::OutputWidth() const { return ff::av_buffersink_get_w(FStages.back().Sink); }
int TVideoFilterChain::OutputHeight() const { return ff::av_buffersink_get_h(FStages.back().Sink); }
AVRational TVideoFilterChain::OutputSampleAspect() const {
  return ff::av_buffersink_get_sample_aspect_ratio(FStages.back().Sink);
}
AVRational TVideoFilterChain::OutputTimeBase() const { return ff::av_buffersink_get_time_base(FStages.back().Sink); }

}  // namespace zv
