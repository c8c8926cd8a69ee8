#include "shell/async_runtime.hpp"

#include <system_error>

#include "base/message.hpp"

namespace sorivane {
namespace {

// A thread body catches at its top: a task that throws is dropped (a call it held is then answered by its
// reply) and the thread goes on with the next one.
template <class Work>
void run_caught(Work& work) {
  try {
    work();
  } catch (...) {
  }
}

}  // namespace

std::string task_failure_text(const std::string& task_name, const std::optional<std::string>& message) {
  if (!message) return format_message("task {} failed", task_name);
  return format_message("task {} failed: {}", task_name, *message);
}

AsyncRuntime::AsyncRuntime(std::size_t executor_threads) {
  if (executor_threads == 0) executor_threads = 1;
  for (std::size_t i = 0; i < executor_threads; ++i) executor_threads_.emplace_back([this] { executor_loop(); });
}

AsyncRuntime::~AsyncRuntime() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  pool_wake_.notify_all();
  // Pool threads first: a body that ends now still hands its outcome to the executor.
  for (auto& thread : pool_threads_) thread.join();
  executor_wake_.notify_all();
  for (auto& thread : executor_threads_) thread.join();
  // Dropped outside the lock: destroying a task may answer a call, which may spawn again (and be dropped).
  std::deque<Task> executor_rest;
  std::deque<BlockingJob> pool_rest;
  {
    std::lock_guard lock(mutex_);
    executor_rest.swap(executor_queue_);
    pool_rest.swap(pool_queue_);
  }
}

void AsyncRuntime::spawn(Task task) {
  {
    std::lock_guard lock(mutex_);
    executor_queue_.push_back(std::move(task));
  }
  executor_wake_.notify_one();
}

void AsyncRuntime::submit_blocking(BlockingJob job) {
  std::unique_lock lock(mutex_);
  if (stopping_) {
    lock.unlock();
    return;  // the job, and whatever call it answers, is dropped here
  }
  pool_queue_.push_back(std::move(job));
  // Every queued body needs a thread of its own: wake an idle one if enough are waiting, else start one.
  if (idle_pool_threads_ >= pool_queue_.size()) {
    lock.unlock();
    pool_wake_.notify_one();
    return;
  }
  try {
    pool_threads_.emplace_back([this] { blocking_loop(); });
  } catch (const std::system_error& error) {
    BlockingJob orphan = std::move(pool_queue_.back());
    pool_queue_.pop_back();
    lock.unlock();
    orphan.abandon(format_message("could not start a thread: {}", std::string(error.what())));
  }
}

void AsyncRuntime::executor_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    executor_wake_.wait(lock, [&] { return stopping_ || !executor_queue_.empty(); });
    if (stopping_) return;
    Task task = std::move(executor_queue_.front());
    executor_queue_.pop_front();
    lock.unlock();
    run_caught(task);
    task = nullptr;
    lock.lock();
  }
}

void AsyncRuntime::blocking_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    while (pool_queue_.empty() && !stopping_) {
      ++idle_pool_threads_;
      pool_wake_.wait(lock);
      --idle_pool_threads_;
    }
    if (stopping_) return;
    BlockingJob job = std::move(pool_queue_.front());
    pool_queue_.pop_front();
    lock.unlock();
    run_caught(job.run);
    job = BlockingJob{};
    lock.lock();
  }
}

std::size_t AsyncRuntime::idle_blocking_thread_count() const {
  std::lock_guard lock(mutex_);
  return idle_pool_threads_;
}

std::size_t AsyncRuntime::blocking_thread_count() const {
  std::lock_guard lock(mutex_);
  return pool_threads_.size();
}

AsyncRuntime& shared_async_runtime() {
  static auto* runtime = new AsyncRuntime();  // never destroyed: detached threads may still spawn on it
  return *runtime;
}

}  // namespace sorivane
