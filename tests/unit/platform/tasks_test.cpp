#include "platform/tasks.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <thread>

namespace pirsel::platform {
namespace {

// A UI thread of its own, so tests can tell where closures run.
class TestUiThread final : public UiDispatcher {
 public:
  TestUiThread() : thread_([this] { loop(); }) {}
  ~TestUiThread() override {
    post([this] { stopping_ = true; });
    thread_.join();
  }
  void post(std::function<void()> work) override {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
    wake_.notify_one();
  }
  std::thread::id id() const { return thread_.get_id(); }

 private:
  void loop() {
    while (!stopping_) {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return !queue_.empty(); });
      auto work = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      work();
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

using ThreadReport = std::tuple<std::thread::id, std::thread::id, int, int>;

// Coroutines take what they use as parameters: a capturing lambda coroutine
// would outlive its captures.
Task<void> report_threads(TaskRuntime& runtime, std::promise<ThreadReport>& done) {
  const auto blocking = co_await runtime.run_blocking([] { return std::this_thread::get_id(); });
  const int from_ui = co_await runtime.run_on_ui([] { return 7; });
  const auto ui_thread = co_await runtime.run_on_ui([] { return std::this_thread::get_id(); });
  const int answered = co_await runtime.await_ui_callback<int>([](auto answer) { answer(41 + 1); });
  done.set_value({blocking, ui_thread, from_ui, answered});
}

Task<void> sleep_then_signal(TaskRuntime& runtime, std::chrono::milliseconds duration,
                             std::promise<void>& done) {
  co_await runtime.sleep(duration);
  done.set_value();
}

TEST(TaskRuntime, BlockingWorkAndUiWorkRunOnTheirOwnThreadsAndResumeTheTask) {
  TestUiThread ui;
  TaskRuntime runtime(ui);
  std::promise<ThreadReport> done;
  runtime.spawn(report_threads(runtime, done));
  auto future = done.get_future();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  const auto [blocking, ui_thread, from_ui, answered] = future.get();
  EXPECT_NE(blocking, std::this_thread::get_id());
  EXPECT_EQ(ui_thread, ui.id());
  EXPECT_EQ(from_ui, 7);
  EXPECT_EQ(answered, 42);
}

// Blocking work that owns heap memory: a closure whose captures were
// destroyed twice crashed here.
TEST(TaskRuntime, BlockingWorkKeepsItsCapturesUntilItHasRun) {
  TestUiThread ui;
  TaskRuntime runtime(ui);
  std::promise<std::string> done;
  runtime.spawn([](TaskRuntime& tasks, std::promise<std::string>& result,
                   std::string text) -> Task<void> {
    auto work = [text = std::move(text)] { return text + " / " + text; };
    result.set_value(co_await tasks.run_blocking(std::move(work)));
  }(runtime, done, std::string(64, 'x')));
  auto future = done.get_future();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(future.get(), std::string(64, 'x') + " / " + std::string(64, 'x'));
}

// Counts the copies of a captured value that are alive, and how many
// destructions found no live copy: a closure destroyed twice shows there.
struct CaptureCount {
  static inline std::atomic<int> alive{0};
  static inline std::atomic<int> extra_destructions{0};
  bool live = true;
  CaptureCount() { ++alive; }
  CaptureCount(const CaptureCount&) { ++alive; }
  CaptureCount(CaptureCount&&) noexcept { ++alive; }
  CaptureCount& operator=(const CaptureCount&) = default;
  ~CaptureCount() {
    if (!live) ++extra_destructions;
    live = false;
    --alive;
  }
};

Task<void> hand_counted_work_around(TaskRuntime& runtime, std::promise<int>& done) {
  CaptureCount held;
  // Closures are named before the co_await: GCC 12 destroys a closure that
  // is a temporary inside a co_await expression twice.
  auto blocking = [held] { return 1; };
  auto on_ui = [held] { return 2; };
  auto start = [held](auto answer) { answer(3); };
  int sum = co_await runtime.run_blocking(std::move(blocking));
  sum += co_await runtime.run_on_ui(std::move(on_ui));
  sum += co_await runtime.await_ui_callback<int>(std::move(start));
  done.set_value(sum);
}

TEST(TaskRuntime, WorkHandedToOtherThreadsIsDestroyedExactlyOnce) {
  TestUiThread ui;
  std::promise<int> done;
  {
    TaskRuntime runtime(ui);
    runtime.spawn(hand_counted_work_around(runtime, done));
    auto future = done.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(future.get(), 6);
  }
  // The task reports its sum before it ends: it finishes, and drops what it
  // holds, in the UI thread's work item that resumed it, which is over once
  // a later item has run.
  std::promise<void> drained;
  ui.post([&drained] { drained.set_value(); });
  drained.get_future().wait();
  EXPECT_EQ(CaptureCount::extra_destructions.load(), 0);
  EXPECT_EQ(CaptureCount::alive.load(), 0);
}

TEST(TaskRuntime, SleepWaitsOnATimerWithoutHoldingTheOnlyWorker) {
  TestUiThread ui;
  TaskRuntime runtime(ui, 1, 1);
  std::promise<void> short_done;
  std::promise<void> long_done;
  auto long_done_future = long_done.get_future();
  runtime.spawn(sleep_then_signal(runtime, std::chrono::seconds(30), long_done));
  runtime.spawn(sleep_then_signal(runtime, std::chrono::milliseconds(10), short_done));
  // With one worker, the short sleep can only end while the long one is
  // still waiting if that wait does not park the thread.
  ASSERT_EQ(short_done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(long_done_future.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
}

}  // namespace
}  // namespace pirsel::platform
