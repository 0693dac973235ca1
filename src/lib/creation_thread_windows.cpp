#include <windows.h>

#include <memory>
#include <string>

#include "lib/creation_thread.hpp"
#include "lib/text_windows.hpp"

namespace tindrel::detail {
namespace {

struct HandleCloser {
  void operator()(HANDLE h) const { CloseHandle(h); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

struct Start {
  void (*body)(void*);
  void* arg;
};

DWORD WINAPI thread_main(void* raw) {
  const Start* start = static_cast<Start*>(raw);
  start->body(start->arg);
  return 0;
}

}  // namespace

// The name is not given to the system: this toolchain's headers lack thread descriptions, and
// the failure reports carry the name themselves.
Status run_on_new_thread(const char*, std::size_t stack_bytes, void (*body)(void*), void* arg) {
  Start start{body, arg};
  // The size is a reservation: the thread commits its stack page by page as it grows.
  Handle thread(CreateThread(nullptr, stack_bytes, thread_main, &start,
                             CREATE_SUSPENDED | STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  if (!thread) return Error{"thread", win::system_error_text(GetLastError())};
  ResumeThread(thread.get());
  WaitForSingleObject(thread.get(), INFINITE);
  return Done{};
}

}  // namespace tindrel::detail
