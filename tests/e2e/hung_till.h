#pragma once
// The till page caught in a loop for good, and what is left of the processes the program
// started: the fixture of the tests that end a program whose page hangs.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>
#include <thread>
#include <vector>

#include "child.h"
#include "sandbox.h"
#include "shop.h"

namespace e2e {

// Has the till page of `shop` begin a loop that never ends, and waits until it has: its web
// process then lives on and answers nothing.
inline void hang_till(FakeShop& shop) {
  const auto spinning = [&] {
    int found = 0;
    for (const auto& seen : shop.observed())
      if (seen.is_object() && seen.value("spinning", false)) ++found;
    return found;
  };
  const int before = spinning();
  shop.queue({{"spin", true}});
  ASSERT_TRUE(wait_until([&] { return spinning() > before; }, std::chrono::seconds(30), kLookEvery))
      << "the page never began its loop";
  // The loop begins in the task after the report.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// The processes of `pids` that are still alive.
inline std::vector<pid_t> still_alive(const std::vector<pid_t>& pids) {
  std::vector<pid_t> alive;
  for (pid_t pid : pids)
    if (process_alive(pid)) alive.push_back(pid);
  return alive;
}

inline bool holds_web_process(const std::vector<pid_t>& pids) {
  for (pid_t pid : pids)
    if (command_line(pid).find("WebKitWebProcess") != std::string::npos) return true;
  return false;
}

// One line per process: its number and command line.
inline std::string listed(const std::vector<pid_t>& pids) {
  std::string text;
  for (pid_t pid : pids) text += std::to_string(pid) + " " + command_line(pid) + "\n";
  return text;
}

}  // namespace e2e
