// A thread with a stack of a chosen size, run to its end before the caller goes on. The
// standard thread type cannot set a stack size, so each platform has its own file.
#pragma once

#include <cstddef>

#include "lib/result.hpp"

namespace tindrel::detail {

// Runs `body(arg)` on a new thread named `name` with a stack of `stack_bytes`, and waits for it
// to end. Fails only when the thread cannot be started; the error's message is the operating
// system's reason followed by its error number, as "(os error N)".
Status run_on_new_thread(const char* name, std::size_t stack_bytes, void (*body)(void*), void* arg);

}  // namespace tindrel::detail
