#pragma once
// How soon a window whose web process has ended loads its page again. A few reloads go at
// once; a page that keeps ending its web process is then reloaded once a minute, so that it
// neither spins nor stays dead for longer than that.

#include <chrono>
#include <cstddef>
#include <deque>

namespace orvane {

class ReloadPace {
 public:
  using Clock = std::chrono::steady_clock;

  // At most this many reloads go at once within one window of time; past that, one per
  // window of time until a page has lived for a whole window after its reload.
  static constexpr std::size_t kBurst = 3;
  static constexpr Clock::duration kWindow = std::chrono::seconds(60);

  // The wait before the reload that follows an end of the web process at `ended`; the reload
  // is counted as made once that wait is over. `ended` comes from a clock that never goes
  // back.
  Clock::duration reload_after(Clock::time_point ended);

 private:
  std::deque<Clock::time_point> recent_;  // the last reloads, the oldest first
  bool paced_ = false;
};

}  // namespace orvane
