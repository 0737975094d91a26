/*
 * Wraps a POSIX thread that starts with a chosen stack size and an optional name. start hands the
 * body and the name to the new thread in a heap block that run_body takes over. The caller gets a
 * NativeThread that holds a heap Handle around the pthread_t. join, detach, move-assignment and
 * the destructor each release that handle and leave handle_ null, so any later call does nothing.
 */
#include "platform/thread.h"
#include "platform/posix/fd.h"

#include <pthread.h>

#include <memory>
#include <string>
#include <system_error>
#include <utility>

namespace orvane {

using posix::errno_text;

struct NativeThread::Handle {
  pthread_t thread;
};

namespace {

struct Start {
  std::function<void()> body;
  std::string name;
};

void* run_body(void* arg) {
  // Takes ownership of the block that start released, so it is freed once the body returns.
  std::unique_ptr<Start> start(static_cast<Start*>(arg));
  // Named from inside, so the body never runs under the old name.
  if (!start->name.empty()) pthread_setname_np(pthread_self(), start->name.c_str());
  start->body();
  return nullptr;
}

}  // namespace

Result<NativeThread> NativeThread::start(std::size_t stack_bytes, std::function<void()> body,
                                         std::string_view name) {
  pthread_attr_t attributes;
  if (int error = pthread_attr_init(&attributes); error != 0) return fail(errno_text(error));
  int error = pthread_attr_setstacksize(&attributes, stack_bytes);
  // If thread creation fails before the release below, the unique_ptr frees this block, so the
  // body is dropped on every failure.
  auto owned = std::make_unique<Start>(Start{std::move(body), std::string(name.substr(0, 15))});
  pthread_t thread{};
  // A stack-size error skips creation but still reaches the attribute clean-up on the next line.
  if (error == 0) error = pthread_create(&thread, &attributes, run_body, owned.get());
  pthread_attr_destroy(&attributes);
  if (error != 0) return fail(errno_text(error));
  // From here on run_body deletes the block; keeping ownership here would free it twice.
  owned.release();  // the thread owns its body now
  NativeThread result;
  result.handle_ = new Handle{thread};
  return result;
}

NativeThread::NativeThread(NativeThread&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

NativeThread& NativeThread::operator=(NativeThread&& other) noexcept {
  if (this != &other) {
    // Detaching the current thread first keeps its handle from leaking when it is overwritten.
    detach();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

NativeThread::~NativeThread() { detach(); }

void NativeThread::join() {
  if (handle_ == nullptr) return;
  pthread_join(handle_->thread, nullptr);
  delete std::exchange(handle_, nullptr);
}

void NativeThread::detach() {
  if (handle_ == nullptr) return;
  pthread_detach(handle_->thread);
  delete std::exchange(handle_, nullptr);
}

}  // namespace orvane
