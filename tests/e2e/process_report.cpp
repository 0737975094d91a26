/*
 * Builds the text a failed test prints about its processes. It starts with one line on whether the
 * program was never started, has ended, or still runs. Then it lists each descendant's command
 * line, with one line per thread read from /proc: the thread's id, name, state and wchan. While
 * the program still runs, its thread stacks come last.
 */
#include "process_report.h"

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "child.h"
#include "support/thread_stacks.h"

namespace e2e {
namespace {

// Answers an empty string when the file cannot be opened or is empty, so a thread that vanished
// mid-read still prints a line.
std::string first_line(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

std::string threads_of(pid_t pid) {
  std::ostringstream out;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = ::opendir(tasks.c_str());
  if (dir == nullptr) return "    (no threads readable)\n";
  while (const dirent* entry = ::readdir(dir)) {
    // Skips "." and "..", which are not thread ids.
    if (entry->d_name[0] == '.') continue;
    const std::string task = tasks + "/" + entry->d_name;
    out << "    " << entry->d_name << " " << first_line(task + "/comm") << " "
        << state_in(task + "/stat") << " wchan=" << first_line(task + "/wchan") << "\n";
  }
  ::closedir(dir);
  return out.str();
}

}  // namespace

std::string process_report(pid_t program, std::optional<int> exit_code) {
  std::ostringstream out;
  if (program <= 0) {
    out << "no program was started\n";
  } else if (exit_code) {
    out << "the program ended with " << *exit_code << "\n";
  } else {
    out << "the program (pid " << program << ") still runs\n";
  }
  for (const pid_t pid : descendants()) {
    out << "  " << pid << " " << command_line(pid) << "\n" << threads_of(pid);
  }
  // Stacks are gathered only for a started program that has not ended, since an ended pid has no
  // threads to trace.
  if (!exit_code && program > 0)
    out << "---- program's stacks\n" << orvane::test::thread_stacks(program);
  return out.str();
}

}  // namespace e2e
