// The engine logger, fed through the real libavutil log entry.
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/EngineLog.h"
#include "engine/MainThread.h"
#include "engine/MediaApi.h"
#include "tests/support/TestSupport.h"

using namespace zv;
using namespace zv::engine;

namespace {

struct Delivery {
  const void* sender;
  uint32_t thread;
  LogLevel level;
  std::string msg;
};

// A logger of the test's own that records what reaches OnLog.
class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zvtest::LoadMediaLibraries(DecoderLibraries);
    // The handler can run on another thread than the one that reads the list, so both sides take
    // the lock.
    logger_.SetOnLog([this](const void* sender, uint32_t thread, LogLevel level, const std::string& msg) {
      std::lock_guard lock(lock_);
      delivered_.push_back({sender, thread, level, msg});
    });
  }
  // The lock and the list are declared after the logger and so are destroyed before it. Removing
  // the handler here keeps a late message from reaching members that no longer exist.
  void TearDown() override { logger_.SetOnLog(nullptr); }

  // Returns a copy, so a test can walk through it without holding the lock while more messages
  // arrive.
  std::vector<Delivery> Delivered() {
    std::lock_guard lock(lock_);
    return delivered_;
  }
  std::vector<std::string> Messages() {
    std::vector<std::string> out;
    for (const Delivery& d : Delivered()) out.push_back(d.msg);
    return out;
  }

  // While it exists, this is the logger that EngineLogger() returns, and the one that receives the
  // lines sent through av_log.
  Logger logger_;

 private:
  std::mutex lock_;
  std::vector<Delivery> delivered_;
};

// A library-style context: its first field is the class description.
struct Context {
  // libavutil reads the class pointer from the very start of the object, so this must stay the
  // first field.
  const AVClass* classValue;
  void* parent;
};

// Only a context without a parent is called "parent", so the two names in a prefix show which
// context each part came from.
const char* NameOf(void* context) { return static_cast<Context*>(context)->parent ? "child" : "parent"; }

AVClass MakeContextClass() {
  AVClass cls{};
  cls.class_name = "TestContext";
  cls.item_name = NameOf;
  cls.version = LIBAVUTIL_VERSION_INT;
  // libavutil finds the parent by reading a pointer at this byte offset in the context. A null
  // there means there is no parent, and the prefix has one part only.
  cls.parent_log_context_offset = offsetof(Context, parent);
  return cls;
}
const AVClass ContextClass = MakeContextClass();

}  // namespace

TEST(LogLevels, BothScalesConvert) {
  // The library's levels are 8 apart and begin at -8 for quiet: level 0 gives -8, level 4 gives 24
  // and level 7 gives 48.
  for (int level = 0; level <= 7; ++level) EXPECT_EQ(LogLevelToLibrary(static_cast<LogLevel>(level)), level * 8 - 8);
  // Values between two steps take the lower one, so 39 is still Info. Everything from -7 to 7 is
  // Panic, and values beyond either end are held at Quiet or Debug.
  const std::pair<int, LogLevel> library[] = {{-9, LogLevel::Quiet},   {-8, LogLevel::Quiet}, {-7, LogLevel::Panic},
                                              {7, LogLevel::Panic},    {8, LogLevel::Fatal},  {16, LogLevel::Error},
                                              {24, LogLevel::Warning}, {32, LogLevel::Info},  {39, LogLevel::Info},
                                              {40, LogLevel::Verbose}, {48, LogLevel::Debug}, {56, LogLevel::Debug}};
  for (auto [value, level] : library) EXPECT_EQ(LibraryToLogLevel(value), level) << value;
}

TEST_F(LoggerTest, LevelFiltersEngineMessagesAndSetsTheLibraryThreshold) {
  logger_.SetLogLevel(LogLevel::Warning);
  // Setting the level also sets the library's own threshold, here 24 for warnings, so less
  // important library messages are already stopped inside av_log.
  EXPECT_EQ(ff::av_log_get_level(), 24);
  logger_.Log(nullptr, LogLevel::Info, "dropped");
  logger_.Log(&logger_, LogLevel::Error, "kept");
  logger_.LogFmt(nullptr, LogLevel::Warning, "%s %d", "formatted", 7);
  auto got = Delivered();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].msg, "kept");
  EXPECT_EQ(got[0].sender, &logger_);
  EXPECT_EQ(got[0].level, LogLevel::Error);
  EXPECT_EQ(got[0].thread, CurrentThreadID());
  EXPECT_EQ(got[1].msg, "formatted 7");
}

