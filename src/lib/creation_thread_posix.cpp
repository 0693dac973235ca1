/*
 * Starts a pthread with the requested stack size, runs the body on it and joins it before
 * returning. The Start record and shortened name live on the caller's stack, which outlives the
 * thread because the call waits in the join.
 */
#include <pthread.h>

#include <cstring>
#include <string>

#include "lib/creation_thread.hpp"

namespace tindrel::detail {
namespace {

struct Start {
  const char* name;
  void (*body)(void*);
  void* arg;
};

void* thread_main(void* raw) {
  const Start* start = static_cast<Start*>(raw);
  pthread_setname_np(pthread_self(), start->name);
  start->body(start->arg);
  return nullptr;
}

}  // namespace

Status run_on_new_thread(const char* name, std::size_t stack_bytes, void (*body)(void*),
                         void* arg) {
  // The kernel keeps at most 15 bytes of a thread's name.
  char short_name[16] = {};
  std::strncpy(short_name, name, sizeof short_name - 1);
  Start start{short_name, body, arg};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int err = pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread{};
  // A stack size the system refuses skips creation, and that error number is the one reported.
  if (err == 0) err = pthread_create(&thread, &attr, thread_main, &start);
  pthread_attr_destroy(&attr);
  if (err != 0) {
    return Error{"thread",
                 std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")"};
  }
  pthread_join(thread, nullptr);
  return Done{};
}

}  // namespace tindrel::detail
