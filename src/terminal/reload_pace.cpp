#include "terminal/reload_pace.h"

#include <algorithm>

namespace orvane {

ReloadPace::Clock::duration ReloadPace::reload_after(Clock::time_point ended) {
  // A page that lived a whole window after its last reload starts afresh.
  if (!recent_.empty() && ended - recent_.back() >= kWindow) paced_ = false;
  while (!recent_.empty() && ended - recent_.front() >= kWindow) recent_.pop_front();

  Clock::time_point at = ended;
  if (paced_ || recent_.size() >= kBurst) {
    paced_ = true;
    at = std::max(ended, recent_.back() + kWindow);
  }
  recent_.push_back(at);
  if (recent_.size() > kBurst) recent_.pop_front();
  return at - ended;
}

}  // namespace orvane
