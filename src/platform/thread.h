#pragma once
// Threads with a stack size of the caller's choosing.

#include <cstddef>
#include <functional>
#include <string_view>

#include "base/result.h"

namespace orvane {

class NativeThread {
 public:
  // Starts `body` on a new thread with a stack of `stack_bytes` and, when given, a name
  // (cut to the 15 bytes the system keeps).
  static Result<NativeThread> start(std::size_t stack_bytes, std::function<void()> body,
                                    std::string_view name = {});

  NativeThread(NativeThread&& other) noexcept;
  NativeThread& operator=(NativeThread&& other) noexcept;
  // A thread neither joined nor detached is detached: it runs on to its end.
  ~NativeThread();

  void join();
  void detach();

 private:
  NativeThread() = default;
  struct Handle;
  Handle* handle_ = nullptr;
};

}  // namespace orvane
