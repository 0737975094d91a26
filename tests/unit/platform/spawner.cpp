// Starts the stand-in print host `count` times in `folder` (each run follows plan.txt there),
// hands each its input, then waits to be killed. Tests kill it outright and look at what it
// leaves behind.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/process.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  auto output = orvane::ChildOutput::null_device();
  if (!output) return 3;
  std::vector<orvane::ChildProcess> children;
  for (int i = 0; i < std::atoi(argv[3]); ++i) {
    auto child = orvane::ChildProcess::spawn(argv[1], argv[2], *output);
    if (!child) return 4;
    child->close_input();
    children.push_back(std::move(*child));
  }
  std::puts("ready");
  std::fflush(stdout);
  for (;;) pause();
}