TEST_F(LoggerTest, FragmentsOfOneThreadFormOneLineWithOnePrefix) {
  Context parent{&ContextClass, nullptr};
  Context child{&ContextClass, &parent};
  // Without a newline the text is held back. The next call completes the line, which gets the
  // prefix once and the level Warning of its second part, not the Info of the first.
  ff::av_log(&child, AV_LOG_INFO, "first part, ");
  ff::av_log(&child, AV_LOG_WARNING, "second part %d\n", 2);
  ff::av_log(&parent, AV_LOG_INFO, "alone\n");
  auto got = Delivered();
  ASSERT_EQ(got.size(), 2u);
  char expected[160];
  std::snprintf(expected, sizeof expected, "[parent @ %p] [child @ %p]first part, second part 2",
                static_cast<void*>(&parent), static_cast<void*>(&child));
  EXPECT_EQ(got[0].msg, expected);
  EXPECT_EQ(got[0].level, LogLevel::Warning);
  // For library lines the sender is the logger, not the context; the context is visible only in
  // the prefix.
  EXPECT_EQ(got[0].sender, &logger_);
  std::snprintf(expected, sizeof expected, "[parent @ %p]alone", static_cast<void*>(&parent));
  EXPECT_EQ(got[1].msg, expected);
}

TEST_F(LoggerTest, RepeatedLinesAreCountedBeforeTheNextLine) {
  // The first line goes out at once and the two repeats are held and counted. The count appears
  // only when a different line arrives, ahead of that line.
  for (int i = 0; i < 3; ++i) ff::av_log(nullptr, AV_LOG_INFO, "three times\n");
  ff::av_log(nullptr, AV_LOG_INFO, "next\n");
  // Here there is just one repeat, which is dropped without a count line, so "last" follows
  // "twice" directly.
  for (int i = 0; i < 2; ++i) ff::av_log(nullptr, AV_LOG_INFO, "twice\n");
  ff::av_log(nullptr, AV_LOG_INFO, "last\n");
  EXPECT_EQ(Messages(),
            (std::vector<std::string>{"three times", "    Last message repeated 2 times", "next", "twice", "last"}));
}

TEST_F(LoggerTest, LibraryThresholdDropsBeforeFormattingAndLongOrRawTextArrivesWhole) {
  ff::av_log(nullptr, AV_LOG_VERBOSE, "verbose %s\n", "dropped");
  ff::av_log(nullptr, AV_LOG_INFO, "%s", "");  // an empty "%s" adds nothing
  const std::string longText(5000, 'x');
  // 5000 characters are more than a small fixed line buffer would hold, so a shortened line would
  // show up here.
  ff::av_log(nullptr, AV_LOG_INFO, "%s\n", longText.c_str());
  // The first newline ends the line and the second ends an empty one, which explains the empty
  // third message. The UTF-8 bytes must come through unchanged.
  ff::av_log(nullptr, AV_LOG_ERROR, "file \xc3\xa9t\xc3\xa9.mp4\n\n");
  EXPECT_EQ(Messages(), (std::vector<std::string>{longText, "file \xc3\xa9t\xc3\xa9.mp4", ""}));
}

TEST_F(LoggerTest, LinesOfTwoThreadsNeverMixAndArriveOnTheMainThread) {
  // step forces one order: a begins its line, b writes a whole line, then a finishes. Text
  // gathered in one common buffer would come out mixed.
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
  // Lines arrive in the order they were completed, so b comes first although a began earlier.
  EXPECT_EQ(got[0].msg, "b1 b2");
  EXPECT_EQ(got[1].msg, "a1 a2");
  // The recorded thread is the one that logged, not the one that ran the handler.
  EXPECT_NE(got[0].thread, got[1].thread);
}

TEST_F(LoggerTest, WithoutMainThreadDeliveryTheCallerRunsTheHandler) {
  logger_.triggerEventInMainThread = false;
  // The worker logs through EngineLogger(), which is the fixture's logger here. Since nothing
  // pumps the queue, the message can only be there after the join if Log itself ran the handler.
  std::thread worker([] { EngineLogger().Log(nullptr, LogLevel::Info, "from worker"); });
  worker.join();  // nobody pumps the main-thread queue
  auto got = Delivered();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].msg, "from worker");
}

// A plain TEST, because the fixture would already have created a logger of its own, and
// EngineLogger() would then return that one and not an automatic one.
TEST(LoggerInstances, OnlyOneLoggerButTheAutoCreatedOneGivesWay) {
  Logger& automatic = EngineLogger();
  EXPECT_TRUE(automatic.AutoCreated());
  // An explicitly created logger takes the place of the automatic one. The reference above must
  // not be used from here on.
  Logger own;
  EXPECT_EQ(&EngineLogger(), &own);
  EXPECT_FALSE(own.AutoCreated());
  try {
    // This time the existing logger was created explicitly, so it does not give way and the
    // constructor throws.
    Logger second;
    ADD_FAILURE() << "a second logger was created";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Allow creating only one instance of Logger.");
  }
}
