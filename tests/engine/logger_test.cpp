// The engine logger, fed through the real libavutil log entry.
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "FFApi.h"
#include "FFLog.h"
#include "MainThread.h"
#include "TestSupport.h"

using namespace zv;

namespace {

struct TDelivery {
  const void* Sender;
  uint32_t Thread;
  TLogLevel Level;
  std::string Msg;
};

// A logger of the test's own that records what reaches OnLog.
class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zvtest::LoadMediaLibraries(DecoderLibraries);
    FLogger.SetOnLog([this](const void* sender, uint32_t thread, TLogLevel level, const std::string& msg) {
      std::lock_guard lock(FLock);
      FDelivered.push_back({sender, thread, level, msg});
    });
  }
  void TearDown() override { FLogger.SetOnLog(nullptr); }

  std::vector<TDelivery> Delivered() {
    std::lock_guard lock(FLock);
    return FDelivered;
  }
  std::vector<std::string> Messages() {
    std::vector<std::string> out;
    for (const TDelivery& d : Delivered()) out.push_back(d.Msg);
    return out;
  }

  TFFLogger FLogger;

 private:
  std::mutex FLock;
  std::vector<TDelivery> FDelivered;
};

// A library-style context: its first field is the class description.
struct TContext {
  const AVClass* Class;
  void* Parent;
};

const char* NameOf(void* AContext) { return static_cast<TContext*>(AContext)->Parent ? "child" : "parent"; }

AVClass MakeContextClass() {
  AVClass cls{};
  cls.class_name = "TestContext";
  cls.item_name = NameOf;
  cls.version = LIBAVUTIL_VERSION_INT;
  cls.parent_log_context_offset = offsetof(TContext, Parent);
  return cls;
}
const AVClass ContextClass = MakeContextClass();

}  // namespace

TEST(LogLevels, BothScalesConvert) {
  for (int level = 0; level <= 7; ++level) EXPECT_EQ(LogLevelToLibrary(static_cast<TLogLevel>(level)), level * 8 - 8);
  const std::pair<int, TLogLevel> library[] = {{-9, llQuiet},  {-8, llQuiet},   {-7, llPanic},   {7, llPanic},
                                               {8, llFatal},   {16, llError},   {24, llWarning}, {32, llInfo},
                                               {39, llInfo},   {40, llVerbose}, {48, llDebug},   {56, llDebug}};
  for (auto [value, level] : library) EXPECT_EQ(LibraryToLogLevel(value), level) << value;
}

TEST_F(LoggerTest, LevelFiltersEngineMessagesAndSetsTheLibraryThreshold) {
  FLogger.SetLogLevel(llWarning);
  EXPECT_EQ(ff::av_log_get_level(), 24);
  FLogger.Log(nullptr, llInfo, "dropped");
  FLogger.Log(&FLogger, llError, "kept");
  FLogger.LogFmt(nullptr, llWarning, "%s %d", "formatted", 7);
  auto got = Delivered();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].Msg, "kept");
  EXPECT_EQ(got[0].Sender, &FLogger);
  EXPECT_EQ(got[0].Level, llError);
  EXPECT_EQ(got[0].Thread, CurrentThreadID());
  EXPECT_EQ(got[1].Msg, "formatted 7");
}

TEST_F(LoggerTest, FragmentsOfOneThreadFormOneLineWithOnePrefix) {
  TContext parent{&ContextClass, nullptr};
  TContext child{&ContextClass, &parent};
  ff::av_log(&child, AV_LOG_INFO, "first part, ");
  ff::av_log(&child, AV_LOG_WARNING, "second part %d\n", 2);
  ff::av_log(&parent, AV_LOG_INFO, "alone\n");
  auto got = Delivered();
  ASSERT_EQ(got.size(), 2u);
  char expected[160];
  std::snprintf(expected, sizeof expected, "[parent @ %p] [child @ %p]first part, second part 2",
                static_cast<void*>(&parent), static_cast<void*>(&child));
  EXPECT_EQ(got[0].Msg, expected);
  EXPECT_EQ(got[0].Level, llWarning);
  EXPECT_EQ(got[0].Sender, &FLogger);
  std::snprintf(expected, sizeof expected, "[parent @ %p]alone", static_cast<void*>(&parent));
  EXPECT_EQ(got[1].Msg, expected);
}

TEST_F(LoggerTest, RepeatedLinesAreCountedBeforeTheNextLine) {
  for (int i = 0; i < 3; ++i) ff::av_log(nullptr, AV_LOG_INFO, "three times\n");
  ff::av_log(nullptr, AV_LOG_INFO, "next\n");
  for (int i = 0; i < 2; ++i) ff::av_log(nullptr, AV_LOG_INFO, "twice\n");
  ff::av_log(nullptr, AV_LOG_INFO, "last\n");
  EXPECT_EQ(Messages(), (std::vector<std::string>{"three times", "    Last message repeated 2 times", "next",
                                                  "twice", "last"}));
}

TEST_F(LoggerTest, LibraryThresholdDropsBeforeFormattingAndLongOrRawTextArrivesWhole) {
  ff::av_log(nullptr, AV_LOG_VERBOSE, "verbose %s\n", "dropped");
  ff::av_log(nullptr, AV_LOG_INFO, "%s", "");  // an empty "%s" adds nothing
  const std::string longText(5000, 'x');
  ff::av_log(nullptr, AV_LOG_INFO, "%s\n", longText.c_str());
  ff::av_log(nullptr, AV_LOG_ERROR, "file \xc3\xa9t\xc3\xa9.mp4\n\n");
  EXPECT_EQ(Messages(), (std::vector<std::string>{longText, "file \xc3\xa9t\xc3\xa9.mp4", ""}));
}

TEST_F(LoggerTest, LinesOfTwoThreadsNeverMixAndArriveOnTheMainThread) {
  std::atomic<int> step{0};
  auto waitFor = [&](int s) {
    while (step < s) std::this_thread::yield();
  };
  std::thread a([&] {
    ff::av_log(nullptr, AV_LOG_INFO, "a1 ");
    step = 1;
    waitFor(2);
    ff::av_log(nullptr, AV_LOG_INFO, "a2\n");
    step = 3;
  });
  std::thread b([&] {
    waitFor(1);
    ff::av_log(nullptr, AV_LOG_INFO, "b1 ");
    ff::av_log(nullptr, AV_LOG_INFO, "b2\n");
    step = 2;
  });
  while (step < 3 || Delivered().size() < 2) ProcessMainThreadQueue(std::chrono::milliseconds(10));
  a.join();
  b.join();
  auto got = Delivered();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].Msg, "b1 b2");
  EXPECT_EQ(got[1].Msg, "a1 a2");
  EXPECT_NE(got[0].Thread, got[1].Thread);
}

TEST_F(LoggerTest, WithoutMainThreadDeliveryTheCallerRunsTheHandler) {
  FLogger.TriggerEventInMainThread = false;
  std::thread worker([] { FFLogger().Log(nullptr, llInfo, "from worker"); });
  worker.join();  // nobody pumps the main-thread queue
  auto got = Delivered();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Msg, "from worker");
}

TEST(LoggerInstances, OnlyOneLoggerButTheAutoCreatedOneGivesWay) {
  TFFLogger& automatic = FFLogger();
  EXPECT_TRUE(automatic.AutoCreated());
  TFFLogger own;
  EXPECT_EQ(&FFLogger(), &own);
  EXPECT_FALSE(own.AutoCreated());
  try {
    TFFLogger second;
    ADD_FAILURE() << "a second logger was created";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Allow creating only one instance of TFFLogger.");
  }
}
