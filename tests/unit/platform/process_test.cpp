/*
 * Tests ChildProcess, which starts a program in a given folder with piped input and a chosen
 * output, then lets the caller write input, close it, poll ended(), wait(), kill() or simply drop
 * the object. Most tests run a fake host program that acts on plan.txt in its folder and leaves
 * run-N files there (a copy of its input, an info report, its pid, a helper marker), which the
 * tests then read. Exit codes follow the shell's rule: a death by signal N reads as 128 plus N.
 * Two further checks run separate helper programs, a spawner and the reaper, and one test checks
 * executable_path.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <thread>

#include "host_test_env.h"
#include "platform/executable.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::wait_until;

// Each test gets a fresh folder inside a private home, used both as the child's working folder and
// for its run files.
class ChildProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = home_.root() / "child";
    fs::create_directories(folder_);
  }
  // Overwrites plan.txt, so only the action given last is in force.
  void plan(const std::string& action) { test::write_text(folder_ / "plan.txt", action + "\n"); }
  Result<ChildProcess> spawn(const ChildOutput& output) {
    return ChildProcess::spawn(test::fake_host_program(), folder_, output);
  }
  // Gives an output that discards what the child prints, for tests that only look at exit codes.
  ChildOutput null_output() {
    auto out = ChildOutput::null_device();
    EXPECT_TRUE(out.has_value());
    return std::move(*out);
  }

  test::PrivateHome home_;
  fs::path folder_;
};

TEST_F(ChildProcessTest, ChildGetsItsInputFolderOutputAndDefaultSignalsOnly) {
  // What the starting thread has changed must not reach the child.
  ::signal(SIGPIPE, SIG_IGN);
  sigset_t usr1;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  // The blocked mask belongs to this thread, which is the thread that starts the child; the
  // child's info must still report nothing blocked.
  pthread_sigmask(SIG_BLOCK, &usr1, nullptr);
  ::setenv("ORVANE_FAKE_HOST_PROBE", "from the parent", 1);

  // The action 7 makes the child exit with code 7.
  plan("7");
  const fs::path log = folder_ / "out.log";
  // The log already holds a line, so the expected text below proves appending rather than
  // truncating.
  test::write_text(log, "before\n");
  auto output = ChildOutput::append_to(log);
  ASSERT_TRUE(output.has_value());
  auto child = spawn(*output);
  ASSERT_TRUE(child.has_value()) << child.error().message;
  ASSERT_TRUE(child->write_input("abc"));
  ASSERT_TRUE(child->write_input(std::string(200'000, 'x')));  // more than a pipe holds
  // Closing the input gives the child end of file, which lets it finish reading and exit.
  child->close_input();
  const auto code = child->wait();
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 7u);

  EXPECT_EQ(read_text(folder_ / "run-1.stdin"), "abc" + std::string(200'000, 'x'));
  // Both stdout and stderr go to the same log, in the order the child wrote them.
  EXPECT_EQ(read_text(log), "before\nfake host run 1 on stdout\nfake host run 1 on stderr\n");
  const std::string info = read_text(folder_ / "run-1.info");
  // arguments=0 means the child got no arguments, and folder is its working folder.
  EXPECT_NE(info.find("arguments=0\nfolder=" + folder_.string() + "\n"), std::string::npos);
  EXPECT_NE(info.find("sigpipe=default\nblocked=none\n"), std::string::npos);
  // The environment does pass to the child, unlike the signal settings.
  EXPECT_NE(info.find("probe=from the parent\n"), std::string::npos);
}

TEST_F(ChildProcessTest, NoDescriptorOfOursReachesTheChild) {
  // Not even one this process holds without close-on-exec (as a library may) gets through.
  const int inheritable = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(inheritable, 0);
  const std::string expected = "0,1,2";

  plan("0");
  auto output = ChildOutput::append_to(folder_ / "out.log");
  ASSERT_TRUE(output.has_value());
  auto first = spawn(*output);  // holds its input pipe open while the second one starts
  auto second = spawn(*output);
  ASSERT_TRUE(first && second);
  // The second child is waited on while the first still holds its input pipe, so any end of the
  // first's pipe that leaked into the second would show in run-2's descriptor list.
  second->close_input();
  ASSERT_TRUE(second->wait().has_value());
  first->close_input();
  ASSERT_TRUE(first->wait().has_value());
  // append_to created this log, with read and write for the owner only.
  EXPECT_EQ(fs::status(folder_ / "out.log").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  for (const char* info : {"run-1.info", "run-2.info"}) {
    EXPECT_NE(read_text(folder_ / info).find("descriptors=" + expected + "\n"), std::string::npos)
        << read_text(folder_ / info);
  }
  ::close(inheritable);
}

TEST_F(ChildProcessTest, ExitCodesAndSignalDeaths) {
  const struct {
    const char* action;
    uint32_t code;
  } cases[] = {
      {"0", 0}, {"3", 3}, {"255", 255}, {"signal 11", 139}, {"signal 15", 143},
  };
  const auto output = null_output();
  for (const auto& c : cases) {
    plan(c.action);
    auto child = spawn(output);
    ASSERT_TRUE(child.has_value());
    child->close_input();
    const auto code = child->wait();
    ASSERT_TRUE(code.has_value()) << c.action;
    EXPECT_EQ(*code, c.code) << c.action;
  }
}

TEST_F(ChildProcessTest, AskingWhetherItEndedDoesNotCollectTheChild) {
  plan("hang");
  const auto output = null_output();
  auto child = spawn(output);
  ASSERT_TRUE(child.has_value());
  // The pid file shows the child is running before ended() is asked.
  ASSERT_TRUE(wait_until([&] { return fs::exists(folder_ / "run-1.pid"); }));
  // ended() gives an error or an optional code; the code is empty while the child runs.
  const auto running = child->ended();
  ASSERT_TRUE(running.has_value());
  EXPECT_FALSE(running->has_value());

  child->kill();
  ASSERT_TRUE(wait_until([&] {
    const auto e = child->ended();
    return e && e->has_value();
  }));
  // 137 is 128 plus SIGKILL's number, 9.
  EXPECT_EQ(**child->ended(), 137u);
  EXPECT_EQ(**child->ended(), 137u);  // the same answer: nothing was collected
  // The /proc entry remains because ended() only looks and does not collect; wait() is what
  // collects.
  EXPECT_TRUE(fs::exists("/proc/" + std::to_string(child->pid())));
  const auto code = child->wait();
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 137u);
  EXPECT_TRUE(test::process_gone(child->pid()));
}

TEST_F(ChildProcessTest, WritingToAChildThatIsGoneFailsWithoutASignal) {
  ::signal(SIGPIPE, SIG_DFL);  // a stray SIGPIPE would end this test process
  plan("hang");
  const auto output = null_output();
  auto child = spawn(output);
  ASSERT_TRUE(child.has_value());
  child->kill();
  ASSERT_TRUE(wait_until([&] {
    const auto e = child->ended();
    return e && e->has_value();
  }));
  // With SIGPIPE left at its default, merely returning here shows the write did not raise the
  // signal.
  const auto written = child->write_input("late");
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().message, "Broken pipe");
  EXPECT_TRUE(child->wait().has_value());
}

TEST_F(ChildProcessTest, DroppingAnEndedChildCollectsIt) {
  plan("0");
  const auto output = null_output();
  pid_t pid;
  {
    auto child = spawn(output);
    ASSERT_TRUE(child.has_value());
    pid = child->pid();
    child->close_input();
    ASSERT_TRUE(wait_until([&] {
      const auto e = child->ended();
      return e && e->has_value();
    }));
  }
  // Leaving the block destroyed the ended child, and that collected it.
  EXPECT_TRUE(test::process_gone(pid));
}

TEST_F(ChildProcessTest, FailuresToStartAreValues) {
  const auto output = null_output();
  const auto missing = ChildProcess::spawn(folder_ / "nothing-here", folder_, output);
  ASSERT_FALSE(missing.has_value());
  // The message is the system's text for the error alone, without the path.
  EXPECT_EQ(missing.error().message, "No such file or directory");
  const auto no_folder =
      ChildProcess::spawn(test::fake_host_program(), folder_ / "no-such-folder", output);
  EXPECT_FALSE(no_folder.has_value());

  fs::create_directories(folder_ / "a-folder");
  // Opening a folder for appending fails with the system's "is a directory" error.
  const auto unopenable = ChildOutput::append_to(folder_ / "a-folder");
  ASSERT_FALSE(unopenable.has_value());
  EXPECT_EQ(unopenable.error().message, "Is a directory");
}

TEST_F(ChildProcessTest, KillEndsTheWholeProcessGroup) {
  // The marker variable is inherited by the child and by the helper it forks, which is how both
  // are found below.
  const std::string marker = test::mark_environment("ORVANE_PROCESS_TEST_MARK");
  plan("fork-helper");
  const auto output = null_output();
  auto child = spawn(output);
  ASSERT_TRUE(child.has_value());
  child->close_input();
  ASSERT_TRUE(wait_until([&] { return fs::exists(folder_ / "run-1.helper"); }));
  // Two marked processes: the child and its helper.
  EXPECT_EQ(test::processes_with_environment(marker).size(), 2u);
  // Killing the child reaches the helper too, because both are in the child's process group.
  child->kill();
  ASSERT_TRUE(child->wait().has_value());
  EXPECT_TRUE(wait_until([&] { return test::processes_with_environment(marker).empty(); }));
  ::unsetenv("ORVANE_PROCESS_TEST_MARK");
}

// The parent-death signal is bound to the thread that started the child, not the process.
TEST_F(ChildProcessTest, ChildEndsWithTheThreadThatStartedIt) {
  plan("hang-hard");
  const auto output = null_output();
  std::optional<Result<ChildProcess>> started;
  // The thread ends right after the spawn, and the child ends with it although nothing here kills
  // it.
  std::thread([&] { started = spawn(output); }).join();
  ASSERT_TRUE(started && started->has_value());
  ChildProcess& child = **started;
  const auto code = child.wait();
  ASSERT_TRUE(code.has_value());
  // The child was ended by SIGKILL, the signal that came from the thread's end.
  EXPECT_EQ(*code, 128u + SIGKILL);
}

// How the program that started the children ends: killed outright (it runs no clean-up), or
// by a console's ^C, which reaches its whole process group, the reaper with it.
enum class ProgramEnd { KilledOutright, ConsoleInterrupt };

// Runs the same test once for each ProgramEnd value.
class ProgramEndTest : public ChildProcessTest, public ::testing::WithParamInterface<ProgramEnd> {};

// However the program ends, none of its children, nor the helpers they started, outlive it.
TEST_P(ProgramEndTest, NothingOutlivesTheProgram) {
  const std::string marker = test::mark_environment("ORVANE_PROCESS_TEST_MARK");
  const auto hosts = [&] {
    return test::processes_with_environment(marker, test::fake_host_program());
  };
  // Three children are started, one per plan line; the third forks a helper, so four fake host
  // processes are expected.
  test::write_text(folder_ / "plan.txt", "hang-hard\nignore-term\nfork-helper\n");
  int ready[2];
  // The spawner writes to this pipe through its stdout once it has started its children.
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t spawner = ::fork();
  if (spawner == 0) {
    // A group of its own, as a program started from a console has.
    ::setpgid(0, 0);
    ::dup2(ready[1], STDOUT_FILENO);
    ::execl(ORVANE_TEST_SPAWNER, ORVANE_TEST_SPAWNER, test::fake_host_program().c_str(),
            folder_.c_str(), "3", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::setpgid(spawner, spawner);
  ::close(ready[1]);
  // Runs on every way out of the test, a failed assertion included: it kills the spawner's whole
  // group and collects the spawner.
  struct Reap {
    pid_t pid;
    ~Reap() {
      ::kill(-pid, SIGKILL);
      int status = 0;
      ::waitpid(pid, &status, 0);
    }
  } reap{spawner};
  char word[6] = {};
  // The five bytes are only a sign that the spawner is ready; their value is not checked.
  ASSERT_EQ(::read(ready[0], word, 5), 5);
  ::close(ready[0]);
  ASSERT_TRUE(wait_until([&] { return fs::exists(folder_ / "run-3.helper"); }));
  ASSERT_TRUE(wait_until([&] { return hosts().size() == 4; })) << hosts().size();

  // KilledOutright signals only the spawner, while ConsoleInterrupt signals its whole group, as a
  // console's ^C would.
  if (GetParam() == ProgramEnd::KilledOutright) {
    ::kill(spawner, SIGKILL);
  } else {
    ::kill(-spawner, SIGINT);
  }
  // Either way, all four fake host processes must disappear.
  EXPECT_TRUE(wait_until([&] { return hosts().empty(); })) << hosts().size() << " left";
  ::unsetenv("ORVANE_PROCESS_TEST_MARK");
}

INSTANTIATE_TEST_SUITE_P(Ends, ProgramEndTest,
                         ::testing::Values(ProgramEnd::KilledOutright, ProgramEnd::ConsoleInterrupt),
                         [](const auto& info) {
                           // Gives each instance a readable name in test output.
                           return info.param == ProgramEnd::KilledOutright ? "KilledOutright"
                                                                           : "ConsoleInterrupt";
                         });

// The reaper is no program to start by hand: without the terminal's socket it says so and ends.
TEST(Reaper, StartedByHandSaysSoAndEnds) {
  int output[2];
  // dup2 clears close-on-exec on the copy made as stderr, so only that copy reaches the reaper.
  ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(output[1], STDERR_FILENO);
    ::close_range(3, ~0u, 0);
    ::execl(ORVANE_TEST_REAPER, "orvane-reaper", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(output[1]);
  std::string said;
  char buffer[256];
  // Reads until end of file, which comes once the reaper exits, because the parent closed its own
  // write end.
  for (ssize_t n; (n = ::read(output[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
  ::close(output[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  // Exit code 2 marks the refused start.
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(said, "orvane-reaper: only orvane-terminal starts this program\n");
}

TEST(ExecutablePath, IsThisTestProgram) {
  const auto path = executable_path();
  ASSERT_TRUE(path.has_value());
  EXPECT_TRUE(path->is_absolute());
  // program_invocation_name is this program's argv[0], and fs::equivalent compares the files the
  // two paths name, so a relative argv[0] still matches.
  EXPECT_TRUE(fs::equivalent(*path, program_invocation_name));
}

}  // namespace
}  // namespace orvane
