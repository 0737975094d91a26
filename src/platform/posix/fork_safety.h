#pragma once
// What a fork in a process with threads needs on both sides: no handler of ours may run in
// the child, and the child keeps no descriptor it was not meant to have.

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace orvane::posix {

// Everything but 0, 1 and 2 is closed, except `keep`; system calls only, as the child of a
// fork in a process with threads may make no others.
inline void close_descriptors_except(int keep) {
  if (keep > 3) ::close_range(3, static_cast<unsigned>(keep - 1), 0);
  ::close_range(static_cast<unsigned>(keep + 1), ~0u, 0);
}

// Blocks every signal of the calling thread for the life of the object, so that no handler
// of ours runs in a child forked meanwhile.
class AllSignalsBlocked {
 public:
  AllSignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old_);
  }
  ~AllSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  AllSignalsBlocked(const AllSignalsBlocked&) = delete;
  AllSignalsBlocked& operator=(const AllSignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

}  // namespace orvane::posix
