/*
 * Starts threads that nobody joins, with one entry that reports a refused start as text and one
 * that ends the process on it.
 */
#include "desktop/detached_thread.hpp"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace sorivane {
namespace {

constexpr int kFatalExitCode = 101;

}  // namespace

Status spawn_detached(std::move_only_function<void()> body) {
  try {
    // Detaching the temporary at once is required: destroying a thread object that is still
    // joinable terminates the process.
    std::thread(std::move(body)).detach();
    return {};
  } catch (const std::system_error& error) {
    return fail(std::string("failed to spawn thread: ") + error.what());
  }
}

void spawn_detached_or_stop(std::move_only_function<void()> body) {
  auto started = spawn_detached(std::move(body));
  if (started) return;
  std::fprintf(stderr, "%s\n", started.error().c_str());
  std::fflush(stderr);
  // Other detached threads run on: no static destructor may follow.
  std::_Exit(kFatalExitCode);
}

}  // namespace sorivane
