/*
 * Tests a runtime that runs tasks on an executor and blocking bodies on a pool of threads.
 * spawn_blocking takes a name, a body for the pool and a callback that receives the outcome on the
 * executor; an exception from the body arrives there as a text built from the name. CommandReply
 * belongs here because it answers on destruction, which is how a caller learns that its task was
 * dropped. The threads meet at a Gate, so no test relies on a fixed sleep.
 */
#include "shell/async_runtime.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "shell/command_call.hpp"

namespace sorivane {
namespace {

using namespace std::chrono_literals;

// A gate the test opens; every wait is bounded so a fault fails the test instead of hanging it.
class Gate {
 public:
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void arrive() {
    std::lock_guard lock(mutex_);
    ++arrived_;
    changed_.notify_all();
  }
  // The condition is checked under the mutex before waiting, so an open() that came earlier is not
  // missed. The result is false after ten seconds.
  bool wait_open() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return open_; });
  }
  bool wait_arrived(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return arrived_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int arrived_ = 0;
};

// Polls for states that notify nobody, such as the idle thread count, and gives up after ten
// seconds.
template <class Predicate>
bool eventually(Predicate predicate) {
  const auto give_up = std::chrono::steady_clock::now() + 10s;
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(AsyncRuntime, EveryWaitingBodyGetsAThreadAndTheExecutorKeepsRunning) {
  // Six bodies must run at once despite the 1 passed here, so this number does not cap the
  // blocking pool.
  AsyncRuntime runtime(1);
  constexpr int kBodies = 6;
  Gate bodies_in, release, done;
  for (int i = 0; i < kBodies; ++i) {
    runtime.spawn_blocking<int>(
        "held",
        [&, i] {
          bodies_in.arrive();
          // Holds the thread, so bodies sharing one could not all arrive while the gate is shut.
          release.wait_open();
          return i;
        },
        [&](TaskResult<int> outcome) {
          EXPECT_TRUE(outcome.has_value());
          done.arrive();
        });
  }
  ASSERT_TRUE(bodies_in.wait_arrived(kBodies)) << "a blocking body waited for another to finish";

  Gate executor_ran;
  runtime.spawn([&] { executor_ran.arrive(); });
  EXPECT_TRUE(executor_ran.wait_arrived(1)) << "held bodies starved the executor";

  release.open();
  EXPECT_TRUE(done.wait_arrived(kBodies));
  EXPECT_EQ(runtime.blocking_thread_count(), static_cast<std::size_t>(kBodies));
}

TEST(AsyncRuntime, IdlePoolThreadsAreReused) {
  AsyncRuntime runtime(1);
  for (int round = 0; round < 5; ++round) {
    Gate done;
    runtime.spawn_blocking<void>(
        "quick", [] {}, [&](TaskResult<void>) { done.arrive(); });
    ASSERT_TRUE(done.wait_arrived(1));
    // The body's thread goes back to waiting right after handing over its outcome; the next body takes it.
    ASSERT_TRUE(eventually([&] { return runtime.idle_blocking_thread_count() == 1; }));
    // A new thread for each round would bring this to 5 by the last one.
    EXPECT_EQ(runtime.blocking_thread_count(), 1u);
  }
}

TEST(AsyncRuntime, OutcomeIsHandedToTheExecutorNotRunOnThePoolThread) {
  AsyncRuntime runtime(1);
  std::thread::id body_thread, then_thread;
  Gate done;
  runtime.spawn_blocking<int>(
      "where",
      [&] {
        body_thread = std::this_thread::get_id();
        return 7;
      },
      [&](TaskResult<int> outcome) {
        EXPECT_EQ(outcome.value(), 7);
        then_thread = std::this_thread::get_id();
        done.arrive();
      });
  // Also orders the memory: both ids are written before arrive() takes the gate's mutex, so
  // reading them afterwards is no data race.
  ASSERT_TRUE(done.wait_arrived(1));
  EXPECT_NE(body_thread, then_thread);
}

TEST(AsyncRuntime, ABodyThatThrowsGivesTheFailedTaskText) {
  struct Case {
    std::function<void()> body;
    std::string text;
  };
  // A thrown int carries no what() text, so the message ends after the task name.
  const std::vector<Case> cases = {
      {[] { throw std::runtime_error("boom"); }, "task set_brightness failed: boom"},
      {[] { throw 42; }, "task set_brightness failed"},
  };
  AsyncRuntime runtime(2);
  for (const auto& c : cases) {
    Gate done;
    std::string text;
    runtime.spawn_blocking<int>(
        "set_brightness",
        [&]() -> int {
          c.body();
          // Not reached, since both bodies throw; it gives the lambda the int result that the task
          // type asks for.
          return 0;
        },
        [&](TaskResult<int> outcome) {
          text = outcome ? "no failure" : outcome.error().text;
          done.arrive();
        });
    ASSERT_TRUE(done.wait_arrived(1));
    EXPECT_EQ(text, c.text);
  }
}

TEST(AsyncRuntime, ATaskThatThrowsIsDroppedAndTheExecutorGoesOn) {
  AsyncRuntime runtime(1);
  std::optional<Result<std::string>> answer;
  Gate done;
  auto reply = std::make_shared<CommandReply>([&](Result<std::string> outcome) {
    answer = std::move(outcome);
    done.arrive();
  });
  runtime.spawn([reply] { throw std::runtime_error("boom"); });
  // Gives up the test's own reference, so the task holds the last one. When the throwing task is
  // dropped, the reply is destroyed and answers with the unanswered text.
  reply.reset();
  ASSERT_TRUE(done.wait_arrived(1));
  EXPECT_EQ(answer, Result<std::string>(fail(kUnansweredCallText)));

  Gate next;
  runtime.spawn([&] { next.arrive(); });
  EXPECT_TRUE(next.wait_arrived(1));
}

TEST(CommandReply, AnswersOnceAndRejectsWhenDroppedUnanswered) {
  std::vector<Result<std::string>> answers;
  {
    CommandReply reply([&](Result<std::string> outcome) { answers.push_back(std::move(outcome)); });
    reply.resolve("55");
    // The first answer stands: neither this call nor the destructor at the end of the block adds
    // another, so the two blocks give two answers in total.
    reply.reject("late");
  }
  {
    CommandReply forgotten([&](Result<std::string> outcome) { answers.push_back(std::move(outcome)); });
  }
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0], Result<std::string>("55"));
  EXPECT_EQ(answers[1], Result<std::string>(fail(kUnansweredCallText)));
}

}  // namespace
}  // namespace sorivane
