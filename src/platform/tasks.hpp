#pragma once

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace pirsel::platform {

template <class T = void>
using Task = asio::awaitable<T>;

// Runs a closure on the UI thread. Each backend provides one.
class UiDispatcher {
 public:
  virtual ~UiDispatcher() = default;
  virtual void post(std::function<void()> work) = 0;
};

// The program's task runtime: a few worker threads for asynchronous tasks and
// a separate pool for blocking calls, so that a connect waiting for seconds
// never holds up a worker. Waits are timers, never a parked thread. Nothing
// here keeps the process alive: the process ends when its window closes,
// whatever is still pending.
class TaskRuntime {
 public:
  TaskRuntime(UiDispatcher& ui, unsigned worker_threads = 2, unsigned blocking_threads = 4)
      : ui_(ui), workers_(worker_threads), blocking_(blocking_threads) {}

  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  // Starts a detached task on the workers.
  void spawn(Task<void> task) {
    asio::co_spawn(workers_.get_executor(), std::move(task), asio::detached);
  }

  // Completes after the given time, on a worker.
  Task<void> sleep(std::chrono::steady_clock::duration duration) {
    asio::steady_timer timer(co_await asio::this_coro::executor, duration);
    co_await timer.async_wait(asio::use_awaitable);
  }

  // Runs a blocking call on the blocking pool and resumes the caller with its
  // result on the caller's own executor.
  //
  // GCC 12 destroys the captures of a closure twice when the closure is a
  // temporary inside a co_await expression, so callers name a capturing
  // closure before they await it: `auto work = [..] {..}; co_await
  // runtime.run_blocking(std::move(work));`.
  template <class Work>
  Task<std::invoke_result_t<Work>> run_blocking(Work work) {
    using Value = std::invoke_result_t<Work>;
    return asio::co_spawn(blocking_.get_executor(), call_blocking<Value>(std::move(work)),
                          asio::use_awaitable);
  }

  // Runs a closure on the UI thread and resumes the caller with its result.
  template <class Work>
  Task<std::invoke_result_t<Work>> run_on_ui(Work work) {
    using Value = std::invoke_result_t<Work>;
    return await_ui_callback<Value>(
        [work = std::move(work)](auto answer) mutable { answer(work()); });
  }

  // Starts an operation on the UI thread that answers later through a
  // callback (a dialog, say), and resumes the caller with that answer on the
  // caller's own executor. The callback may be copied but answers once.
  template <class Value, class Start>
  Task<Value> await_ui_callback(Start start) {
    return asio::async_initiate<decltype(asio::use_awaitable), void(Value)>(
        [this](auto handler, Start starter) {
          // UI closures must be copyable; the completion handler is not.
          auto shared = std::make_shared<decltype(handler)>(std::move(handler));
          auto shared_start = std::make_shared<Start>(std::move(starter));
          ui_.post([shared, shared_start] {
            (*shared_start)([shared](Value value) {
              auto executor = asio::get_associated_executor(*shared);
              asio::post(executor, [shared, value = std::move(value)]() mutable {
                std::move(*shared)(std::move(value));
              });
            });
          });
        },
        asio::use_awaitable, std::move(start));
  }

  void post_to_ui(std::function<void()> work) { ui_.post(std::move(work)); }

 private:
  // The work travels as the argument of a coroutine function: GCC 12 also
  // destroys twice the captures of a coroutine lambda handed to co_spawn.
  template <class Value, class Work>
  static Task<Value> call_blocking(Work work) {
    co_return work();
  }

  UiDispatcher& ui_;
  asio::thread_pool workers_;
  asio::thread_pool blocking_;
};

}  // namespace pirsel::platform
