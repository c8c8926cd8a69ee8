/*
 * Starts threads and turns the std::system_error of a refused start into a failure text or a fatal
 * stop.
 */
#include "desktop/thread_start.hpp"

#include <string>
#include <system_error>
#include <thread>

#include "desktop/fatal_stop.hpp"

namespace sorivane {
namespace {

std::string spawn_failure_text(const std::system_error& error) {
  return std::string("failed to spawn thread: ") + error.what();
}

}  // namespace

Status spawn_detached(std::move_only_function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
    return {};
  } catch (const std::system_error& error) {
    return fail(spawn_failure_text(error));
  }
}

void start_or_stop(const std::function<void()>& start) {
  try {
    start();
  } catch (const std::system_error& error) {
    stop_fatally(spawn_failure_text(error));
  }
}

void spawn_detached_or_stop(std::move_only_function<void()> body) {
  // std::function needs a copyable target, so the move-only body is captured by reference; it is
  // moved out before this call returns.
  start_or_stop([&body] { std::thread(std::move(body)).detach(); });
}

}  // namespace sorivane
