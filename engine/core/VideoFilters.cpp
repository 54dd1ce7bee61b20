/*
 * Turns a textual filter chain into a row of library graphs with a RotateFilter between each two,
 * and moves pictures through them. Configure cuts the text at each "rotate", has BuildStage make
 * one graph per segment, and feeds the size, format, aspect and time base that leave one stage
 * into the next. Push and Close touch only the first graph; Pull carries pictures and the end of
 * input across the later ones, so nothing advances past the first graph unless Pull is called.
 * Configure must have succeeded before the other graph-using methods run, because they take the
 * first or last stage without checking that there is one.
 */
#include "engine/core/VideoFilters.h"

#include <stdexcept>

#include "engine/MediaUtils.h"

namespace zv::engine {
namespace {

// Splits a chain at its top-level commas, leaving quoted and bracketed text
// and escaped commas whole.
std::vector<std::string> SplitChain(const std::string& chain) {
  // For "a='1,2',b" the quoted comma is kept and the parts are "a='1,2'" and "b". The quotes stay
  // in the text because the library's parser still needs them.
  std::vector<std::string> parts;
  std::string current;
  int depth = 0;
  bool quoted = false;
  for (size_t i = 0; i < chain.size(); ++i) {
    const char c = chain[i];
    // The backslash and the character after it are copied together, so an escaped comma, quote or
    // bracket neither splits the chain nor changes the state. A backslash at the very end has no
    // partner and is copied as an ordinary character.
    if (c == '\\' && i + 1 < chain.size()) {
      current += c;
      current += chain[++i];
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
  // The rest is added even when empty, so an empty chain gives one empty part; Configure skips
  // such parts.
  parts.push_back(current);
  return parts;
}

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  // Text of white space alone comes back empty; without this exit, substr would get npos as its
  // start and throw.
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string Join(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : ",") + part;
  return text;
}

}  // namespace

int VideoFilterChain::BuildStage(Stage& stage, const VideoFilterInput& input, const std::string& chain,
                                 const std::string& prefix, const std::string& suffix, int64_t swsFlags,
                                 const AVPixelFormat* sinkFormats) {
  // The graph owns every filter made below, so an early return needs no clean-up: dropping the
  // stage frees them with it. The finished order is source, optional prefix scale, chain text,
  // optional suffix scale, sink.
  stage.graph.reset(ff::avfilter_graph_alloc());
  if (!stage.graph) return AVERROR(ENOMEM);
  AVFilterGraph* graph = stage.graph.get();
  const std::string sws = Fmt("flags=0x%X", static_cast<unsigned>(swsFlags));
  // These flags go to the scalers the library inserts by itself for format conversion; the two
  // explicit scales carry the flags in their own arguments. The graph frees this string, hence the
  // library's own duplicate.
  graph->scale_sws_opts = ff::av_strdup(sws.c_str());

  // An unknown aspect is passed as 0/1 whatever its denominator was, and a zero denominator is
  // replaced so that the argument text stays a valid ratio.
  const AVRational sar = input.sampleAspect.num ? input.sampleAspect : AVRational{0, 1};
  const std::string args =
      Fmt("video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", input.width, input.height, input.pixFmt,
          input.timeBase.num, input.timeBase.den, sar.num, sar.den ? sar.den : 1);
  int ret = ff::avfilter_graph_create_filter(&stage.source, ff::avfilter_get_by_name("buffer"), "src", args.c_str(),
                                             nullptr, graph);
  if (ret < 0) return ret;
  ret = ff::avfilter_graph_create_filter(&stage.sink, ff::avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                         graph);
  if (ret < 0) return ret;
  int count = 0;
  while (sinkFormats[count] != AV_PIX_FMT_NONE) ++count;
  // The size is in bytes and leaves out the AV_PIX_FMT_NONE terminator. The list limits what the
  // sink accepts, so the graph converts to one of these formats if it has to.
  ret = ff::av_opt_set_bin(stage.sink, "pix_fmts", reinterpret_cast<const uint8_t*>(sinkFormats),
                           count * static_cast<int>(sizeof(AVPixelFormat)), AV_OPT_SEARCH_CHILDREN);
  if (ret < 0) return ret;

  AVFilterContext* last = stage.source;
  if (!prefix.empty()) {
    AVFilterContext* scale = nullptr;
    ret = ff::avfilter_graph_create_filter(&scale, ff::avfilter_get_by_name("scale"), "scale", prefix.c_str(), nullptr,
                                           graph);
    if (ret < 0) return ret;
    if ((ret = ff::avfilter_link(last, 0, scale, 0)) < 0) return ret;
    last = scale;
  }
  // The suffix scale is tied to the sink first; the chain, or a direct link when there is no
  // chain, then ends in it.
  AVFilterContext* end = stage.sink;
  if (!suffix.empty()) {
    AVFilterContext* fit = nullptr;
    ret = ff::avfilter_graph_create_filter(&fit, ff::avfilter_get_by_name("scale"), "fit", suffix.c_str(), nullptr,
                                           graph);
    if (ret < 0) return ret;
    if ((ret = ff::avfilter_link(fit, 0, stage.sink, 0)) < 0) return ret;
    end = fit;
  }
  if (!chain.empty()) {
    AVFilterInOut* outputs = ff::avfilter_inout_alloc();
    AVFilterInOut* inputs = ff::avfilter_inout_alloc();
    if (!outputs || !inputs) {
      ff::avfilter_inout_free(&outputs);
      ff::avfilter_inout_free(&inputs);
      return AVERROR(ENOMEM);
    }
    // Seen from the chain text, the open output of the last filter feeds the chain's "in", and its
    // "out" leads to the end filter. The names are duplicated because freeing the lists frees them
    // too.
    outputs->name = ff::av_strdup("in");
    outputs->filter_ctx = last;
    outputs->pad_idx = 0;
    inputs->name = ff::av_strdup("out");
    inputs->filter_ctx = end;
    inputs->pad_idx = 0;
    ret = ff::avfilter_graph_parse_ptr(graph, chain.c_str(), &inputs, &outputs, nullptr);
    // The parser may leave entries in either list, so both are freed before its result is looked
    // at.
    ff::avfilter_inout_free(&outputs);
    ff::avfilter_inout_free(&inputs);
    if (ret < 0) return ret;
  } else if ((ret = ff::avfilter_link(last, 0, end, 0)) < 0) {
    return ret;
  }
  // Links and formats are settled only here, so the sink can be asked for size, format and time
  // base only after this succeeds.
  return ff::avfilter_graph_config(graph, nullptr);
}

int VideoFilterChain::Configure(const VideoFilterInput& givenInput, const VideoFilterSettings& settings,
                                std::string& error) {
  // A failure further down leaves the chain partly built; the callers in VideoPath.cpp build a new
  // object and install it only on success.
  stages_.clear();
  input_ = givenInput;
  settings_ = settings;
  // Library segments and the engine's own filters, in chain order.
  std::vector<std::vector<std::string>> segments(1);
  // Each "rotate" closes a segment, so there is one segment more than there are argument texts.
  // "hflip,rotate=90,vflip" gives the segments "hflip" and "vflip" and the argument "90"; a
  // "rotate" at the end leaves an empty last segment, whose graph still converts to the output
  // format.
  std::vector<std::string> ownArgs;
  for (const std::string& raw : SplitChain(settings.chain)) {
    const std::string part = Trim(raw);
    if (part.empty()) continue;
    // Only plain names are looked up. Parts with link labels, instance names or spaces are left
    // for the library's parser to judge.
    const std::string name = part.substr(0, part.find('='));
    // A plain name the libraries do not know is the user's mistake, said as such.
    if (name != "rotate" && name.find_first_of("[]@ ") == std::string::npos &&
        !ff::avfilter_get_by_name(name.c_str())) {
      error = Fmt("No such filter: '%s'", name.c_str());
      return AVERROR_FILTER_NOT_FOUND;
    }
    if (name == "rotate") {
      ownArgs.push_back(part.size() > name.size() ? part.substr(name.size() + 1) : "");
      segments.emplace_back();
    } else {
      segments.back().push_back(part);
    }
  }

  const AVPixelFormat finalFormats[] = {settings.outFormat, AV_PIX_FMT_NONE};
  const unsigned swsFlags = static_cast<unsigned>(settings.swsFlags);
  VideoFilterInput input = givenInput;
  for (size_t i = 0; i < segments.size(); ++i) {
    Stage stage;
    const bool last = i + 1 == segments.size();
    if (!last) {
      try {
        // The constructor reports bad arguments by throwing; this turns the exception into the
        // code and text that Configure promises.
        stage.after = std::make_unique<RotateFilter>(ownArgs[i]);
      } catch (const std::invalid_argument& e) {
        error = e.what();
        return AVERROR(EINVAL);
      }
    }
    const std::string prefix = i == 0 && settings.scaleWidth
                                   ? Fmt("%d:%d:flags=0x%X", settings.scaleWidth, settings.scaleHeight, swsFlags)
                                   : "";
    const std::string suffix =
        last && settings.fitWidth ? Fmt("%d:%d:flags=0x%X", settings.fitWidth, settings.fitHeight, swsFlags) : "";
    // Stages before the last must end in a format the rotate filter takes; only the last one is
    // held to the encoder's format. Without any "rotate", the single stage gets both the prefix
    // and the suffix.
    const int ret = BuildStage(stage, input, Join(segments[i]), prefix, suffix, settings.swsFlags,
                               last ? finalFormats : RotateFilter::PixelFormats());
    if (ret < 0) return ret;
    if (!last) {
      const auto format = static_cast<AVPixelFormat>(ff::av_buffersink_get_format(stage.sink));
      // The rotate filter is set up from what the finished graph really delivers, since the
      // filters before it may have changed size or format.
      stage.after->Configure(ff::av_buffersink_get_w(stage.sink), ff::av_buffersink_get_h(stage.sink), format);
      AVRational sar = ff::av_buffersink_get_sample_aspect_ratio(stage.sink);
      // The pixel aspect turns with the picture: 16:15 becomes 15:16. An unset aspect is left
      // alone, as inverting 0/1 would give a zero denominator.
      if (sar.num) sar = AVRational{sar.den, sar.num};
      // The next graph gets the pictures in the time base they leave this one.
      input = {stage.after->OutputWidth(), stage.after->OutputHeight(), format, sar,
               ff::av_buffersink_get_time_base(stage.sink)};
    }
    stages_.push_back(std::move(stage));
  }
  return 0;
}

int VideoFilterChain::Push(AVFrame* frame) {
  // Keeping the caller's reference lets DecodeVideo push the same picture into the chains of
  // several outputs.
  return ff::av_buffersrc_add_frame_flags(stages_.front().source, frame, AV_BUFFERSRC_FLAG_KEEP_REF);
}

// The null picture marks the end for the first graph only; Pull passes it on from stage to stage.
int VideoFilterChain::Close() { return ff::av_buffersrc_add_frame_flags(stages_.front().source, nullptr, 0); }

int VideoFilterChain::Pull(AVFrame* out) {
  // Move whatever the earlier stages have ready through the engine filters.
  for (size_t i = 0; i + 1 < stages_.size(); ++i) {
    // Each earlier stage is emptied before the next is looked at, so one call can carry a picture
    // through all of them.
    Stage& stage = stages_[i];
    FramePtr frame = MakeFrame();
    int got;
    while ((got = ff::av_buffersink_get_frame(stage.sink, frame.get())) >= 0) {
      FramePtr rotated = stage.after->Process(frame.get());
      ff::av_frame_unref(frame.get());
      // Without the keep-reference flag the next graph takes over the rotated picture's reference.
      const int ret = ff::av_buffersrc_add_frame_flags(stages_[i + 1].source, rotated.get(), 0);
      if (ret < 0) return ret;
    }
    // The end of the input passes on, so that the later stages give up what they hold.
    if (got == AVERROR_EOF && !stage.nextClosed) {
      // Pull is called again after the end is reached; the flag keeps the end from being sent to
      // the next stage twice.
      stage.nextClosed = true;
      if (const int ret = ff::av_buffersrc_add_frame_flags(stages_[i + 1].source, nullptr, 0); ret < 0) return ret;
    }
  }
  return ff::av_buffersink_get_frame(stages_.back().sink, out);
}

// These values describe the last graph, after all rotation and scaling, and not the input given to
// Configure.
int VideoFilterChain::OutputWidth() const { return ff::av_buffersink_get_w(stages_.back().sink); }
int VideoFilterChain::OutputHeight() const { return ff::av_buffersink_get_h(stages_.back().sink); }
AVRational VideoFilterChain::OutputSampleAspect() const {
  return ff::av_buffersink_get_sample_aspect_ratio(stages_.back().sink);
}
AVRational VideoFilterChain::OutputTimeBase() const { return ff::av_buffersink_get_time_base(stages_.back().sink); }

}  // namespace zv::engine
