/*
 * Runs a body on a POSIX thread whose stack size is set through the attributes, and blocks until
 * it has finished.
 */
#include "desktop/linux/big_stack_thread.hpp"

#include <pthread.h>

#include "platform/os_error.hpp"

namespace sorivane {
namespace {

// An exception that escapes the body would terminate the process, so callers catch inside it.
void* run_body(void* body) {
  (*static_cast<std::function<void()>*>(body))();
  return nullptr;
}

Status thread_failure(int code) { return fail("unable to create thread with 8MiB stack: " + os_error_text(code)); }

}  // namespace

Status run_joined_with_stack(std::size_t stack_bytes, std::function<void()> body) {
  pthread_attr_t attributes;
  if (int code = pthread_attr_init(&attributes); code != 0) return thread_failure(code);
  int code = pthread_attr_setstacksize(&attributes, stack_bytes);
  pthread_t thread{};
  // The body is passed by address, which holds because the join below comes before this function
  // returns.
  if (code == 0) code = pthread_create(&thread, &attributes, run_body, &body);
  pthread_attr_destroy(&attributes);
  if (code != 0) return thread_failure(code);
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace sorivane
