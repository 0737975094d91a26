/*
 * Starts `body` on a new std::thread and detaches it at once; a std::system_error raised when the
 * thread is created becomes a failed Status.
 */
#include "terminal/detached_thread.h"

#include <system_error>
#include <thread>

namespace orvane {

Status start_detached_thread(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
    return {};
  } catch (const std::system_error& error) {
    return fail(error.what());
  }
}

}  // namespace orvane
