// The option language on texts: splitting, what each kind of option sets,
// the catch-all into the libraries' option tables, the messages of every
// refusal, and both settings of StopOnOptionError.
#include <cstdlib>
#include <ctime>
#include <functional>

#include "engine/core/Options.h"
#include "tests/core/OptionsTestSupport.h"

using namespace zv;
using namespace zv::engine;
using zvtest::Entries;
using zvtest::OptionsTest;

namespace {

// White space ends a token only outside quotes, and the quotes themselves are dropped. That is why
// a lone pair of quotes yields one empty token while blank text yields none, and why an unclosed
// quote runs to the end of the text.
TEST(OptionTokenizer, WindowsRuntimeRules) {
  // In a\\"b c" the two backslashes become one and the quote opens a quoted part, so the space
  // stays in the token. The last row shows UTF-8 bytes passing through unchanged; its literals are
  // split before "e" because a hex escape would otherwise take that letter as another digit.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"", {}},
      {" \t ", {}},
      {"-ss 10\t-t  60 ", {"-ss", "10", "-t", "60"}},
      {R"(-metadata "title=A B")", {"-metadata", "title=A B"}},
      {R"(a"b c"d)", {"ab cd"}},
      {R"("")", {""}},
      {R"(a\b\\c)", {R"(a\b\\c)"}},   // backslashes before no quote stay
      {R"(a\"b)", {R"(a"b)"}},        // odd run: a literal quote
      {R"(a\\"b c")", {R"(a\b c)"}},  // even run: halved, the quote is special
      {R"(a\\\"b)", {R"(a\"b)"}},
      {R"("a""b" c)", {R"(a"b c)"}},  // "" inside quotes: one quote, quoting ends
      {R"("a""b c")", {R"(a"b)", "c"}},
      {R"("unterminated x)", {"unterminated x"}},
      {"\"Gr\xC3\xB6\xC3\x9F"
       "e\" \xE2\x82\xAC",
       {"Gr\xC3\xB6\xC3\x9F"
        "e",
        "\xE2\x82\xAC"}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(SplitOptionText(text), expected) << text;
}

TEST(OptionTable, LookupComparesTheNameBeforeTheSpecifier) {
  // The name ends at the first colon and must then match in full: "b:a:1" finds "b", while "cod"
  // and "bb" find nothing, although each shares its beginning with a known name.
  EXPECT_STREQ(FindOptionDef("b:a:1")->name, "b");
  EXPECT_STREQ(FindOptionDef("c")->name, "c");
  EXPECT_EQ(FindOptionDef("codecs:v")->name, std::string("codecs"));
  EXPECT_EQ(FindOptionDef("cod"), nullptr);
  EXPECT_EQ(FindOptionDef("bb"), nullptr);
  // Help text and argument names are kept for every option.
  for (const OptionDef& def : OptionTable()) {
    EXPECT_TRUE(def.help && *def.help) << def.name;
    // Only options that store their argument as one of these types must name it; an option with an
    // argument but none of these flags is not held to that.
    if ((def.flags & ofHasArg) && (def.flags & (ofString | ofInt | ofInt64 | ofSingle | ofDouble | ofTime))) {
      EXPECT_NE(def.argName, nullptr) << def.name;
    }
  }
}

// One row of the table below: the text to parse and the check to run on the transcoder that parsed
// it.
struct Effect {
  const char* options;
  // Takes the transcoder as a parameter because each row gets a new one, so a check must not hold
  // on to an earlier object.
  std::function<void(Transcoder&)> check;
};

TEST_F(OptionsTest, EachKindOfOptionSetsItsTarget) {
  const Effect cases[] = {
      {"-y -n -dump -hex -copyts -shortest -xerror -intra -sameq -deinterlace -psnr -qphist -isync -loop_input",
       [](Transcoder& f) {
         // "-y" and "-n" write to separate fields, so giving both sets both; neither clears the
         // other.
         for (int value : {f.settings.fileOverwrite, f.settings.noFileOverwrite, f.settings.doPktDump,
                           f.settings.doHexDump, f.settings.copyTs, f.settings.optShortest, f.settings.exitOnError,
                           f.settings.intraOnly, f.settings.sameQuant, f.settings.doDeinterlace, f.settings.doPsnr,
                           f.settings.qpHist, f.settings.inputSync, f.settings.loopInput})
           EXPECT_EQ(value, 1);
       }},
      {"-nostats -same_quant -noy",
       [](Transcoder& f) {
         // The prefix "no" stores 0 in the field that the plain name would set to 1. "-same_quant"
         // and "-sameq" share one field.
         EXPECT_EQ(f.settings.printStats, 0);
         EXPECT_EQ(f.settings.sameQuant, 1);
         EXPECT_EQ(f.settings.fileOverwrite, 0);
       }},
      {"-loop_output 3 -async 1 -copytb 0 -bits_per_raw_sample 10 -vdt 2 -dc 9 -vol +512",
       [](Transcoder& f) {
         EXPECT_EQ(f.settings.loopOutput, 3);
         EXPECT_EQ(f.settings.audioSyncMethod, 1);
         EXPECT_EQ(f.settings.copyTb, 0);
         EXPECT_EQ(f.settings.bitsPerRawSample, 10);
         EXPECT_EQ(f.settings.videoDiscard, 2);
         EXPECT_EQ(f.settings.intraDcPrecision, 9);
         // A leading plus sign is part of the number.
         EXPECT_EQ(f.settings.audioVolume, 512);
       }},
      {"-adrift_threshold 0.5 -dts_delta_threshold 2.5e1",
       [](Transcoder& f) {
         EXPECT_FLOAT_EQ(f.settings.audioDriftThreshold, 0.5f);
         EXPECT_FLOAT_EQ(f.settings.dtsDeltaThreshold, 25.0f);
       }},
      {"-f mp4 -ss 1:02.5 -t 30 -fs 1000000 -itsoffset -2 -re -map_chapters 1 -vn -an -sn -dn -muxdelay 0.5 "
       "-muxpreload 0.25",
       [](Transcoder& f) {
         EXPECT_EQ(f.tables.opts.format, "mp4");
         // Times are stored in microseconds: 1:02.5 is 62.5 seconds and becomes 62500000, and the
         // offset of -2 becomes -2000000. The size limit is stored as given.
         EXPECT_EQ(f.tables.opts.startTime, 62500000);
         EXPECT_EQ(f.tables.opts.recordingTime, 30000000);
         EXPECT_EQ(f.tables.opts.limitFilesize, 1000000);
         EXPECT_EQ(f.tables.opts.inputTsOffset, -2000000);
         EXPECT_EQ(f.tables.opts.chaptersInputFile, 1);
         for (int value : {f.tables.opts.rateEmu, f.tables.opts.videoDisable, f.tables.opts.audioDisable,
                           f.tables.opts.subtitleDisable, f.tables.opts.dataDisable})
           EXPECT_EQ(value, 1);
         EXPECT_FLOAT_EQ(f.tables.opts.muxMaxDelay, 0.5f);
         EXPECT_FLOAT_EQ(f.tables.opts.muxPreload, 0.25f);
       }},
      {"-ss_microsecond 1500 -t_microsecond 2500 -itsoffset_microsecond -7",
       [](Transcoder& f) {
         // These names write to the same fields as the options in seconds but take the number
         // unscaled, and the offset may be negative.
         EXPECT_EQ(f.tables.opts.startTime, 1500);
         EXPECT_EQ(f.tables.opts.recordingTime, 2500);
         EXPECT_EQ(f.tables.opts.inputTsOffset, -7);
       }},
      {"-TimeStart 1.5 -TimeLength 2.0000004",
       [](Transcoder& f) {
         EXPECT_EQ(f.tables.opts.startTime, 1500000);
         // The value is scaled from seconds to whole microseconds: 2.0000004 gives 2000000.4, and
         // the fraction is lost.
         EXPECT_EQ(f.tables.opts.recordingTime, 2000000);
       }},
      {"-timestart 3 -timelength 4.25",
       [](Transcoder& f) {
         EXPECT_EQ(f.tables.opts.startTime, 3000000);
         EXPECT_EQ(f.tables.opts.recordingTime, 4250000);
       }},
      {"-c:v libx264 -codec:a:1 aac -c copy -r 25 -s:v 320x240 -aspect 16:9 -pix_fmt yuv420p -ar:a 44100 -ac 2 "
       "-sample_fmt s16 -rmvol 1.5 -itsscale:1 2 -dump_attachment:t a.ttf -metadata title=x -map_metadata:s:0 0:s:0 "
       "-frames:v 10 -bsf:v h264_mp4toannexb -tag:v xvid -q:v 3 -filter:v hflip -force_key_frames 0,5 "
       "-force_fps:v -rc_override 0,10,2 -intra_matrix:v 1 -inter_matrix 2 -top 1 -copyinkf -noforce_fps",
       [](Transcoder& f) {
         const OptionsContext& o = f.tables.opts;
         // Entries lists specifier=value in the order given, with nothing before the "=" when
         // there was no specifier. All three codec entries stay in the list, since the choice
         // between them is made only when a stream is looked up. "-c" and "-codec" fill the same
         // list.
         EXPECT_EQ(Entries(o.codecNames), "v=libx264,a:1=aac,=copy");
         EXPECT_EQ(Entries(o.frameRates), "=25");
         EXPECT_EQ(Entries(o.frameSizes), "v=320x240");
         EXPECT_EQ(Entries(o.frameAspectRatios), "=16:9");
         EXPECT_EQ(Entries(o.framePixFmts), "=yuv420p");
         EXPECT_EQ(Entries(o.audioSampleRate), "a=44100");
         EXPECT_EQ(Entries(o.audioChannels), "=2");
         EXPECT_EQ(Entries(o.audioSampleFmts), "=s16");
         EXPECT_EQ(Entries(o.rematrixVolume), "=1.5");
         EXPECT_EQ(Entries(o.tsScale), "1=2");
         EXPECT_EQ(Entries(o.dumpAttachment), "t=a.ttf");
         EXPECT_EQ(Entries(o.metadata), "=title=x");
         // Only the option name is cut at its first colon. The specifier "s:0" keeps its own
         // colon, and so does the value "0:s:0".
         EXPECT_EQ(Entries(o.metadataMap), "s:0=0:s:0");
         EXPECT_EQ(Entries(o.maxFrames), "v=10");
         EXPECT_EQ(Entries(o.bitstreamFilters), "v=h264_mp4toannexb");
         EXPECT_EQ(Entries(o.codecTags), "v=xvid");
         EXPECT_EQ(Entries(o.qScale), "v=3");
         EXPECT_EQ(Entries(o.filters), "v=hflip");
         // The comma belongs to the value here: this is one entry with the text "0,5", not two
         // entries.
         EXPECT_EQ(Entries(o.forcedKeyFrames), "=0,5");
         // A negated per-stream boolean adds an entry with 0 behind the earlier one and does not
         // remove that one.
         EXPECT_EQ(Entries(o.forceFps), "v=1,=0");
         EXPECT_EQ(Entries(o.rcOverrides), "=0,10,2");
         EXPECT_EQ(Entries(o.intraMatrices), "v=1");
         EXPECT_EQ(Entries(o.interMatrices), "=2");
         EXPECT_EQ(Entries(o.topFieldFirst), "=1");
         EXPECT_EQ(Entries(o.copyInitialNonkeyframes), "=1");
       }},
      // Options that stand for another with a fixed specifier.
      {"-vcodec mpeg4 -acodec mp2 -scodec mov_text -dcodec copy -vframes 5 -aframes 6 -dframes 7 "
       "-absf aac_adtstoasc -vbsf h264_mp4toannexb -vtag XVID -atag 0x55 -stag tx3g -aq 4 -vf hflip -qscale:a 5",
       [](Transcoder& f) {
         const OptionsContext& o = f.tables.opts;
         // Each of these names supplies the type letter itself, so "-vcodec mpeg4" leaves the same
         // entry as "-c:v mpeg4".
         EXPECT_EQ(Entries(o.codecNames), "v=mpeg4,a=mp2,s=mov_text,d=copy");
         // The codec shortcuts for video, audio and subtitles also record the name in the
         // settings, besides the entry in the list.
         EXPECT_EQ(f.settings.videoCodecName, "mpeg4");
         EXPECT_EQ(f.settings.audioCodecName, "mp2");
         EXPECT_EQ(f.settings.subtitleCodecName, "mov_text");
         EXPECT_EQ(Entries(o.maxFrames), "v=5,a=6,d=7");
         EXPECT_EQ(Entries(o.bitstreamFilters), "a=aac_adtstoasc,v=h264_mp4toannexb");
         // Tags are kept as the text that was given; "0x55" is not turned into a number at this
         // stage.
         EXPECT_EQ(Entries(o.codecTags), "v=XVID,a=0x55,s=tx3g");
         // "-aq" and "-qscale:a" end in the same list, and the second entry is added after the
         // first.
         EXPECT_EQ(Entries(o.qScale), "a=4,a=5");
         EXPECT_EQ(Entries(o.filters), "v=hflip");
       }},
      {"-vsync cfr", [](Transcoder& f) { EXPECT_EQ(f.settings.videoSyncMethod, 1); }},
      {"-vsync VFR", [](Transcoder& f) { EXPECT_EQ(f.settings.videoSyncMethod, 2); }},
      {"-vsync PassThrough", [](Transcoder& f) { EXPECT_EQ(f.settings.videoSyncMethod, 0); }},
      {"-vsync 2", [](Transcoder& f) { EXPECT_EQ(f.settings.videoSyncMethod, 2); }},
      // A number counts only while the method is automatic; a name always.
      {"-vsync 0 -vsync 1 -vsync junk", [](Transcoder& f) { EXPECT_EQ(f.settings.videoSyncMethod, 0); }},
      {"-vsync 0 -vsync cfr", [](Transcoder& f) { EXPECT_EQ(f.settings.videoSyncMethod, 1); }},
      {"-pass 3 -passlogfile \"/tmp/two pass\" -vstats_file v.log",
       [](Transcoder& f) {
         EXPECT_EQ(f.settings.doPass, 3);
         EXPECT_EQ(f.settings.passLogFileName, "/tmp/two pass");
         EXPECT_EQ(f.settings.vStatsFilename, "v.log");
       }},
      {"-vstats",
       [](Transcoder& f) {
         const std::string& name = f.settings.vStatsFilename;  // vstats_hhnnss.log
         // Seven characters of prefix, six digits of time and four of extension make 17.
         ASSERT_EQ(name.size(), 17u) << name;
         EXPECT_TRUE(name.starts_with("vstats_") && name.ends_with(".log")) << name;
         // The search starts behind the prefix at position 7, so a first non-digit at 13 proves
         // that exactly six digits stand between them.
         EXPECT_EQ(name.find_first_not_of("0123456789", 7), 13u) << name;
       }},
      {"-streamid 2:33 -streamid 0:7 -streamid 2:34",
       [](Transcoder& f) {
         // The list grows to the highest index used and fills gaps with 0: "2:33" makes three
         // elements, "0:7" sets the first, and the second "2:34" replaces the 33. Index 1 was
         // never given and stays 0.
         EXPECT_EQ(f.tables.opts.streamIdMap, (std::vector<int>{7, 0, 34}));
       }},
      {"-attach a.ttf -attach \"b c.ttf\"",
       [](Transcoder& f) {
         // Repeated attachments add up in the order given.
         EXPECT_EQ(f.tables.opts.attachments, (std::vector<std::string>{"a.ttf", "b c.ttf"}));
       }},
      {"-metadata \"title=A B\"", [](Transcoder& f) { EXPECT_EQ(Entries(f.tables.opts.metadata), "=title=A B"); }},
      {"-AudioHook -VideoInputHook -VideoOutputHook -FrameInputHook -FrameOutputHook -Join -VideoHookBitsPixel 32",
       [](Transcoder&) {}},
  };
  for (const Effect& c : cases) {
    // Adds the option text to a failure reported inside the check, which would otherwise give only
    // the place in the lambda.
    SCOPED_TRACE(c.options);
    // Lists such as the codec names only grow, so a row parsed on a used transcoder would also see
    // the entries of the rows before it.
    f_ = std::make_unique<Transcoder>();
    // The check runs only after a clean parse; a row that fails to parse ends the test here.
    ASSERT_EQ(ParseError(c.options), "");
    c.check(*f_);
  }
}

TEST_F(OptionsTest, AmbiguousBitrateAndQualityMeanVideo) {
  // Without a specifier both options are stored as if given for video, the bit rate under "b:v"
  // and the quality under "v", and each logs a warning.
  ASSERT_EQ(ParseError("-b 800k -qscale 3"), "");
  EXPECT_EQ(CodecOpt("b:v"), "800k");
  EXPECT_EQ(Entries(f_->tables.opts.qScale), "v=3");
  EXPECT_TRUE(Logged(LogLevel::Warning, "Please use -b:a or -b:v, -b is ambiguous"));
  EXPECT_TRUE(Logged(LogLevel::Warning, "Please use -q:a or -q:v, -qscale is ambiguous"));

  // With a type letter the bit rate stays under its own key. The new transcoder matters because
  // the "b:v" set above would still be there.
  f_ = std::make_unique<Transcoder>();
  ASSERT_EQ(ParseError("-b:a 128k"), "");
  EXPECT_EQ(CodecOpt("b:a"), "128k");
  EXPECT_EQ(CodecOpt("b:v"), "<none>");
}

TEST_F(OptionsTest, CatchAllOffersNamesToCodecFormatAndScalerOptions) {
  // None of these go to a field of our own settings. The value is kept as text under the name
  // given, in the codec or the format options, depending on which library table knows the name.
  ASSERT_EQ(ParseError("-g 15 -flags +mv4 -flags +aic -scan_offset 1 -coder 1 -ab 64k -vb 500k -threads:v 2 "
                       "-muxrate 10080000 -packetsize 2048 -sws_flags bilinear"),
            "");
  EXPECT_EQ(CodecOpt("g"), "15");
  EXPECT_EQ(CodecOpt("flags"), "+mv4+aic");  // flags add up
  EXPECT_EQ(CodecOpt("scan_offset"), "1");   // private options of one encoder
  EXPECT_EQ(CodecOpt("coder"), "1");
  EXPECT_EQ(CodecOpt("ab"), "64k");  // known without its type letter
  EXPECT_EQ(CodecOpt("vb"), "500k");
  // The specifier stays part of the key, so it is still there when the options are handed out to
  // streams.
  EXPECT_EQ(CodecOpt("threads:v"), "2");
  EXPECT_EQ(FormatOpt("muxrate"), "10080000");  // a muxer's private option
  EXPECT_EQ(FormatOpt("packetsize"), "2048");
  // A name known only to a muxer must not also end up among the codec options.
  EXPECT_EQ(CodecOpt("muxrate"), "<none>");
  int64_t swsFlags = 0;
  // Scaler options are set on an option object at once and not collected as text, so the result is
  // read back as a number: the name "bilinear" has already become its flag.
  ASSERT_GE(ff::av_opt_get_int(f_->tables.swsOpts.get(), "sws_flags", 0, &swsFlags), 0);
  EXPECT_EQ(swsFlags, SWS_BILINEAR);

  ASSERT_EQ(ParseError("-g 30"), "");  // any other type replaces
  EXPECT_EQ(CodecOpt("g"), "30");
}

// "-nofoo" is "-foo 0" only for a boolean of the table that no library
// option is named "nofoo" before it.
TEST_F(OptionsTest, NamesBeginningWithNoAreLibraryOptionsFirst) {
  // Read as a negation, "-noise_reduction" would be "-ise_reduction 0" and its value 100 would be
  // left over. "stats" and "y" are booleans of the table, so for them the prefix does negate.
  ASSERT_EQ(ParseError("-noise_reduction 100 -non_linear_quant 1 -nonref_p 1 -nostats -noy"), "");
  EXPECT_EQ(CodecOpt("noise_reduction"), "100");
  EXPECT_EQ(CodecOpt("non_linear_quant"), "1");  // private to mpeg2video
  EXPECT_EQ(CodecOpt("nonref_p"), "1");          // private to the nvenc encoders
  EXPECT_EQ(f_->settings.printStats, 0);
  EXPECT_EQ(f_->settings.fileOverwrite, 0);
}

TEST_F(OptionsTest, LogLevelIsAppliedAndItsErrorsListTheNames) {
  // The library's log level is global to the process, so it is kept here and put back for the
  // tests that follow.
  const int saved = ff::av_log_get_level();
  // Names map to the library's numbers, and a number is taken as it stands even when no name
  // belongs to it, as with 99.
  for (auto [text, level] : {std::pair{"warning", 24}, {"99", 99}, {"quiet", -8}, {"debug", 48}}) {
    ASSERT_EQ(ParseError(std::string("-loglevel ") + text), "");
    EXPECT_EQ(ff::av_log_get_level(), level) << text;
  }
  // "-v" is another name for the same option, and it works after other options too.
  ASSERT_EQ(ParseError("-y -v error"), "");
  EXPECT_EQ(ff::av_log_get_level(), 16);
  // Applied before anything else: also when an earlier option fails.
  EXPECT_NE(ParseError("-foo -loglevel warning"), "");
  EXPECT_EQ(ff::av_log_get_level(), 24);
  // "-debug" does two things: it raises the log level to 48 and still passes its value on as a
  // codec option.
  ASSERT_EQ(ParseError("-debug mb_type"), "");
  EXPECT_EQ(ff::av_log_get_level(), 48);
  EXPECT_EQ(CodecOpt("debug"), "mb_type");
  // Restored before the bad value is tried, so the last check can show that a refused level leaves
  // the current one alone.
  ff::av_log_set_level(saved);

  const std::string expected =
      "Invalid loglevel \"loud\". Possible levels are numbers or:\r\n\"quiet\"\r\n\"panic\"\r\n\"fatal\"\r\n"
      "\"error\"\r\n\"warning\"\r\n\"info\"\r\n\"verbose\"\r\n\"debug\"\r\n";
  // The list already ends in a line break and the closing line brings its own, so an empty line
  // stands between them.
  EXPECT_EQ(ParseError("-loglevel loud"), expected + "\r\nFailed to set value \"loud\" for option \"loglevel\"");
  EXPECT_TRUE(Logged(LogLevel::Error, "Invalid loglevel \"loud\"."));
  EXPECT_EQ(ff::av_log_get_level(), saved);
}

// Pairs an option text with the complete message it must raise. Lines within a message are
// separated by "\r\n", with the cause first and the option that failed last.
struct Refusal {
  const char* options;
  const char* message;
};

// The stop setting is not touched here, so these rows also rely on a new transcoder stopping at
// the first bad option.
TEST_F(OptionsTest, RefusedOptionsRaiseTheirMessageWhenStoppingOnErrors) {
  // The closing "Failed to set value" line appears where an option was tried with a value, even an
  // empty one as for "-report". A missing argument or an unknown negated name has no value to
  // report and ends after its first line. For "-streamid" the syntax, the index range and the
  // value range have separate messages.
  const Refusal cases[] = {
      {"-foo 1", "Unrecognized option \"foo\"\r\nFailed to set value \"1\" for option \"foo\""},
      {"-nofoo", "Unrecognized option \"nofoo\""},
      {"-nof mp4", "Unrecognized option \"nof\""},  // only booleans take "no"
      {"-ss", "Missing argument for option \"ss\""},
      {"-y x.avi", "Failed to parse options on x.avi"},
      {"-y \"\"", "Failed to parse options"},
      {"-i x.avi", "options \"i\" not supported\r\nFailed to set value \"x.avi\" for option \"i\""},
      {"-report", "options \"report\" not supported\r\nFailed to set value \"\" for option \"report\""},
      {"-timelimit 5", "options \"timelimit\" not supported\r\nFailed to set value \"5\" for option \"timelimit\""},
      {"-croptop 10",
       "Option \"croptop\" has been removed, use the crop filter instead\r\n"
       "Failed to set value \"10\" for option \"croptop\""},
      {"-padcolor red",
       "Option \"padcolor\" has been removed, use the pad filter instead\r\n"
       "Failed to set value \"red\" for option \"padcolor\""},
      {"-max_alloc lots", "Invalid max_alloc \"lots\".\r\nFailed to set value \"lots\" for option \"max_alloc\""},
      {"-vsync 5",
       "The value for \"vsync\" was \"5\" which is not within -1 - 2\r\nFailed to set value \"5\" for option "
       "\"vsync\""},
      {"-vsync x",
       "The value for \"vsync\" was \"x\" which is not within -1 - 2\r\n"
       "Failed to set value \"x\" for option \"vsync\""},
      {"-pass 4",
       "The value for \"pass\" was \"4\" which is not within 1 - 3\r\nFailed to set value \"4\" for option \"pass\""},
      {"-pass x", "Expected integer for pass but found x\r\nFailed to set value \"x\" for option \"pass\""},
      {"-streamid 1",
       "Invalid value \"1\" for option \"streamid\", required syntax is \"index:value\"\r\n"
       "Failed to set value \"1\" for option \"streamid\""},
      {"-streamid a:1",
       "Invalid value \"a:1\" for option \"streamid\", required syntax is \"index:value\"\r\n"
       "Failed to set value \"a:1\" for option \"streamid\""},
      {"-streamid 1024:1",
       "The value for \"streamid\" was \"1024\" which is not within 0 - 1023\r\n"
       "Failed to set value \"1024:1\" for option \"streamid\""},
      {"-streamid 0:-1",
       "The value for \"streamid\" was \"-1\" which is not within 0 - 2147483647\r\n"
       "Failed to set value \"0:-1\" for option \"streamid\""},
      {"-VideoHookBitsPixel 12",
       "Invalid BitsPixel 12\r\nFailed to set value \"12\" for option \"VideoHookBitsPixel\""},
      {"-TimeStart 1,5",
       "Expected double for TimeStart but found 1,5\r\n"
       "Failed to set value \"1,5\" for option \"TimeStart\""},
      {"-sws_flags nonsense",
       "Error setting option \"sws_flags\"\r\nFailed to set value \"nonsense\" for option \"sws_flags\""},
      {"-target pal-foo", "Unknown target: foo\r\nFailed to set value \"pal-foo\" for option \"target\""},
      {"-target dvd",
       "Could not determine norm (PAL/NTSC/NTSC-Film) for target.\r\n"
       "Please prefix target with \"pal-\", \"ntsc-\" or \"film-\",\r\nor set a framerate with \"-r xxx\".\r\n"
       "Failed to set value \"dvd\" for option \"target\""},
      {"-apre /nonexistent.ffpreset",
       "Preset file \"/nonexistent.ffpreset\" not found\r\n"
       "Failed to set value \"/nonexistent.ffpreset\" for option \"apre\""},
  };
  for (const Refusal& c : cases) {
    f_ = std::make_unique<Transcoder>();
    EXPECT_EQ(ParseError(c.options), c.message) << c.options;
    // The text is left in lastError as well as raised, and both must be the same.
    EXPECT_EQ(f_->run.lastError, c.message) << c.options;
  }
  EXPECT_TRUE(Logged(LogLevel::Error, "options \"i\" not supported"));
  EXPECT_TRUE(Logged(LogLevel::Error, "Unrecognized option \"nofoo\""));  // the parser's lines reach the library log
  // A missing argument is logged as fatal, unlike the two errors above.
  EXPECT_TRUE(Logged(LogLevel::Fatal, "Missing argument for option \"ss\""));
}

// These messages come without the "Failed to set value" line, and the option is not skipped when
// stopping is turned off.
TEST_F(OptionsTest, NumberTimeAndDateErrorsRaiseInBothModes) {
  // Values that look like numbers are refused too: 3000000000 is above the 32-bit limit of
  // 2147483647, 2.5 is not whole, and 1e99 is beyond the range of a float. The name in the message
  // keeps its specifier, as in "ar:a".
  const Refusal cases[] = {
      {"-ar abc", "Expected integer for ar but found abc"},
      {"-ar:a 3000000000", "Expected integer for ar:a but found 3000000000"},
      {"-vol 2.5", "Expected integer for vol but found 2.5"},
      {"-fs 1.5", "Expected int64 for fs but found 1.5"},
      {"-adrift_threshold x", "Expected float for adrift_threshold but found x"},
      {"-rmvol 1e99", "Expected float for rmvol but found 1e99"},
      {"-q:v 1,5", "Expected double for q:v but found 1,5"},
      {"-t 1:xx", "Invalid duration specification for t: 1:xx"},
      {"-timestamp notadate", "Invalid date specification for timestamp: notadate"},
      {"-vhook /nonexistent/hook.so", "Failed to add video hook function: /nonexistent/hook.so"},
  };
  for (bool stop : {true, false})
    for (const Refusal& c : cases) {
      f_ = std::make_unique<Transcoder>();
      // Has to follow the creation of the transcoder, because the setting belongs to that object
      // and is lost with it.
      f_->run.stopOnOptionError = stop;
      EXPECT_EQ(ParseError(c.options), c.message) << c.options << " stop=" << stop;
    }
}

TEST_F(OptionsTest, WithoutStoppingBadOptionsAreLoggedAndSkipped) {
  f_->run.stopOnOptionError = false;
  // Good and bad options alternate, so the checks below show that "-y", "-an" and "-n" take effect
  // although the options before, between and after them fail.
  ASSERT_EQ(ParseError("-foo 1 -y -i x.avi -an -h -nofoo -croptop -n"), "");
  EXPECT_EQ(f_->settings.fileOverwrite, 1);
  EXPECT_EQ(f_->tables.opts.audioDisable, 1);
  EXPECT_EQ(f_->settings.noFileOverwrite, 1);  // "-croptop" failed on "-n" as its value; "-n" was read next
  EXPECT_TRUE(Logged(LogLevel::Error, "Failed to set value \"1\" for option \"foo\""));
  EXPECT_TRUE(Logged(LogLevel::Error, "Invalid option found while parsing options, ignore"));
  EXPECT_TRUE(Logged(LogLevel::Error, "options \"i\" not supported"));
  // Ignored options such as "-h" log a warning, while a refused one such as "-i" logs an error.
  EXPECT_TRUE(Logged(LogLevel::Warning, "options \"h\" not supported, ignore"));
  EXPECT_TRUE(Logged(LogLevel::Error, "Unrecognized option \"nofoo\""));
  // The text to be parsed is logged too; its beginning is enough here.
  EXPECT_TRUE(Logged(LogLevel::Info, "ParseOptions: -foo 1 -y"));
}

TEST_F(OptionsTest, IgnoredAndDeprecatedOptionsWarn) {
  // These names count as accepted: even when stopping on errors nothing is raised, and the "-y"
  // behind them still takes effect.
  ASSERT_EQ(ParseError("-h -version --help -L -y"), "");
  EXPECT_EQ(f_->settings.fileOverwrite, 1);
  // Only one dash is taken off, so "--help" is reported as "-help".
  for (const char* name : {"h", "version", "-help", "L"})
    EXPECT_TRUE(Logged(LogLevel::Warning, std::string("options \"") + name + "\" not supported, ignore")) << name;

  f_->run.stopOnOptionError = false;
  // Called directly and not through ParseError because only the warnings count here, not whether
  // the options could be applied.
  f_->ParseOptions("-vc 1 -tvstd PAL");
  EXPECT_TRUE(Logged(LogLevel::Warning, "This option is deprecated, use -channel."));
  EXPECT_TRUE(Logged(LogLevel::Warning, "This option is deprecated, use -standard."));
}

// The muxers parse the tag as an ISO 8601 time in UTC; the option takes a
// time without "Z" as local time.
TEST_F(OptionsTest, TimestampBecomesCreationTimeMetadataInUtc) {
  const char* saved = std::getenv("TZ");
  // The text is copied because setenv may change or free what getenv returned. Afterwards the
  // pointer only tells whether the variable was set at all.
  const std::string savedZone = saved ? saved : "";
  // POSIX counts the offset westwards, so the minus sign means ahead of UTC. A fixed zone without
  // summer time keeps the expected values independent of the machine.
  setenv("TZ", "XYZ-2", 1);  // two hours east of UTC, all year
  // Makes the C library read the changed variable.
  tzset();
  // Without "Z" two hours are taken off: 05:06:07 becomes 03:06:07, and 01:06:07 falls on the
  // evening before. Fractions are rounded to the nearest second, so .6 moves 07 to 08 while .25
  // leaves it.
  const std::pair<const char*, const char*> cases[] = {
      {"2012-03-04T05:06:07.6Z", "2012-03-04T05:06:08.000000Z"},
      {"\"2012-03-04 05:06:07Z\"", "2012-03-04T05:06:07.000000Z"},
      {"\"2012-03-04 05:06:07\"", "2012-03-04T03:06:07.000000Z"},
      {"2012-03-04T01:06:07.25", "2012-03-03T23:06:07.000000Z"},
      {"20120304T050607Z", "2012-03-04T05:06:07.000000Z"},
  };
  for (auto [given, expected] : cases) {
    f_ = std::make_unique<Transcoder>();
    ASSERT_EQ(ParseError(std::string("-timestamp ") + given), "") << given;
    EXPECT_EQ(Entries(f_->tables.opts.metadata), std::string("=creation_time=") + expected) << given;
  }
  EXPECT_TRUE(Logged(LogLevel::Warning, "timestamp is deprecated, set the \"creation_time\" metadata tag instead."));

  f_ = std::make_unique<Transcoder>();
  // Read before parsing, so the stored time can only be the same or slightly later; the two
  // seconds of tolerance below cover a change of second in between.
  const std::time_t before = std::time(nullptr);
  ASSERT_EQ(ParseError("-timestamp now"), "");
  // Cuts off the empty specifier, the key and both equals signs, which leaves just the time.
  const std::string now = Entries(f_->tables.opts.metadata).substr(std::string("=creation_time=").size());
  std::tm parsed{};
  ASSERT_NE(strptime(now.c_str(), "%Y-%m-%dT%H:%M:%S.000000Z", &parsed), nullptr) << now;
  // timegm takes the fields as UTC, so the test zone does not enter into the comparison.
  EXPECT_NEAR(static_cast<double>(timegm(&parsed)), static_cast<double>(before), 2.0) << now;

  // An unset variable is removed again and not set to an empty text, because an empty TZ means UTC
  // and not the system's zone.
  if (saved)
    setenv("TZ", savedZone.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST_F(OptionsTest, TargetWithANormPrefixSetsItsRow) {
  // The prefix fixes the norm, so the target works with no input open. One name fills the
  // per-stream lists, the codec options and the format options together.
  ASSERT_EQ(ParseError("-target ntsc-dvd"), "");
  // Refers into the current transcoder, so it must not be used once f_ is replaced below.
  const OptionsContext& o = f_->tables.opts;
  EXPECT_EQ(Entries(o.frameRates), "=30000/1001");
  EXPECT_EQ(Entries(o.frameSizes), "=720x480");
  EXPECT_EQ(Entries(o.codecNames), "v=mpeg2video,a=ac3");
  EXPECT_EQ(Entries(o.framePixFmts), "=yuv420p");
  EXPECT_EQ(Entries(o.audioSampleRate), "=48000");
  EXPECT_EQ(o.format, "dvd");
  EXPECT_EQ(CodecOpt("g"), "18");
  EXPECT_EQ(CodecOpt("b:v"), "6000000");
  EXPECT_EQ(CodecOpt("maxrate"), "9000000");
  EXPECT_EQ(CodecOpt("bufsize"), "1835008");
  EXPECT_EQ(CodecOpt("b:a"), "448000");
  EXPECT_EQ(FormatOpt("packetsize"), "2048");
  EXPECT_EQ(FormatOpt("muxrate"), "10080000");

  f_ = std::make_unique<Transcoder>();
  ASSERT_EQ(ParseError("-target film-vcd"), "");
  // Film differs from NTSC in the frame rate: 24000/1001, about 23.98, in place of 30000/1001.
  EXPECT_EQ(Entries(f_->tables.opts.frameRates), "=24000/1001");
  EXPECT_EQ(Entries(f_->tables.opts.frameSizes), "=352x240");  // film uses the NTSC sizes
  EXPECT_EQ(Entries(f_->tables.opts.codecNames), "v=mpeg1video,a=mp2");
  EXPECT_FLOAT_EQ(f_->tables.opts.muxPreload, 0.44f);
  EXPECT_EQ(CodecOpt("minrate"), "1150000");
  EXPECT_EQ(FormatOpt("muxrate"), "1411200");

  // For "dv50" both norms share one pixel format, while for plain "dv" it depends on the norm, so
  // all four combinations are listed.
  const std::pair<const char*, const char*> dv[] = {{"-target pal-dv50", "=yuv422p"},
                                                    {"-target ntsc-dv50", "=yuv422p"},
                                                    {"-target pal-dv", "=yuv420p"},
                                                    {"-target ntsc-dv", "=yuv411p"}};
  for (auto [options, pixFmt] : dv) {
    f_ = std::make_unique<Transcoder>();
    ASSERT_EQ(ParseError(options), "") << options;
    EXPECT_EQ(Entries(f_->tables.opts.framePixFmts), pixFmt) << options;
    // The "50" changes only the pixel format; the container is "dv" in both cases.
    EXPECT_EQ(f_->tables.opts.format, "dv");
    EXPECT_EQ(Entries(f_->tables.opts.audioChannels), "=2");
  }
}

// The old generic flag is the private mpeg2video option now: the SVCD row
// must reach that encoder and be taken by it.
TEST_F(OptionsTest, SvcdScanOffsetReachesTheMpeg2Encoder) {
  ASSERT_EQ(ParseError("-target pal-svcd"), "");
  EXPECT_EQ(Entries(f_->tables.opts.frameSizes), "=480x576");
  EXPECT_EQ(CodecOpt("g"), "15");

  // A real encoder context is used because a value that is stored correctly here could still be
  // unknown to the encoder.
  const AVCodec* mpeg2 = ff::avcodec_find_encoder_by_name("mpeg2video");
  ASSERT_NE(mpeg2, nullptr);
  AVCodecContext* ctx = ff::avcodec_alloc_context3(mpeg2);
  AVDictionary* opts = nullptr;
  ff::av_dict_set(&opts, "scan_offset", CodecOpt("scan_offset").c_str(), 0);
  // The search flag lets the call reach the encoder's private options below the context. Entries
  // that are taken leave the dictionary, so the count of 0 that follows proves that the name was
  // accepted.
  EXPECT_EQ(ff::av_opt_set_dict2(ctx, &opts, AV_OPT_SEARCH_CHILDREN), 0);
  EXPECT_EQ(ff::av_dict_count(opts), 0);
  int64_t scanOffset = 0;
  // Read from the private data directly, which shows that the value arrived there and not in a
  // field of the general context.
  EXPECT_GE(ff::av_opt_get_int(ctx->priv_data, "scan_offset", 0, &scanOffset), 0);
  EXPECT_EQ(scanOffset, 1);
  // Both were allocated by the library and have no owner object, so they are freed by hand.
  ff::av_dict_free(&opts);
  ff::avcodec_free_context(&ctx);
}

}  // namespace
