/*
 * Sets SIGPIPE to be ignored for the whole process, so a write to a pipe or socket whose reader is
 * gone returns an error instead of ending the process.
 */
#include "platform/signals.h"

#include <signal.h>

namespace orvane {

void ignore_broken_pipes() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGPIPE, &action, nullptr);
}

}  // namespace orvane
