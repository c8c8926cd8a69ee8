#pragma once
// The runtime of the asynchronous commands: a few executor threads for short steps, and a pool for blocking
// work that starts a thread whenever no idle one is free, so a body waiting on a lock never holds up the
// others; idle pool threads take the next body.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace sorivane {

// A blocking body that threw, or could not be started.
struct TaskFailure {
  std::string text;
};

template <class T>
using TaskResult = std::expected<T, TaskFailure>;

// "task {name} failed", with ": {message}" when the failure carried one.
std::string task_failure_text(const std::string& task_name, const std::optional<std::string>& message);

class AsyncRuntime {
 public:
  using Task = std::move_only_function<void()>;

  explicit AsyncRuntime(std::size_t executor_threads = 4);
  AsyncRuntime(const AsyncRuntime&) = delete;
  AsyncRuntime& operator=(const AsyncRuntime&) = delete;
  // Waits for running work; queued work is dropped unrun.
  ~AsyncRuntime();

  // Runs the task on an executor thread. Executor tasks must not block.
  void spawn(Task task);

  // Runs `body` on the blocking pool, then `then` with its outcome on an executor thread.
  template <class T>
  void spawn_blocking(std::string task_name, std::move_only_function<T()> body,
                      std::move_only_function<void(TaskResult<T>)> then);

  // Pool threads started so far (busy or idle).
  std::size_t blocking_thread_count() const;
  // Pool threads waiting for a body.
  std::size_t idle_blocking_thread_count() const;

 private:
  struct BlockingJob {
    Task run;
    // Called instead of `run` when no thread can be started for it.
    std::move_only_function<void(std::string)> abandon;
  };

  void submit_blocking(BlockingJob job);
  void executor_loop();
  void blocking_loop();

  mutable std::mutex mutex_;
  std::condition_variable executor_wake_;
  std::condition_variable pool_wake_;
  std::deque<Task> executor_queue_;
  std::deque<BlockingJob> pool_queue_;
  std::size_t idle_pool_threads_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> executor_threads_;
  std::vector<std::thread> pool_threads_;
};

// The process-wide runtime, created at its first use and never destroyed.
AsyncRuntime& shared_async_runtime();

template <class T>
void AsyncRuntime::spawn_blocking(std::string task_name, std::move_only_function<T()> body,
                                  std::move_only_function<void(TaskResult<T>)> then) {
  auto shared_then = std::make_shared<std::move_only_function<void(TaskResult<T>)>>(std::move(then));
  auto deliver = [this, shared_then](TaskResult<T> outcome) mutable {
    spawn([shared_then, outcome = std::move(outcome)]() mutable { (*shared_then)(std::move(outcome)); });
  };
  BlockingJob job;
  job.run = [name = task_name, body = std::move(body), deliver]() mutable {
    std::optional<TaskResult<T>> outcome;
    try {
      if constexpr (std::is_void_v<T>) {
        body();
        outcome.emplace();
      } else {
        outcome.emplace(body());
      }
    } catch (const std::exception& error) {
      outcome.emplace(std::unexpected(TaskFailure{task_failure_text(name, std::string(error.what()))}));
    } catch (...) {
      outcome.emplace(std::unexpected(TaskFailure{task_failure_text(name, std::nullopt)}));
    }
    deliver(std::move(*outcome));
  };
  job.abandon = [name = std::move(task_name), deliver](std::string reason) mutable {
    deliver(std::unexpected(TaskFailure{task_failure_text(name, reason)}));
  };
  submit_blocking(std::move(job));
}

}  // namespace sorivane
