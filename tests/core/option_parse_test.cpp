// The option language on texts: splitting, what each kind of option sets,
// the catch-all into the libraries' option tables, the messages of every
// refusal, and both settings of StopOnOptionError.
#include <cstdlib>
#include <ctime>
#include <functional>

#include "Options.h"
#include "OptionsTestSupport.h"

using namespace zv;
using zvtest::Entries;
using zvtest::OptionsTest;

namespace {

TEST(OptionTokenizer, WindowsRuntimeRules) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"", {}},
      {" \t ", {}},
      {"-ss 10\t-t  60 ", {"-ss", "10", "-t", "60"}},
      {R"(-metadata "title=A B")", {"-metadata", "title=A B"}},
      {R"(a"b c"d)", {"ab cd"}},
      {R"("")", {""}},
      {R"(a\b\\c)", {R"(a\b\\c)"}},               // backslashes before no quote stay
      {R"(a\"b)", {R"(a"b)"}},                    // odd run: a literal quote
      {R"(a\\"b c")", {R"(a\b c)"}},              // even run: halved, the quote is special
      {R"(a\\\"b)", {R"(a\"b)"}},
      {R"("a""b" c)", {R"(a"b c)"}},              // "" inside quotes: one quote, quoting ends
      {R"("a""b c")", {R"(a"b)", "c"}},
      {R"("unterminated x)", {"unterminated x"}},
      {"\"Gr\xC3\xB6\xC3\x9F" "e\" \xE2\x82\xAC", {"Gr\xC3\xB6\xC3\x9F" "e", "\xE2\x82\xAC"}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(SplitOptionText(text), expected) << text;
}

TEST(OptionTable, LookupComparesTheNameBeforeTheSpecifier) {
  EXPECT_STREQ(FindOptionDef("b:a:1")->Name, "b");
  EXPECT_STREQ(FindOptionDef("c")->Name, "c");
  EXPECT_EQ(FindOptionDef("codecs:v")->Name, std::string("codecs"));
  EXPECT_EQ(FindOptionDef("cod"), nullptr);
  EXPECT_EQ(FindOptionDef("bb"), nullptr);
  // Help text and argument names are kept for every option.
  for (const TOptionDef& def : OptionTable()) {
    EXPECT_TRUE(def.Help && *def.Help) << def.Name;
    if ((def.Flags & ofHasArg) && (def.Flags & (ofString | ofInt | ofInt64 | ofSingle | ofDouble | ofTime))) {
      EXPECT_NE(def.ArgName, nullptr) << def.Name;
    }
  }
}

struct TEffect {
  const char* Options;
  std::function<void(TCustomFFmpeg&)> Check;
};

TEST_F(OptionsTest, EachKindOfOptionSetsItsTarget) {
  const TEffect cases[] = {
      {"-y -n -dump -hex -copyts -shortest -xerror -intra -sameq -deinterlace -psnr -qphist -isync -loop_input",
       [](TCustomFFmpeg& f) {
         for (int value : {f.FileOverwrite, f.NoFileOverwrite, f.DoPktDump, f.DoHexDump, f.CopyTs, f.OptShortest,
                           f.ExitOnError, f.IntraOnly, f.SameQuant, f.DoDeinterlace, f.DoPsnr, f.QpHist, f.InputSync,
                           f.LoopInput})
           EXPECT_EQ(value, 1);
       }},
      {"-nostats -same_quant -noy", [](TCustomFFmpeg& f) {
         EXPECT_EQ(f.PrintStats, 0);
         EXPECT_EQ(f.SameQuant, 1);
         EXPECT_EQ(f.FileOverwrite, 0);
       }},
      {"-loop_output 3 -async 1 -copytb 0 -bits_per_raw_sample 10 -vdt 2 -dc 9 -vol +512",
       [](TCustomFFmpeg& f) {
         EXPECT_EQ(f.LoopOutput, 3);
         EXPECT_EQ(f.AudioSyncMethod, 1);
         EXPECT_EQ(f.CopyTb, 0);
         EXPECT_EQ(f.BitsPerRawSample, 10);
         EXPECT_EQ(f.VideoDiscard, 2);
         EXPECT_EQ(f.IntraDcPrecision, 9);
         EXPECT_EQ(f.AudioVolume, 512);
       }},
      {"-adrift_threshold 0.5 -dts_delta_threshold 2.5e1", [](TCustomFFmpeg& f) {
         EXPECT_FLOAT_EQ(f.AudioDriftThreshold, 0.5f);
         EXPECT_FLOAT_EQ(f.DtsDeltaThreshold, 25.0f);
       }},
      {"-f mp4 -ss 1:02.5 -t 30 -fs 1000000 -itsoffset -2 -re -map_chapters 1 -vn -an -sn -dn -muxdelay 0.5 "
       "-muxpreload 0.25",
       [](TCustomFFmpeg& f) {
         EXPECT_EQ(f.Opts.Format, "mp4");
         EXPECT_EQ(f.Opts.StartTime, 62500000);
         EXPECT_EQ(f.Opts.RecordingTime, 30000000);
         EXPECT_EQ(f.Opts.LimitFilesize, 1000000);
         EXPECT_EQ(f.Opts.InputTsOffset, -2000000);
         EXPECT_EQ(f.Opts.ChaptersInputFile, 1);
         for (int value : {f.Opts.RateEmu, f.Opts.VideoDisable, f.Opts.AudioDisable, f.Opts.SubtitleDisable,
                           f.Opts.DataDisable})
           EXPECT_EQ(value, 1);
         EXPECT_FLOAT_EQ(f.Opts.MuxMaxDelay, 0.5f);
         EXPECT_FLOAT_EQ(f.Opts.MuxPreload, 0.25f);
       }},
      {"-ss_microsecond 1500 -t_microsecond 2500 -itsoffset_microsecond -7", [](TCustomFFmpeg& f) {
         EXPECT_EQ(f.Opts.StartTime, 1500);
         EXPECT_EQ(f.Opts.RecordingTime, 2500);
         EXPECT_EQ(f.Opts.InputTsOffset, -7);
       }},
      {"-TimeStart 1.5 -TimeLength 2.0000004", [](TCustomFFmpeg& f) {
         EXPECT_EQ(f.Opts.StartTime, 1500000);
         EXPECT_EQ(f.Opts.RecordingTime, 2000000);
       }},
      {"-timestart 3 -timelength 4.25", [](TCustomFFmpeg& f) {
         EXPECT_EQ(f.Opts.StartTime, 3000000);
         EXPECT_EQ(f.Opts.RecordingTime, 4250000);
       }},
      {"-c:v libx264 -codec:a:1 aac -c copy -r 25 -s:v 320x240 -aspect 16:9 -pix_fmt yuv420p -ar:a 44100 -ac 2 "
       "-sample_fmt s16 -rmvol 1.5 -itsscale:1 2 -dump_attachment:t a.ttf -metadata title=x -map_metadata:s:0 0:s:0 "
       "-frames:v 10 -bsf:v h264_mp4toannexb -tag:v xvid -q:v 3 -filter:v hflip -force_key_frames 0,5 "
       "-force_fps:v -rc_override 0,10,2 -intra_matrix:v 1 -inter_matrix 2 -top 1 -copyinkf -noforce_fps",
       [](TCustomFFmpeg& f) {
         const TOptionsContext& o = f.Opts;
         EXPECT_EQ(Entries(o.CodecNames), "v=libx264,a:1=aac,=copy");
         EXPECT_EQ(Entries(o.FrameRates), "=25");
         EXPECT_EQ(Entries(o.FrameSizes), "v=320x240");
         EXPECT_EQ(Entries(o.FrameAspectRatios), "=16:9");
         EXPECT_EQ(Entries(o.FramePixFmts), "=yuv420p");
         EXPECT_EQ(Entries(o.AudioSampleRate), "a=44100");
         EXPECT_EQ(Entries(o.AudioChannels), "=2");
         EXPECT_EQ(Entries(o.AudioSampleFmts), "=s16");
         EXPECT_EQ(Entries(o.RematrixVolume), "=1.5");
         EXPECT_EQ(Entries(o.TsScale), "1=2");
         EXPECT_EQ(Entries(o.DumpAttachment), "t=a.ttf");
         EXPECT_EQ(Entries(o.Metadata), "=title=x");
         EXPECT_EQ(Entries(o.MetadataMap), "s:0=0:s:0");
         EXPECT_EQ(Entries(o.MaxFrames), "v=10");
         EXPECT_EQ(Entries(o.BitstreamFilters), "v=h264_mp4toannexb");
         EXPECT_EQ(Entries(o.CodecTags), "v=xvid");
         EXPECT_EQ(Entries(o.QScale), "v=3");
         EXPECT_EQ(Entries(o.Filters), "v=hflip");
         EXPECT_EQ(Entries(o.ForcedKeyFrames), "=0,5");
         EXPECT_EQ(Entries(o.ForceFps), "v=1,=0");
         EXPECT_EQ(Entries(o.RcOverrides), "=0,10,2");
         EXPECT_EQ(Entries(o.IntraMatrices), "v=1");
         EXPECT_EQ(Entries(o.InterMatrices), "=2");
         EXPECT_EQ(Entries(o.TopFieldFirst), "=1");
         EXPECT_EQ(Entries(o.CopyInitialNonkeyframes), "=1");
       }},
      // Options that stand for another with a fixed specifier.
      {"-vcodec mpeg4 -acodec mp2 -scodec mov_text -dcodec copy -vframes 5 -aframes 6 -dframes 7 "
       "-absf aac_adtstoasc -vbsf h264_mp4toannexb -vtag XVID -atag 0x55 -stag tx3g -aq 4 -vf hflip -qscale:a 5",
       [](TCustomFFmpeg& f) {
         const TOptionsContext& o = f.Opts;
         EXPECT_EQ(Entries(o.CodecNames), "v=mpeg4,a=mp2,s=mov_text,d=copy");
         EXPECT_EQ(f.VideoCodecName, "mpeg4");
         EXPECT_EQ(f.AudioCodecName, "mp2");
         EXPECT_EQ(f.SubtitleCodecName, "mov_text");
         EXPECT_EQ(Entries(o.MaxFrames), "v=5,a=6,d=7");
         EXPECT_EQ(Entries(o.BitstreamFilters), "a=aac_adtstoasc,v=h264_mp4toannexb");
         EXPECT_EQ(Entries(o.CodecTags), "v=XVID,a=0x55,s=tx3g");
         EXPECT_EQ(Entries(o.QScale), "a=4,a=5");
         EXPECT_EQ(Entries(o.Filters), "v=hflip");
       }},
      {"-vsync cfr", [](TCustomFFmpeg& f) { EXPECT_EQ(f.VideoSyncMethod, 1); }},
      {"-vsync VFR", [](TCustomFFmpeg& f) { EXPECT_EQ(f.VideoSyncMethod, 2); }},
      {"-vsync PassThrough", [](TCustomFFmpeg& f) { EXPECT_EQ(f.VideoSyncMethod, 0); }},
      {"-vsync 2", [](TCustomFFmpeg& f) { EXPECT_EQ(f.VideoSyncMethod, 2); }},
      // A number counts only while the method is automatic; a name always.
      {"-vsync 0 -vsync 1 -vsync junk", [](TCustomFFmpeg& f) { EXPECT_EQ(f.VideoSyncMethod, 0); }},
      {"-vsync 0 -vsync cfr", [](TCustomFFmpeg& f) { EXPECT_EQ(f.VideoSyncMethod, 1); }},
      {"-pass 3 -passlogfile \"/tmp/two pass\" -vstats_file v.log", [](TCustomFFmpeg& f) {
         EXPECT_EQ(f.DoPass, 3);
         EXPECT_EQ(f.PassLogFileName, "/tmp/two pass");
         EXPECT_EQ(f.VStatsFilename, "v.log");
       }},
      {"-vstats", [](TCustomFFmpeg& f) {
         const std::string& name = f.VStatsFilename;  // vstats_hhnnss.log
         ASSERT_EQ(name.size(), 17u) << name;
         EXPECT_TRUE(name.starts_with("vstats_") && name.ends_with(".log")) << name;
         EXPECT_EQ(name.find_first_not_of("0123456789", 7), 13u) << name;
       }},
      {"-streamid 2:33 -streamid 0:7 -streamid 2:34", [](TCustomFFmpeg& f) {
         EXPECT_EQ(f.Opts.StreamIdMap, (std::vector<int>{7, 0, 34}));
       }},
      {"-attach a.ttf -attach \"b c.ttf\"", [](TCustomFFmpeg& f) {
         EXPECT_EQ(f.Opts.Attachments, (std::vector<std::string>{"a.ttf", "b c.ttf"}));
       }},
      {"-metadata \"title=A B\"", [](TCustomFFmpeg& f) { EXPECT_EQ(Entries(f.Opts.Metadata), "=title=A B"); }},
      {"-AudioHook -VideoInputHook -VideoOutputHook -FrameInputHook -FrameOutputHook -Join -VideoHookBitsPixel 32",
       [](TCustomFFmpeg&) {}},
  };
  for (const TEffect& c : cases) {
    SCOPED_TRACE(c.Options);
    FF = std::make_unique<TCustomFFmpeg>();
    ASSERT_EQ(ParseError(c.Options), "");
    c.Check(*FF);
  }
}

TEST_F(OptionsTest, AmbiguousBitrateAndQualityMeanVideo) {
  ASSERT_EQ(ParseError("-b 800k -qscale 3"), "");
  EXPECT_EQ(CodecOpt("b:v"), "800k");
  EXPECT_EQ(Entries(FF->Opts.QScale), "v=3");
  EXPECT_TRUE(Logged(llWarning, "Please use -b:a or -b:v, -b is ambiguous"));
  EXPECT_TRUE(Logged(llWarning, "Please use -q:a or -q:v, -qscale is ambiguous"));

  FF = std::make_unique<TCustomFFmpeg>();
  ASSERT_EQ(ParseError("-b:a 128k"), "");
  EXPECT_EQ(CodecOpt("b:a"), "128k");
  EXPECT_EQ(CodecOpt("b:v"), "<none>");
}

TEST_F(OptionsTest, CatchAllOffersNamesToCodecFormatAndScalerOptions) {
  ASSERT_EQ(ParseError("-g 15 -flags +mv4 -flags +aic -scan_offset 1 -coder 1 -ab 64k -vb 500k -threads:v 2 "
                       "-muxrate 10080000 -packetsize 2048 -sws_flags bilinear"),
            "");
  EXPECT_EQ(CodecOpt("g"), "15");
  EXPECT_EQ(CodecOpt("flags"), "+mv4+aic");     // flags add up
  EXPECT_EQ(CodecOpt("scan_offset"), "1");      // private options of one encoder
  EXPECT_EQ(CodecOpt("coder"), "1");
  EXPECT_EQ(CodecOpt("ab"), "64k");             // known without its type letter
  EXPECT_EQ(CodecOpt("vb"), "500k");
  EXPECT_EQ(CodecOpt("threads:v"), "2");
  EXPECT_EQ(FormatOpt("muxrate"), "10080000");  // a muxer's private option
  EXPECT_EQ(FormatOpt("packetsize"), "2048");
  EXPECT_EQ(CodecOpt("muxrate"), "<none>");
  int64_t swsFlags = 0;
  ASSERT_GE(ff::av_opt_get_int(FF->SwsOpts.get(), "sws_flags", 0, &swsFlags), 0);
  EXPECT_EQ(swsFlags, SWS_BILINEAR);

  ASSERT_EQ(ParseError("-g 30"), "");  // any other type replaces
  EXPECT_EQ(CodecOpt("g"), "30");
}

TEST_F(OptionsTest, LogLevelIsAppliedAndItsErrorsListTheNames) {
  const int saved = ff::av_log_get_level();
  for (auto [text, level] : {std::pair{"warning", 24}, {"99", 99}, {"quiet", -8}, {"debug", 48}}) {
    ASSERT_EQ(ParseError(std::string("-loglevel ") + text), "");
    EXPECT_EQ(ff::av_log_get_level(), level) << text;
  }
  ASSERT_EQ(ParseError("-y -v error"), "");
  EXPECT_EQ(ff::av_log_get_level(), 16);
  // Applied before anything else: also when an earlier option fails.
  EXPECT_NE(ParseError("-foo -loglevel warning"), "");
  EXPECT_EQ(ff::av_log_get_level(), 24);
  ASSERT_EQ(ParseError("-debug mb_type"), "");
  EXPECT_EQ(ff::av_log_get_level(), 48);
  EXPECT_EQ(CodecOpt("debug"), "mb_type");
  ff::av_log_set_level(saved);

  const std::string expected =
      "Invalid loglevel \"loud\". Possible levels are numbers or:\r\n\"quiet\"\r\n\"panic\"\r\n\"fatal\"\r\n"
      "\"error\"\r\n\"warning\"\r\n\"info\"\r\n\"verbose\"\r\n\"debug\"\r\n";
  EXPECT_EQ(ParseError("-loglevel loud"), expected + "\r\nFailed to set value \"loud\" for option \"loglevel\"");
  EXPECT_TRUE(Logged(llError, "Invalid loglevel \"loud\"."));
  EXPECT_EQ(ff::av_log_get_level(), saved);
}

struct TRefusal {
  const char* Options;
  const char* Message;
};

TEST_F(OptionsTest, RefusedOptionsRaiseTheirMessageWhenStoppingOnErrors) {
  const TRefusal cases[] = {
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
       "The value for \"vsync\" was \"5\" which is not within -1 - 2\r\nFailed to set value \"5\" for option \"vsync\""},
      {"-vsync x", "The value for \"vsync\" was \"x\" which is not within -1 - 2\r\n"
                   "Failed to set value \"x\" for option \"vsync\""},
      {"-pass 4",
       "The value for \"pass\" was \"4\" which is not within 1 - 3\r\nFailed to set value \"4\" for option \"pass\""},
      {"-pass x", "Expected integer for pass but found x\r\nFailed to set value \"x\" for option \"pass\""},
      {"-streamid 1",
       "Invalid value \"1\" for option \"streamid\", required syntax is \"index:value\"\r\n"
       "Failed to set value \"1\" for option \"streamid\""},
      {"-streamid a:1", "Invalid value \"a:1\" for option \"streamid\", required syntax is \"index:value\"\r\n"
                        "Failed to set value \"a:1\" for option \"streamid\""},
      {"-streamid 1024:1", "The value for \"streamid\" was \"1024\" which is not within 0 - 1023\r\n"
                           "Failed to set value \"1024:1\" for option \"streamid\""},
      {"-streamid 0:-1", "The value for \"streamid\" was \"-1\" which is not within 0 - 2147483647\r\n"
                         "Failed to set value \"0:-1\" for option \"streamid\""},
      {"-VideoHookBitsPixel 12",
       "Invalid BitsPixel 12\r\nFailed to set value \"12\" for option \"VideoHookBitsPixel\""},
      {"-TimeStart 1,5", "Expected double for TimeStart but found 1,5\r\n"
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
  for (const TRefusal& c : cases) {
    FF = std::make_unique<TCustomFFmpeg>();
    EXPECT_EQ(ParseError(c.Options), c.Message) << c.Options;
    EXPECT_EQ(FF->LastError, c.Message) << c.Options;
  }
  EXPECT_TRUE(Logged(llError, "options \"i\" not supported"));
  EXPECT_TRUE(Logged(llError, "Unrecognized option \"nofoo\""));  // the parser's lines reach the library log
  EXPECT_TRUE(Logged(llFatal, "Missing argument for option \"ss\""));
}

TEST_F(OptionsTest, NumberTimeAndDateErrorsRaiseInBothModes) {
  const TRefusal cases[] = {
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
    for (const TRefusal& c : cases) {
      FF = std::make_unique<TCustomFFmpeg>();
      FF->StopOnOptionError = stop;
      EXPECT_EQ(ParseError(c.Options), c.Message) << c.Options << " stop=" << stop;
    }
}

TEST_F(OptionsTest, WithoutStoppingBadOptionsAreLoggedAndSkipped) {
  FF->StopOnOptionError = false;
  ASSERT_EQ(ParseError("-foo 1 -y -i x.avi -an -h -nofoo -croptop -n"), "");
  EXPECT_EQ(FF->FileOverwrite, 1);
  EXPECT_EQ(FF->Opts.AudioDisable, 1);
  EXPECT_EQ(FF->NoFileOverwrite, 1);  // "-croptop" failed on "-n" as its value; "-n" was read next
  EXPECT_TRUE(Logged(llError, "Failed to set value \"1\" for option \"foo\""));
  EXPECT_TRUE(Logged(llError, "Invalid option found while parsing options, ignore"));
  EXPECT_TRUE(Logged(llError, "options \"i\" not supported"));
  EXPECT_TRUE(Logged(llWarning, "options \"h\" not supported, ignore"));
  EXPECT_TRUE(Logged(llError, "Unrecognized option \"nofoo\""));
  EXPECT_TRUE(Logged(llInfo, "ParseOptions: -foo 1 -y"));
}

TEST_F(OptionsTest, IgnoredAndDeprecatedOptionsWarn) {
  ASSERT_EQ(ParseError("-h -version --help -L -y"), "");
  EXPECT_EQ(FF->FileOverwrite, 1);
  for (const char* name : {"h", "version", "-help", "L"})
    EXPECT_TRUE(Logged(llWarning, std::string("options \"") + name + "\" not supported, ignore")) << name;

  FF->StopOnOptionError = false;
  FF->ParseOptions("-vc 1 -tvstd PAL");
  EXPECT_TRUE(Logged(llWarning, "This option is deprecated, use -channel."));
  EXPECT_TRUE(Logged(llWarning, "This option is deprecated, use -standard."));
}

TEST_F(OptionsTest, TimestampBecomesCreationTimeMetadata) {
  setenv("TZ", "UTC", 1);
  tzset();
  ASSERT_EQ(ParseError("-timestamp 2012-03-04T05:06:07.6Z"), "");
  EXPECT_EQ(Entries(FF->Opts.Metadata), "=creation_time=2012-03-04 05:06:08 UTC");
  EXPECT_TRUE(Logged(llWarning, "timestamp is deprecated, set the \"creation_time\" metadata tag instead."));
}

TEST_F(OptionsTest, TargetWithANormPrefixSetsItsRow) {
  ASSERT_EQ(ParseError("-target ntsc-dvd"), "");
  const TOptionsContext& o = FF->Opts;
  EXPECT_EQ(Entries(o.FrameRates), "=30000/1001");
  EXPECT_EQ(Entries(o.FrameSizes), "=720x480");
  EXPECT_EQ(Entries(o.CodecNames), "v=mpeg2video,a=ac3");
  EXPECT_EQ(Entries(o.FramePixFmts), "=yuv420p");
  EXPECT_EQ(Entries(o.AudioSampleRate), "=48000");
  EXPECT_EQ(o.Format, "dvd");
  EXPECT_EQ(CodecOpt("g"), "18");
  EXPECT_EQ(CodecOpt("b:v"), "6000000");
  EXPECT_EQ(CodecOpt("maxrate"), "9000000");
  EXPECT_EQ(CodecOpt("bufsize"), "1835008");
  EXPECT_EQ(CodecOpt("b:a"), "448000");
  EXPECT_EQ(FormatOpt("packetsize"), "2048");
  EXPECT_EQ(FormatOpt("muxrate"), "10080000");

  FF = std::make_unique<TCustomFFmpeg>();
  ASSERT_EQ(ParseError("-target film-vcd"), "");
  EXPECT_EQ(Entries(FF->Opts.FrameRates), "=24000/1001");
  EXPECT_EQ(Entries(FF->Opts.FrameSizes), "=352x240");  // film uses the NTSC sizes
  EXPECT_EQ(Entries(FF->Opts.CodecNames), "v=mpeg1video,a=mp2");
  EXPECT_FLOAT_EQ(FF->Opts.MuxPreload, 0.44f);
  EXPECT_EQ(CodecOpt("minrate"), "1150000");
  EXPECT_EQ(FormatOpt("muxrate"), "1411200");

  const std::pair<const char*, const char*> dv[] = {
      {"-target pal-dv50", "=yuv422p"}, {"-target ntsc-dv50", "=yuv422p"},
      {"-target pal-dv", "=yuv420p"},   {"-target ntsc-dv", "=yuv411p"}};
  for (auto [options, pixFmt] : dv) {
    FF = std::make_unique<TCustomFFmpeg>();
    ASSERT_EQ(ParseError(options), "") << options;
    EXPECT_EQ(Entries(FF->Opts.FramePixFmts), pixFmt) << options;
    EXPECT_EQ(FF->Opts.Format, "dv");
    EXPECT_EQ(Entries(FF->Opts.AudioChannels), "=2");
  }
}

// The old generic flag is the private mpeg2video option now: the SVCD row
// must reach that encoder and be taken by it.
TEST_F(OptionsTest, SvcdScanOffsetReachesTheMpeg2Encoder) {
  ASSERT_EQ(ParseError("-target pal-svcd"), "");
  EXPECT_EQ(Entries(FF->Opts.FrameSizes), "=480x576");
  EXPECT_EQ(CodecOpt("g"), "15");

  const AVCodec* mpeg2 = ff::avcodec_find_encoder_by_name("mpeg2video");
  ASSERT_NE(mpeg2, nullptr);
  AVCodecContext* ctx = ff::avcodec_alloc_context3(mpeg2);
  AVDictionary* opts = nullptr;
  ff::av_dict_set(&opts, "scan_offset", CodecOpt("scan_offset").c_str(), 0);
  EXPECT_EQ(ff::av_opt_set_dict2(ctx, &opts, AV_OPT_SEARCH_CHILDREN), 0);
  EXPECT_EQ(ff::av_dict_count(opts), 0);
  int64_t scanOffset = 0;
  EXPECT_GE(ff::av_opt_get_int(ctx->priv_data, "scan_offset", 0, &scanOffset), 0);
  EXPECT_EQ(scanOffset, 1);
  ff::av_dict_free(&opts);
  ff::avcodec_free_context(&ctx);
}

}  // namespace
