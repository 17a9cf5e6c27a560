#include "platform/tasks.hpp"

#include <gtest/gtest.h>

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

TEST(TaskRuntime, BlockingWorkAndUiWorkRunOnTheirOwnThreadsAndResumeTheTask) {
  TestUiThread ui;
  TaskRuntime runtime(ui);
  std::promise<std::tuple<std::thread::id, std::thread::id, int, int>> done;
  runtime.spawn([&]() -> Task<void> {
    const auto blocking = co_await runtime.run_blocking([] { return std::this_thread::get_id(); });
    const int from_ui = co_await runtime.run_on_ui([] { return 7; });
    const auto ui_thread = co_await runtime.run_on_ui([] { return std::this_thread::get_id(); });
    const int answered = co_await runtime.await_ui_callback<int>(
        [](auto answer) { answer(41 + 1); });
    done.set_value({blocking, ui_thread, from_ui, answered});
  }());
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

TEST(TaskRuntime, SleepWaitsOnATimerWithoutHoldingTheOnlyWorker) {
  TestUiThread ui;
  TaskRuntime runtime(ui, 1, 1);
  std::promise<void> short_done;
  std::promise<void> long_done;
  const auto start = std::chrono::steady_clock::now();
  runtime.spawn([&]() -> Task<void> {
    co_await runtime.sleep(std::chrono::milliseconds(300));
    long_done.set_value();
  }());
  runtime.spawn([&]() -> Task<void> {
    co_await runtime.sleep(std::chrono::milliseconds(10));
    short_done.set_value();
  }());
  ASSERT_EQ(short_done.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
  // With one worker, the short sleep can only finish first if the long one
  // is not parking the thread.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
  ASSERT_EQ(long_done.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

}  // namespace
}  // namespace pirsel::platform
