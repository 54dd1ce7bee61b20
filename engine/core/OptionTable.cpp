// The option table: every option of the option language in one place, with
// its flags, what it sets and its argument name. Parsing is driven by this
// table alone; the compiler checks that each entry's flags fit its target.
#include <iterator>
#include <type_traits>

#include "engine/core/Options.h"
#include "engine/core/Transcoder.h"

namespace zv::engine {
namespace {

using F = TaskSettings;    // global settings: stay set for the whole task
using C = OptionsContext;  // pending per-file set: apply to the next file opened

// Each row gives a name, flags, a target, a help text, an argument name and, if needed, a value
// rule. For "-r:v 25", ParseOption finds "r", tests "25" against the frame rate rule and adds it
// with specifier "v" to frameRates. It reads only the argument, value type and handler flags. Rows
// may share a target: "ss" reads a time text and "ss_microsecond" a plain integer, both into
// startTime. Row order doesn't matter, but a name must be unique and hold no colon, since lookup
// cuts the given name there.
constexpr OptionDef Table[] = {
    // ---- Options this engine ignores, refuses or treats as keywords ----
    {"L", ofExit, OptIgnored, "show license", nullptr},
    {"h", ofExit, OptIgnored, "show help", nullptr},
    {"?", ofExit, OptIgnored, "show help", nullptr},
    {"help", ofExit, OptIgnored, "show help", nullptr},
    {"-help", ofExit, OptIgnored, "show help", nullptr},
    {"version", ofExit, OptIgnored, "show version", nullptr},
    {"formats", ofExit, OptIgnored, "show available formats", nullptr},
    {"codecs", ofExit, OptIgnored, "show available codecs", nullptr},
    {"bsfs", ofExit, OptIgnored, "show available bit stream filters", nullptr},
    {"protocols", ofExit, OptIgnored, "show available protocols", nullptr},
    {"filters", ofExit, OptIgnored, "show available filters", nullptr},
    {"pix_fmts", ofExit, OptIgnored, "show available pixel formats", nullptr},
    {"sample_fmts", ofExit, OptIgnored, "show available audio sample formats", nullptr},
    {"report", ofExpert, OptRefused, "generate a report", nullptr},
    {"benchmark", ofExpert, OptRefused, "add timings for benchmarking", nullptr},
    {"i", ofHasArg, OptRefused, "input file name (files are given to the task, not in options)", "filename"},
    {"pre", ofHasArg | ofExpert, OptRefused, "preset name", "preset"},
    {"timelimit", ofHasArg, OptRefused, "CPU time limit", "limit"},
    {"AudioHook", 0, OptAccepted, "keyword of the encoder's output options", nullptr},
    {"VideoInputHook", 0, OptAccepted, "keyword of the encoder's output options", nullptr},
    {"VideoOutputHook", 0, OptAccepted, "keyword of the encoder's output options", nullptr},
    {"FrameInputHook", 0, OptAccepted, "keyword of the encoder's output options", nullptr},
    {"FrameOutputHook", 0, OptAccepted, "keyword of the encoder's output options", nullptr},
    {"Join", 0, OptAccepted, "keyword of the encoder's output options", nullptr},
    {"croptop", ofHasArg | ofVideo, OptCropRemoved, "removed, use the crop filter", "size"},
    {"cropbottom", ofHasArg | ofVideo, OptCropRemoved, "removed, use the crop filter", "size"},
    {"cropleft", ofHasArg | ofVideo, OptCropRemoved, "removed, use the crop filter", "size"},
    {"cropright", ofHasArg | ofVideo, OptCropRemoved, "removed, use the crop filter", "size"},
    {"padtop", ofHasArg | ofVideo, OptPadRemoved, "removed, use the pad filter", "size"},
    {"padbottom", ofHasArg | ofVideo, OptPadRemoved, "removed, use the pad filter", "size"},
    {"padleft", ofHasArg | ofVideo, OptPadRemoved, "removed, use the pad filter", "size"},
    {"padright", ofHasArg | ofVideo, OptPadRemoved, "removed, use the pad filter", "size"},
    {"padcolor", ofHasArg | ofVideo, OptPadRemoved, "removed, use the pad filter", "color"},
    {"vc", ofHasArg | ofExpert | ofVideo | ofGrab, OptVideoChannel, "deprecated, use -channel", "channel"},
    {"tvstd", ofHasArg | ofExpert | ofVideo | ofGrab, OptVideoStandard, "deprecated, use -standard", "standard"},

    // ---- Global options ----
    {"loglevel", ofHasArg, OptLogLevel, "set the libraries' logging level", "loglevel"},
    {"v", ofHasArg, OptLogLevel, "set the libraries' logging level", "loglevel"},
    {"debug", ofHasArg, OptDebug, "set debug flags", "flags"},
    {"max_alloc", ofHasArg, OptMaxAlloc, "set the largest single allocation", "bytes"},
    {"y", ofBool, &F::fileOverwrite, "overwrite output files", nullptr},
    {"n", ofBool, &F::noFileOverwrite, "do not overwrite output files", nullptr},
    {"dump", ofBool | ofExpert, &F::doPktDump, "dump each input packet", nullptr},
    {"hex", ofBool | ofExpert, &F::doHexDump, "dump packet payloads in hex", nullptr},
    {"loop_input", ofBool | ofExpert, &F::loopInput, "loop input (deprecated)", nullptr},
    {"loop_output", ofHasArg | ofInt | ofExpert, &F::loopOutput, "loop count of the output", ""},
    {"vsync", ofHasArg | ofExpert, OptVSync, "video sync method", ""},
    {"async", ofHasArg | ofInt | ofExpert, &F::audioSyncMethod, "audio sync method", ""},
    {"adrift_threshold", ofHasArg | ofSingle | ofExpert, &F::audioDriftThreshold, "audio drift threshold", "threshold"},
    {"copyts", ofBool | ofExpert, &F::copyTs, "copy timestamps", nullptr},
    {"copytb", ofHasArg | ofInt | ofExpert, &F::copyTb, "copy input time base for stream copy", "source"},
    {"shortest", ofBool | ofExpert, &F::optShortest, "end with the shortest input", nullptr},
    {"dts_delta_threshold", ofHasArg | ofSingle | ofExpert, &F::dtsDeltaThreshold, "timestamp discontinuity threshold",
     "threshold"},
    {"xerror", ofBool, &F::exitOnError, "exit on error", nullptr},
    {"stats", ofBool, &F::printStats, "print progress statistics", nullptr},
    {"bits_per_raw_sample", ofHasArg | ofInt, &F::bitsPerRawSample, "bits per raw sample", "number"},
    {"intra", ofBool | ofExpert | ofVideo, &F::intraOnly, "intra frames only", nullptr},
    {"vdt", ofHasArg | ofInt | ofExpert | ofVideo, &F::videoDiscard, "video discard level", "n"},
    {"sameq", ofBool | ofVideo, &F::sameQuant, "use the source's quantiser", nullptr},
    {"same_quant", ofBool | ofVideo, &F::sameQuant, "use the source's quantiser", nullptr},
    {"pass", ofHasArg | ofVideo, OptPass, "two-pass pass number (1 to 3)", "n"},
    {"passlogfile", ofHasArg | ofVideo, OptPassLogFile, "two-pass log file prefix", "prefix"},
    {"deinterlace", ofBool | ofExpert | ofVideo, &F::doDeinterlace, "deinterlace pictures", nullptr},
    {"psnr", ofBool | ofExpert | ofVideo, &F::doPsnr, "compute the PSNR of coded frames", nullptr},
    {"vstats", ofExpert | ofVideo, OptVStats, "write video statistics to vstats_hhnnss.log", nullptr},
    {"vstats_file", ofHasArg | ofExpert | ofVideo, OptVStatsFile, "write video statistics to a file", "file"},
    {"dc", ofHasArg | ofInt | ofExpert | ofVideo, &F::intraDcPrecision, "intra DC precision", "precision"},
    {"qphist", ofBool | ofExpert | ofVideo, &F::qpHist, "show the QP histogram", nullptr},
    {"vol", ofHasArg | ofInt | ofAudio, &F::audioVolume, "audio volume (256 = unchanged)", "volume"},
    {"isync", ofBool | ofExpert, &F::inputSync, "sync read on input", ""},
    {"vhook", ofHasArg | ofExpert | ofVideo, OptVHook, "load a frame-hook module", "module"},
    {"VideoHookBitsPixel", ofHasArg | ofExpert | ofVideo, OptVideoHookBitsPixel, "bits per pixel of hook bitmaps",
     "bpp"},
    {"target", ofHasArg | ofHandlerCtx, OptTarget, "target type (vcd, svcd, dvd, dv, dv50 with pal-/ntsc-/film-)",
     "type"},
    {"vcodec", ofHasArg | ofHandlerCtx | ofVideo, OptVideoCodec, "video codec", "codec"},
    {"acodec", ofHasArg | ofHandlerCtx | ofAudio, OptAudioCodec, "audio codec", "codec"},
    {"scodec", ofHasArg | ofHandlerCtx | ofSubtitle, OptSubtitleCodec, "subtitle codec", "codec"},
    {"dcodec", ofHasArg | ofHandlerCtx | ofData, OptDataCodec, "data codec", "codec"},
    {"default", ofHasArg | ofAudio | ofVideo | ofExpert, OptDefault, "a codec, format or scaler option", ""},

    // ---- Per-file options ----
    {"f", ofHasArg | ofString | ofPerFile, &C::format, "force format", "fmt"},
    {"ss", ofHasArg | ofTime | ofPerFile, &C::startTime, "start time", "time_off"},
    {"ss_microsecond", ofHasArg | ofInt64 | ofPerFile, &C::startTime, "start time in microseconds", "time_off"},
    {"TimeStart", ofHasArg | ofHandlerCtx, OptTimeStart, "start time in seconds", nullptr},
    {"timestart", ofHasArg | ofHandlerCtx, OptTimeStart, "start time in seconds", nullptr},
    {"t", ofHasArg | ofTime | ofPerFile, &C::recordingTime, "recording time", "duration", ValueRule::Positive},
    {"t_microsecond", ofHasArg | ofInt64 | ofPerFile, &C::recordingTime, "recording time in microseconds", "duration",
     ValueRule::Positive},
    {"TimeLength", ofHasArg | ofHandlerCtx, OptTimeLength, "recording time in seconds", nullptr},
    {"timelength", ofHasArg | ofHandlerCtx, OptTimeLength, "recording time in seconds", nullptr},
    {"fs", ofHasArg | ofInt64 | ofPerFile, &C::limitFilesize, "size limit in bytes", "limit_size", ValueRule::Positive},
    {"itsoffset", ofHasArg | ofTime | ofPerFile, &C::inputTsOffset, "input timestamp offset", "time_off"},
    {"itsoffset_microsecond", ofHasArg | ofInt64 | ofPerFile, &C::inputTsOffset,
     "input timestamp offset in microseconds", "time_off"},
    {"re", ofBool | ofExpert | ofPerFile, &C::rateEmu, "read input at native rate", ""},
    {"map", ofHasArg | ofExpert | ofHandlerCtx, OptMap, "map input streams to the output",
     "[-]input_file_id[:stream_specifier][,sync_file_id[:stream_specifier]]"},
    {"map_channel", ofHasArg | ofExpert | ofHandlerCtx, OptMapChannel, "map an audio channel",
     "file.stream.channel[:syncfile.syncstream]"},
    {"map_chapters", ofHasArg | ofInt | ofExpert | ofPerFile, &C::chaptersInputFile, "chapters source file",
     "input_file_index"},
    {"attach", ofHasArg | ofHandlerCtx, OptAttach, "attach a file to the output", "filename"},
    {"streamid", ofHasArg | ofExpert | ofHandlerCtx, OptStreamId, "set the id of an output stream",
     "streamIndex:value"},
    {"vn", ofBool | ofVideo | ofPerFile, &C::videoDisable, "disable video", nullptr},
    {"an", ofBool | ofAudio | ofPerFile, &C::audioDisable, "disable audio", nullptr},
    {"sn", ofBool | ofSubtitle | ofPerFile, &C::subtitleDisable, "disable subtitles", nullptr},
    {"dn", ofBool | ofData | ofPerFile, &C::dataDisable, "disable data", nullptr},
    {"muxdelay", ofHasArg | ofSingle | ofExpert | ofPerFile, &C::muxMaxDelay, "maximum demux-decode delay", "seconds"},
    {"muxpreload", ofHasArg | ofSingle | ofExpert | ofPerFile, &C::muxPreload, "initial demux-decode delay", "seconds"},
    {"timestamp", ofHasArg | ofHandlerCtx, OptTimestamp, "recording timestamp (deprecated)", "time"},

    // ---- Per-stream options (name[:specifier]) ----
    {"c", ofHasArg | ofString | ofStream, &C::codecNames, "codec name ('copy' copies)", "codec"},
    {"codec", ofHasArg | ofString | ofStream, &C::codecNames, "codec name ('copy' copies)", "codec"},
    {"r", ofHasArg | ofString | ofStream | ofVideo, &C::frameRates, "frame rate", "rate", ValueRule::FrameRate},
    {"s", ofHasArg | ofString | ofStream | ofVideo, &C::frameSizes, "frame size", "size", ValueRule::FrameSize},
    {"aspect", ofHasArg | ofString | ofStream | ofVideo, &C::frameAspectRatios, "display aspect ratio", "aspect"},
    {"pix_fmt", ofHasArg | ofString | ofStream | ofExpert | ofVideo, &C::framePixFmts, "pixel format", "format"},
    {"ar", ofHasArg | ofInt | ofStream | ofAudio, &C::audioSampleRate, "audio sample rate", "rate",
     ValueRule::Positive},
    {"ac", ofHasArg | ofInt | ofStream | ofAudio, &C::audioChannels, "audio channel count", "channels",
     ValueRule::Positive},
    {"sample_fmt", ofHasArg | ofString | ofStream | ofExpert | ofAudio, &C::audioSampleFmts, "audio sample format",
     "format"},
    {"rmvol", ofHasArg | ofSingle | ofStream | ofAudio, &C::rematrixVolume, "rematrix volume", "volume"},
    {"itsscale", ofHasArg | ofDouble | ofStream | ofExpert, &C::tsScale, "input timestamp scale", "scale"},
    {"dump_attachment", ofHasArg | ofString | ofStream, &C::dumpAttachment, "write an attachment to a file",
     "filename"},
    {"metadata", ofHasArg | ofString | ofStream, &C::metadata, "add metadata", "string=string"},
    {"map_metadata", ofHasArg | ofString | ofStream, &C::metadataMap, "metadata source",
     "outfile[,metadata]:infile[,metadata]"},
    {"frames", ofHasArg | ofInt64 | ofStream, &C::maxFrames, "frames to write", "number", ValueRule::Positive},
    {"vframes", ofHasArg | ofHandlerCtx | ofVideo, OptVideoFrames, "video frames to write", "number"},
    {"aframes", ofHasArg | ofHandlerCtx | ofAudio, OptAudioFrames, "audio frames to write", "number"},
    {"dframes", ofHasArg | ofHandlerCtx | ofData, OptDataFrames, "data frames to write", "number"},
    {"bsf", ofHasArg | ofString | ofStream | ofExpert, &C::bitstreamFilters, "bit-stream filters", "bitstream_filters"},
    {"absf", ofHasArg | ofHandlerCtx | ofExpert | ofAudio, OptAudioBsf, "audio bit-stream filters",
     "audio bitstream_filters"},
    {"vbsf", ofHasArg | ofHandlerCtx | ofExpert | ofVideo, OptVideoBsf, "video bit-stream filters",
     "video bitstream_filters"},
    {"tag", ofHasArg | ofString | ofStream | ofExpert, &C::codecTags, "codec tag", "fourcc/tag"},
    {"vtag", ofHasArg | ofHandlerCtx | ofExpert | ofVideo, OptVideoTag, "video codec tag", "fourcc/tag"},
    {"atag", ofHasArg | ofHandlerCtx | ofExpert | ofAudio, OptAudioTag, "audio codec tag", "fourcc/tag"},
    {"stag", ofHasArg | ofHandlerCtx | ofExpert | ofSubtitle, OptSubtitleTag, "subtitle codec tag", "fourcc/tag"},
    {"q", ofHasArg | ofDouble | ofStream | ofExpert, &C::qScale, "fixed quality scale", "q", ValueRule::NotNegative},
    {"qscale", ofHasArg | ofHandlerCtx | ofExpert, OptQScale, "fixed quality scale (ambiguous)", "q"},
    {"aq", ofHasArg | ofHandlerCtx | ofAudio, OptAudioQuality, "audio quality", "quality"},
    {"b", ofHasArg | ofHandlerCtx, OptBitrate, "bit rate", "bitrate"},
    {"filter", ofHasArg | ofString | ofStream, &C::filters, "filter chain", "filter_list"},
    {"vf", ofHasArg | ofHandlerCtx | ofVideo, OptVideoFilters, "video filter chain", "filter list"},
    {"force_key_frames", ofHasArg | ofString | ofStream | ofExpert | ofVideo, &C::forcedKeyFrames,
     "forced key frame times", "timestamps"},
    {"force_fps", ofBool | ofStream | ofExpert | ofVideo, &C::forceFps, "keep the given frame rate exactly", nullptr},
    {"rc_override", ofHasArg | ofString | ofStream | ofExpert | ofVideo, &C::rcOverrides, "rate-control overrides",
     "override"},
    {"intra_matrix", ofHasArg | ofString | ofStream | ofExpert | ofVideo, &C::intraMatrices, "intra quantiser matrix",
     "matrix"},
    {"inter_matrix", ofHasArg | ofString | ofStream | ofExpert | ofVideo, &C::interMatrices, "inter quantiser matrix",
     "matrix"},
    {"top", ofHasArg | ofInt | ofStream | ofExpert | ofVideo, &C::topFieldFirst,
     "top field first (1 top, 0 bottom, -1 automatic)", ""},
    {"copyinkf", ofBool | ofStream | ofExpert, &C::copyInitialNonkeyframes, "copy initial non-key frames", nullptr},
    {"apre", ofHasArg | ofHandlerCtx | ofExpert | ofAudio, OptPresetFile, "audio preset file", "preset"},
    {"vpre", ofHasArg | ofHandlerCtx | ofExpert | ofVideo, OptPresetFile, "video preset file", "preset"},
    {"spre", ofHasArg | ofHandlerCtx | ofExpert | ofSubtitle, OptPresetFile, "subtitle preset file", "preset"},
    {"fpre", ofHasArg | ofHandlerCtx | ofExpert, OptPresetFile, "preset file", "filename"},
};

// Compares two C strings by hand because std::strcmp can't be used in a constant expression. Both
// pointers must be non-null and their texts terminated. The loop stops at the first difference or
// at the end of a, and it can't run past b, because b's terminator differs from any character
// still left in a.
constexpr bool SameText(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  // Equal only if both texts ended together. For "vc" and "vcodec" the loop stops at a's
  // terminator while b is at "o", so the answer is false.
  return *a == *b;
}

// Declared without a body on purpose of use with variants alone: any other second argument fails
// to compile.
template <typename P, typename V>
struct IsAlternative;
// Unpacks the variant's alternatives and compares P with each one. The match is exact, so a
// pointer to an int member is not the same as a pointer to an int64_t member.
template <typename P, typename... Ts>
struct IsAlternative<P, std::variant<Ts...>> : std::bool_constant<(std::is_same_v<P, Ts> || ...)> {};

// Tells whether the target currently holds a P, and simply answers false for a P that the variant
// can't hold at all.
template <typename P>
constexpr bool Holds(const OptionTarget& target) {
  // std::holds_alternative doesn't compile for a type missing from the variant. StoresType names
  // three pointer types for every value type, so the test has to happen at compile time, with the
  // unusable call discarded.
  if constexpr (IsAlternative<P, OptionTarget>::value)
    return std::holds_alternative<P>(target);
  else
    return false;
}

// Each value type stores into its own kind of member: a global, a per-file
// field or a per-stream list. Handlers take no value type.
template <typename T>
constexpr bool StoresType(const OptionTarget& target, unsigned flags) {
  // Must come before the per-file test: a per-stream entry carries both flags, and would otherwise
  // be compared with a plain field instead of a list.
  if (flags & ofPerStream) return Holds<SpecifierList<T> C::*>(target);
  // A per-file entry needs a single member of the pending set. An entry such as "t" passes as an
  // int64_t member of OptionsContext, but pointing it to a member of TaskSettings would fail.
  if (flags & ofPerFile) return Holds<T C::*>(target);
  // With neither flag the option is global, so its target must be a member of TaskSettings.
  return Holds<T F::*>(target);
}

// Checks one row against what ParseOption and Store will do with it. ParseOption picks the value
// type from the flags and Store looks for a member of exactly that type, so a mismatch accepted
// here would show up only when a user gives the option. The value types are tested in
// ParseOption's order; a new type flag needs a branch in both places, or its rows are treated as
// handlers.
constexpr bool EntryIsConsistent(const OptionDef& def) {
  const unsigned f = def.flags;
  // Per-stream options are a kind of per-file option, so the first flag without the second is
  // refused.
  if ((f & ofPerStream) && !(f & ofPerFile)) return false;
  // A boolean gets its value from its name, 1 for "stats" and 0 for "nostats". With the argument
  // flag it would also swallow the next word of the option text.
  if ((f & ofBool) && (f & ofHasArg)) return false;
  // The argument flag is required with every type but the boolean. Without it ParseOption would
  // accept a missing value as an empty text, and would return 0 when one was given, leaving the
  // value to be parsed as a stray argument.
  if (f & ofString) return (f & ofHasArg) && StoresType<std::string>(def.target, f);
  // Booleans are stored as int, not bool, so their members must be int or a specifier list of int.
  if (f & ofBool) return StoresType<int>(def.target, f);
  if (f & ofInt) return (f & ofHasArg) && StoresType<int>(def.target, f);
  // Both kinds end up as int64_t and differ only in how the text is read: "-t 5" stores 5000000
  // microseconds, "-t_microsecond 5" stores 5.
  if (f & (ofInt64 | ofTime)) return (f & ofHasArg) && StoresType<int64_t>(def.target, f);
  // Single means a float member. ParseOption narrows the parsed double before it stores it, so a
  // double member would find no match in Store.
  if (f & ofSingle) return (f & ofHasArg) && StoresType<float>(def.target, f);
  if (f & ofDouble) return (f & ofHasArg) && StoresType<double>(def.target, f);
  // What gets here has no value type and so is a handler. The scope flags describe where a value
  // is stored, which a handler decides for itself; one that needs the pending per-file set asks
  // for it with ofHandlerCtx.
  if (f & (ofPerFile | ofPerStream)) return false;
  // ParseOption chooses between the two handler signatures by this same flag and fetches the
  // target with std::get, which throws if the variant holds the other one.
  return (f & ofHandlerCtx) ? Holds<OptionHandlerCtx>(def.target) : Holds<OptionHandler>(def.target);
}

// Runs over the whole table during compilation and costs nothing at run time. It joins two rules:
// each row fits its target, and no name occurs twice.
constexpr bool TableIsConsistent() {
  for (size_t i = 0; i < std::size(Table); ++i) {
    if (!EntryIsConsistent(Table[i])) return false;
    // Comparing only with earlier rows meets each pair once and never sets a row against itself.
    // For row 3 these are rows 0, 1 and 2.
    for (size_t j = 0; j < i; ++j)
      if (SameText(Table[i].name, Table[j].name)) return false;
  }
  return true;
}
// Turns a bad row into a build error. The lookup and the std::get calls of the parser count on it
// and don't repeat these tests.
static_assert(TableIsConsistent(), "an option's flags do not fit its target, or a name is given twice");

}  // namespace

// The span refers to the constant array itself, so it copies nothing and stays valid for the whole
// run.
std::span<const OptionDef> OptionTable() { return Table; }

// Finds the row for a name as the user typed it, with or without a stream specifier. The pointer
// leads into the constant table, so callers may keep it and must not free it. The search is linear
// and exact, including upper and lower case, which is why "TimeStart" and "timestart" each have a
// row.
const OptionDef* FindOptionDef(std::string_view givenName) {
  // Cuts at the first colon: "c:v:0" becomes "c". Without a colon, find gives npos and substr
  // keeps the full name. A text that starts with a colon leaves an empty name, which matches no
  // row.
  const std::string_view name = givenName.substr(0, givenName.find(':'));
  for (const OptionDef& def : Table)
    if (name == def.name) return &def;
  // Null is an ordinary answer, not a failure: ParseOption goes on to try the "no" form and then
  // the "default" row.
  return nullptr;
}

}  // namespace zv::engine
