// The print host supervision against a real child: the stand-in program placed as orvane-host.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <iostream>
#include <optional>
#include <barrier>
#include <system_error>
#include <thread>

#include "host/print_host.h"
#include "host_test_env.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using test::FakeHostFolder;
using test::process_gone;
using test::read_text;
using test::starting_with;
using test::wait_until;
namespace fs = std::filesystem;

constexpr const char* kRecord = R"({"name":"Till 1","serverUrl":"http://s","token":"tok"})";

Url url(const char* text) { return Url::parse(text).value_or(Url()); }

SupervisorTimings quick_timings() {
  SupervisorTimings t;
  t.poll = 5ms;
  t.crash_delay = 5ms;
  t.another_host_delay = 5ms;
  return t;  // the 60 s crash window stays: every test's crashes fall well inside it
}

bool is_zombie(pid_t pid) {
  const std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

class PrintHostTest : public testing::Test {
 protected:
  PrintHost& print_host() const { return host_->print_host(); }
  // The folder and its print host made again, the print host built with `timings`.
  void use_timings(const SupervisorTimings& timings) {
    host_.reset();
    host_.emplace(home_.root() / "app", timings);
  }

  std::vector<std::string> log() const { return home_.log_messages(); }
  std::vector<std::string> host_lines() const { return starting_with(log(), "host: "); }
  bool logged(const std::string& message) const {
    const auto lines = log();
    return std::find(lines.begin(), lines.end(), message) != lines.end();
  }
  bool wait_logged(const std::string& message) const {
    return wait_until([&] { return logged(message); });
  }
  void start() { print_host().start(url("http://127.0.0.1:5199/"), kRecord, "0.8.2"); }

  test::PrivateHome home_;
  std::optional<FakeHostFolder> host_{std::in_place, home_.root() / "app", quick_timings()};
};

// The child gets its three standard descriptors and nothing else, also when this process
// holds one without close-on-exec.
std::string expected_descriptors() {
  static const int leaked = ::open("/dev/null", O_RDONLY);  // deliberately inheritable
  (void)leaked;
  return "0,1,2";
}

TEST_F(PrintHostTest, NothingRunsBeforeTheFirstStart) {
  EXPECT_FALSE(print_host().running());
  EXPECT_FALSE(print_host().recorded_launch_parameters().has_value());
  print_host().stop();
  EXPECT_TRUE(host_lines().empty());
}

TEST_F(PrintHostTest, HandsTheLaunchRecordAndALineFeedThenEndOfInput) {
  ::setenv("ORVANE_FAKE_HOST_PROBE", "inherited", 1);
  const std::string messy =
      " {\"token\" : \"tok\",\n \"serverUrl\":\"http://s\", \"name\":\"Till 1\"} ";
  print_host().start(url("http://127.0.0.1:5199/"), messy, "0.8.2");
  ASSERT_TRUE(host_->wait_for_run(1));
  EXPECT_EQ(read_text(host_->run_file(1, "stdin")),
            R"({"parentPid":)" + std::to_string(::getpid()) + R"(,"registration":)" + kRecord +
                R"(,"serverUrl":"http://127.0.0.1:5199","shellVersion":"0.8.2"})" + "\n");
  EXPECT_EQ(read_text(host_->run_file(1, "info")),
            "arguments=0\nfolder=" + host_->folder().string() +
                "\nsigpipe=default\nblocked=none\ndescriptors=" + expected_descriptors() +
                "\nprobe=inherited\n");

  ASSERT_TRUE(wait_until([&] { return print_host().running(); }));
  EXPECT_TRUE(logged("host: print host started (pid " + std::to_string(host_->pid_of(1)) + ")"));
  const std::string output = "fake host run 1 on stdout\nfake host run 1 on stderr\n";
  EXPECT_TRUE(wait_until([&] { return read_text(home_.data_dir() / "host.log") == output; }))
      << read_text(home_.data_dir() / "host.log");
  const auto recorded = print_host().recorded_launch_parameters();
  ASSERT_TRUE(recorded.has_value());
  EXPECT_EQ(recorded->server_url.href(), "http://127.0.0.1:5199/");
  EXPECT_EQ(recorded->registration_json, messy);
  EXPECT_EQ(recorded->shell_version, "0.8.2");
}

TEST_F(PrintHostTest, StopEndsTheChildAndLeavesNoProcess) {
  start();
  ASSERT_TRUE(host_->wait_for_run(1));
  ASSERT_TRUE(wait_until([&] { return print_host().running(); }));
  const pid_t pid = host_->pid_of(1);
  print_host().stop();
  EXPECT_TRUE(process_gone(pid));  // ended and collected before the stop returned
  EXPECT_FALSE(print_host().running());
  EXPECT_EQ(host_lines().back(), "host: print host stopped");
  ASSERT_TRUE(wait_until([&] { return print_host().supervisors_alive() == 0; }));
  EXPECT_EQ(host_->runs(), 1);
  EXPECT_TRUE(print_host().recorded_launch_parameters().has_value());
}

TEST_F(PrintHostTest, StopOfAnEndedButUnseenChildStillLogsTheStop) {
  auto slow = quick_timings();
  slow.poll = 10min;
  use_timings(slow);
  host_->plan({"0"});
  start();
  ASSERT_TRUE(host_->wait_for_run(1));
  const pid_t pid = host_->pid_of(1);
  ASSERT_TRUE(wait_logged("host: print host started (pid " + std::to_string(pid) + ")"));
  ASSERT_TRUE(wait_until([&] { return is_zombie(pid); }));
  EXPECT_FALSE(print_host().running());  // ended, though still recorded
  print_host().stop();
  EXPECT_TRUE(process_gone(pid));
  EXPECT_EQ(host_lines().back(), "host: print host stopped");
}

TEST_F(PrintHostTest, RefusedStartsStopTheRunningHostAndKeepTheLastParameters) {
  start();
  ASSERT_TRUE(host_->wait_for_run(1));
  ASSERT_TRUE(wait_until([&] { return print_host().running(); }));
  const pid_t first = host_->pid_of(1);
  fs::remove(host_->host());

  // Missing host and a record that is no object: only the first check speaks.
  print_host().start(url("http://other.example:5199/"), "[1]", "9.9.9");
  EXPECT_TRUE(process_gone(first));
  const auto lines = host_lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "host: print host stopped");
  EXPECT_EQ(lines.back(),
            "host: " + host_->host().string() + " not found beside the shell; no print host");
  EXPECT_FALSE(print_host().running());
  const auto recorded = print_host().recorded_launch_parameters();
  ASSERT_TRUE(recorded.has_value());
  EXPECT_EQ(recorded->server_url.href(), "http://127.0.0.1:5199/");
  EXPECT_EQ(recorded->registration_json, kRecord);
}

TEST_F(PrintHostTest, ShellPathThatGivesNoFolderStartsNothing) {
  const std::function<std::optional<fs::path>()> paths[] = {
      [] { return std::nullopt; },
      [] { return fs::path("orvane-terminal"); },
  };
  for (const auto& path : paths) {
    PrintHost host(quick_timings(), path);
    host.start(url("http://127.0.0.1:5199/"), kRecord, "0.8.2");
    EXPECT_EQ(host_lines().back(), "host: cannot resolve the shell's own path; no print host");
    EXPECT_FALSE(host.recorded_launch_parameters().has_value());
  }
  EXPECT_EQ(host_->runs(), 0);
}

TEST_F(PrintHostTest, RecordThatIsNoObjectStartsNothing) {
  for (const char* record : {"[1]", "null", "\"s\"", "1", "", "  ", "{} x"}) {
    print_host().start(url("http://127.0.0.1:5199/"), record, "0.8.2");
    EXPECT_EQ(host_lines().back(), "host: registration is not a JSON object; no print host")
        << record;
  }
  EXPECT_EQ(host_->runs(), 0);
  EXPECT_FALSE(print_host().recorded_launch_parameters().has_value());

  print_host().start(url("http://127.0.0.1:5199/"), " {} ", "0.8.2");
  ASSERT_TRUE(host_->wait_for_run(1));
  EXPECT_NE(read_text(host_->run_file(1, "stdin")).find(R"("registration":{},)"), std::string::npos);
}

// The checks let anything of that name pass, a folder too; the system then cannot run it.
TEST_F(PrintHostTest, HostThatCannotBeStartedGetsOneLineAndNoRetry) {
  fs::remove(host_->host());
  fs::create_directory(host_->host());
  start();
  ASSERT_TRUE(wait_until([&] { return print_host().supervisors_alive() == 0; }));
  EXPECT_EQ(host_lines(), std::vector<std::string>{"host: could not start the print host: " +
                                                   std::generic_category().message(EACCES)});
  EXPECT_FALSE(print_host().running());
  EXPECT_TRUE(print_host().recorded_launch_parameters().has_value());
}

TEST_F(PrintHostTest, HostThatClosesItsInputUnreadIsEndedAndNotRetried) {
  host_->plan({"refuse-input"});
  // More than a pipe holds, so the write is still going on when the host closes its end.
  const std::string record = R"({"pad":")" + std::string(300'000, 'p') + R"(","token":"t"})";
  print_host().start(url("http://127.0.0.1:5199/"), record, "0.8.2");
  ASSERT_TRUE(wait_until([&] { return print_host().supervisors_alive() == 0; }));
  EXPECT_EQ(host_lines(), std::vector<std::string>{"host: could not start the print host: " +
                                                   std::generic_category().message(EPIPE)});
  EXPECT_EQ(host_->runs(), 1);
  EXPECT_TRUE(process_gone(host_->pid_of(1)));
  EXPECT_FALSE(print_host().running());
}

TEST_F(PrintHostTest, HostLogOfExactlyTheLimitStaysAndEveryLineLandsOnce) {
  const fs::path log = home_.data_dir() / "host.log";
  const fs::path older = home_.data_dir() / "host.log.1";
  const std::uintmax_t limit = 2'097'152;
  fs::create_directories(home_.data_dir());
  test::write_text(log, std::string(limit, 'x'));
  test::write_text(older, "oldest");

  // The first run finds exactly the limit and appends to it; once past the limit the file
  // moves aside, and the restart after the crash goes on in the new one.
  host_->plan({"5", "hang"});
  start();
  ASSERT_TRUE(host_->wait_for_run(2));
  const std::string output = "fake host run 1 on stdout\nfake host run 1 on stderr\n"
                             "fake host run 2 on stdout\nfake host run 2 on stderr\n";
  const auto both = [&] {
    const std::string moved = read_text(older);
    return moved.size() < limit ? moved : moved.substr(limit) + read_text(log);
  };
  ASSERT_TRUE(wait_until([&] { return both() == output; })) << both();
  EXPECT_EQ(read_text(older).substr(0, limit), std::string(limit, 'x'));
}

TEST_F(PrintHostTest, HostLogOneBytePastTheLimitReplacesTheOlderCopy) {
  const fs::path log = home_.data_dir() / "host.log";
  const fs::path older = home_.data_dir() / "host.log.1";
  fs::create_directories(home_.data_dir());
  test::write_text(log, std::string(2'097'153, 'x'));
  test::write_text(older, "oldest");
  start();
  ASSERT_TRUE(host_->wait_for_run(1));
  ASSERT_TRUE(wait_until([&] { return print_host().running(); }));
  EXPECT_EQ(fs::file_size(older), 2'097'153u);
  const std::string output = "fake host run 1 on stdout\nfake host run 1 on stderr\n";
  EXPECT_TRUE(wait_until([&] { return read_text(log) == output; })) << read_text(log);
}

TEST_F(PrintHostTest, UnopenableHostLogStillStartsTheHostWithItsOutputDiscarded) {
  fs::create_directories(home_.data_dir() / "host.log" / "in-the-way");
  start();
  ASSERT_TRUE(host_->wait_for_run(1));
  ASSERT_TRUE(wait_until([&] { return print_host().running(); }));
  EXPECT_TRUE(fs::is_directory(home_.data_dir() / "host.log"));
  EXPECT_TRUE(starting_with(log(), "host: could not start").empty());
}

// host.log that is no regular file is the "cannot be opened" case: the host starts with its
// output discarded, a FIFO holds nobody up, a link's target (big enough to be moved if it
// were host.log itself) gets nothing and is not moved, and the entry stays as it was.
TEST_F(PrintHostTest, HostLogThatIsNoRegularFileDiscardsTheOutputAndStaysAsItIs) {
  const fs::path host_log = home_.data_dir() / "host.log";
  const fs::path older = home_.data_dir() / "host.log.1";
  const fs::path target = home_.root() / "target";
  const std::string big(2'097'153, 't');
  const struct {
    const char* name;
    std::function<void()> plant;
  } cases[] = {
      {"a FIFO without a reader", [&] { ASSERT_EQ(::mkfifo(host_log.c_str(), 0600), 0); }},
      {"a link to a big file", [&] { fs::create_symlink(target, host_log); }},
      {"a link to nowhere",
       [&] {
         fs::remove(target);
         fs::create_symlink(target, host_log);
       }},
  };
  fs::create_directories(home_.data_dir());
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::write_text(target, big);
    c.plant();
    const auto type = fs::symlink_status(host_log).type();
    start();
    ASSERT_TRUE(host_->wait_for_run(++run));
    ASSERT_TRUE(wait_until([&] { return print_host().running(); }));
    print_host().stop();  // every byte the host wrote has gone where it goes by now
    EXPECT_EQ(fs::symlink_status(host_log).type(), type);
    EXPECT_FALSE(fs::exists(fs::symlink_status(older)));
    if (fs::exists(target)) {
      EXPECT_EQ(fs::file_size(target), big.size());
    }
    fs::remove(host_log);
  }
  EXPECT_FALSE(fs::exists(target)) << "a link to nowhere must not make its target";
  EXPECT_TRUE(starting_with(log(), "host: could not start").empty());
}

// A hard link at host.log shares its bytes with another file of the user's: it is the "cannot be
// opened" case like any other link (the host runs, its output discarded), and that file keeps
// its bytes, its mode and its other name, also when it is big enough to be moved. A host.log
// of ours that others may read is closed to them and goes on, its earlier output kept; a big
// one is closed before it moves, so host.log.1 is the owner's alone too.
TEST_F(PrintHostTest, APlantedHostLogIsWrittenOnlyWhenItIsTheFoldersOwnAndThenPrivately) {
  const fs::path host_log = home_.data_dir() / "host.log";
  const fs::path older = home_.data_dir() / "host.log.1";
  const fs::path other = home_.root() / "other";
  const std::string earlier = "earlier output\n";
  const std::string big(2'097'153, 'b');
  enum class Then { Discarded, Appended, Moved };
  const struct {
    const char* name;
    bool linked;  // host.log a hard link to `other`, else a file of its own
    std::string before;
    mode_t mode;
    Then then;
  } cases[] = {
      {"a hard link to a file of the user's", true, earlier, 0644, Then::Discarded},
      {"a hard link to a big file of the user's", true, big, 0644, Then::Discarded},
      {"ours, open to the group and others", false, earlier, 0644, Then::Appended},
      {"ours, open to the group", false, earlier, 0660, Then::Appended},
      {"ours, open to others", false, earlier, 0604, Then::Appended},
      {"ours, big and open to others", false, big, 0644, Then::Moved},
  };
  fs::create_directories(home_.data_dir());
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path& planted = c.linked ? other : host_log;
    test::write_text(planted, c.before);
    ASSERT_EQ(::chmod(planted.c_str(), c.mode), 0);
    if (c.linked) fs::create_hard_link(other, host_log);

    start();
    ASSERT_TRUE(host_->wait_for_run(++run));
    ASSERT_TRUE(wait_until([&] { return print_host().running(); }));
    const std::string output = "fake host run " + std::to_string(run) + " on stdout\n" +
                               "fake host run " + std::to_string(run) + " on stderr\n";
    switch (c.then) {
      case Then::Discarded:
        print_host().stop();  // every byte the host wrote has gone where it goes by now
        EXPECT_EQ(read_text(other), c.before);
        EXPECT_EQ(test::mode_of(other), c.mode);
        EXPECT_EQ(fs::hard_link_count(host_log), 2u) << "the link was moved or replaced";
        EXPECT_FALSE(fs::exists(fs::symlink_status(older)));
        break;
      case Then::Appended:
        EXPECT_TRUE(wait_until([&] { return read_text(host_log) == c.before + output; }))
            << read_text(host_log);
        print_host().stop();
        EXPECT_EQ(test::mode_of(host_log), 0600);
        EXPECT_FALSE(fs::exists(fs::symlink_status(older)));
        break;
      case Then::Moved:
        EXPECT_TRUE(wait_until([&] { return read_text(host_log) == output; }))
            << read_text(host_log);
        print_host().stop();
        EXPECT_EQ(read_text(older), c.before);
        EXPECT_EQ(test::mode_of(older), 0600);
        EXPECT_EQ(test::mode_of(host_log), 0600);
        break;
    }
    fs::remove(host_log);
    fs::remove(older);
    fs::remove(other);
  }
  EXPECT_TRUE(starting_with(log(), "host: could not start").empty());
}

// A data folder kept elsewhere on purpose, a link to a folder of the user's in its place, is
// followed: host.log is written there, privately.
TEST_F(PrintHostTest, HostLogInADataFolderThatIsALinkIsWrittenThere) {
  const fs::path elsewhere = home_.root() / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directories(home_.data_dir().parent_path());
  fs::create_symlink(elsewhere, home_.data_dir());
  start();
  ASSERT_TRUE(host_->wait_for_run(1));
  const std::string output = "fake host run 1 on stdout\nfake host run 1 on stderr\n";
  EXPECT_TRUE(wait_until([&] { return read_text(elsewhere / "host.log") == output; }))
      << read_text(elsewhere / "host.log");
  EXPECT_TRUE(fs::is_symlink(home_.data_dir()));
  EXPECT_EQ(test::mode_of(elsewhere / "host.log"), 0600);
  EXPECT_EQ(test::mode_of(elsewhere), 0700);
}

// The print host's log is written into the per-user folder, which is closed to others first.
TEST_F(PrintHostTest, StartingTheHostMakesALooseFolderPrivate) {
  fs::create_directories(home_.data_dir());
  fs::permissions(home_.data_dir(), fs::perms::all);
  start();
  ASSERT_TRUE(host_->wait_for_run(1));
  EXPECT_EQ(fs::status(home_.data_dir()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(PrintHostTest, NoPerUserFolderStillStartsTheHost) {
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("HOME");
  start();
  ASSERT_TRUE(host_->wait_for_run(1));
  ASSERT_TRUE(wait_until([&] { return print_host().running(); }));
  EXPECT_FALSE(fs::exists(home_.data_dir()));
}

// Each case gives the stand-in's exit codes run by run, then the lines the supervisor writes
// from the first exit on, up to its end.
TEST_F(PrintHostTest, ExitCodesDecideRestartOrGiveUp) {
  const std::string tail = "; it runs again on the next launch or pairing";
  const struct {
    std::vector<std::string> plan;
    int runs;
    std::string exited;  // the status text of every exit
    std::string reason;
  } cases[] = {
      {{"0"}, 1, "exit code: 0", "it exited cleanly"},
      {{"2"}, 1, "exit code: 2", "it refused the handshake"},
      {{"4"}, 1, "exit code: 4", "it was started in service mode"},
      {{"3"},
       6,
       "exit code: 3",
       "another print host still runs for this terminal (another desktop session?)"},
      {{"5"}, 4, "exit code: 5", "it crashed too often"},
      {{"1"}, 4, "exit code: 1", "it crashed too often"},
      // A death by a signal is a crash, shown as 128 plus the signal's number.
      {{"signal 11"}, 4, "exit code: 139", "it crashed too often"},
  };
  int case_number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE("plan " + c.plan.front());
    FakeHostFolder host(home_.root() / ("case-" + std::to_string(++case_number)), quick_timings());
    host.plan(c.plan);
    const std::size_t before = log().size();
    host.print_host().start(url("http://127.0.0.1:5199/"), kRecord, "0.8.2");
    const std::string give_up = "host: print host not restarted: " + c.reason + tail;
    ASSERT_TRUE(wait_logged(give_up));
    ASSERT_TRUE(wait_until([&] { return host.print_host().supervisors_alive() == 0; }));
    EXPECT_EQ(host.runs(), c.runs);

    auto lines = log();
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(before));
    std::vector<std::string> expected;
    for (int run = 1; run <= c.runs; ++run) {
      expected.push_back("host: print host started (pid " + std::to_string(host.pid_of(run)) + ")");
      expected.push_back("host: print host exited: " + c.exited);
      EXPECT_TRUE(process_gone(host.pid_of(run)));
    }
    expected.push_back(give_up);
    EXPECT_EQ(lines, expected);
    EXPECT_FALSE(host.print_host().running());
  }
}

TEST_F(PrintHostTest, CrashesAndCleanExitMixed) {
  host_->plan({"5", "3", "5", "0"});
  start();
  ASSERT_TRUE(wait_logged(
      "host: print host not restarted: it exited cleanly; it runs again on the next launch or "
      "pairing"));
  EXPECT_EQ(host_->runs(), 4);
  EXPECT_EQ(starting_with(log(), "host: print host exited: ").size(), 4u);
}

TEST_F(PrintHostTest, StopDuringTheRestartWaitEndsTheSupervisorWithoutARestart) {
  const struct { const char* code; } cases[] = {{"5"}, {"3"}};
  int case_number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    auto waiting = quick_timings();
    waiting.crash_delay = 10min;
    waiting.another_host_delay = 10min;
    FakeHostFolder host(home_.root() / ("case-" + std::to_string(++case_number)), waiting);
    host.plan({c.code, "hang"});
    host.print_host().start(url("http://127.0.0.1:5199/"), kRecord, "0.8.2");
    ASSERT_TRUE(wait_logged(std::string("host: print host exited: exit code: ") + c.code));
    const std::size_t before = log().size();
    host.print_host().stop();
    ASSERT_TRUE(wait_until([&] { return host.print_host().supervisors_alive() == 0; }));
    EXPECT_EQ(host.runs(), 1);
    EXPECT_EQ(log().size(), before);  // neither the stop nor the supervisor writes a line
    EXPECT_FALSE(host.print_host().running());
  }
}

TEST_F(PrintHostTest, QuickStartsLeaveOnlyTheNewestChild) {
  for (int i = 0; i < 10; ++i) start();
  ASSERT_TRUE(
      wait_until([&] { return print_host().running() && print_host().supervisors_alive() == 1; }));
  // Every older supervisor has ended, so every child but the newest has been ended and
  // collected; the newest one writes its pid file and its start line soon.
  const auto live_children = [&] {
    std::vector<pid_t> live;
    for (int run = 1; run <= host_->runs(); ++run) {
      if (!fs::exists(host_->run_file(run, "pid"))) continue;  // ended before it got that far
      if (!process_gone(host_->pid_of(run))) live.push_back(host_->pid_of(run));
    }
    return live;
  };
  const auto newest_started = [&] {
    const auto started = starting_with(log(), "host: print host started (pid ");
    return started.empty() ? std::string() : started.back();
  };
  ASSERT_TRUE(wait_until([&] {
    const auto live = live_children();
    return live.size() == 1 &&
           newest_started() == "host: print host started (pid " + std::to_string(live[0]) + ")";
  })) << live_children().size()
      << " children alive";
  EXPECT_TRUE(print_host().running());
  EXPECT_TRUE(starting_with(log(), "host: print host exited").empty());
  EXPECT_TRUE(starting_with(log(), "host: print host not restarted").empty());
}

TEST_F(PrintHostTest, AResumeAfterAPauseRestartsOnlyAHostNobodyStoppedMeanwhile) {
  start();
  ASSERT_TRUE(host_->wait_for_run(1));
  print_host().resume(print_host().pause());
  ASSERT_TRUE(host_->wait_for_run(2)) << "a paused host comes back";

  const PrintHostPause pause = print_host().pause();
  print_host().stop();  // the terminal was unpaired while the host was paused
  print_host().resume(pause);
  EXPECT_TRUE(print_host().stop_requested());

  print_host().stop();
  print_host().resume(print_host().pause());  // stopped before the pause: stays stopped
  EXPECT_TRUE(print_host().stop_requested());
  ASSERT_TRUE(wait_until([&] { return print_host().supervisors_alive() == 0; }));
  EXPECT_EQ(host_->runs(), 2);
}

// An install stopped the host and failed; meanwhile the terminal was unpaired and paired
// again, which started a new host. The resume must leave that host alone.
TEST_F(PrintHostTest, AResumeLeavesAHostStartedDuringThePauseRunning) {
  start();
  ASSERT_TRUE(host_->wait_for_run(1));
  const PrintHostPause pause = print_host().pause();
  print_host().stop();  // the SPA unpairs
  start();            // and pairs again
  ASSERT_TRUE(host_->wait_for_run(2));
  ASSERT_TRUE(wait_until([&] { return print_host().running(); }));
  const pid_t paired = host_->pid_of(2);
  const std::size_t stops = starting_with(log(), "host: print host stopped").size();

  print_host().resume(pause);

  EXPECT_TRUE(print_host().running());
  EXPECT_FALSE(process_gone(paired));
  EXPECT_EQ(host_->runs(), 2);
  EXPECT_EQ(starting_with(log(), "host: print host stopped").size(), stops);

  // A start without a stop in between (a pairing that replaces the record) counts too.
  const PrintHostPause second = print_host().pause();
  start();
  ASSERT_TRUE(host_->wait_for_run(3));
  print_host().resume(second);
  EXPECT_EQ(host_->runs(), 3);
}

// The update task and a pairing on the main thread start the print host at the same moment.
// Whatever the interleaving, one host is left running, and none once it is stopped.
TEST_F(PrintHostTest, TwoThreadsStartingAtOnceLeaveExactlyOneHost) {
  const std::string marker = test::mark_environment("ORVANE_HOST_TEST_MARK");
  // One caller's checks are slow (a slow disk, say), and the other start comes a little
  // later each round, so that over the rounds the faster start's supervisor spawns and
  // records its child at every moment of the slower start.
  static thread_local bool slow_checks = false;
  PrintHost racing(quick_timings(), [folder = host_->folder()] {
    if (slow_checks) std::this_thread::sleep_for(3ms);
    return std::optional(folder / "orvane-terminal");
  });
  const auto start = [&] { racing.start(url("http://127.0.0.1:5199/"), kRecord, "0.8.2"); };
  constexpr int kRounds = 40;
  std::barrier together(2);
  for (int round = 0; round < kRounds; ++round) {
    std::thread other([&] {
      slow_checks = true;
      together.arrive_and_wait();
      start();
    });
    together.arrive_and_wait();
    std::this_thread::sleep_for(std::chrono::microseconds(round % 20 * 100));
    start();
    other.join();
    ASSERT_TRUE(wait_until(
        [&] {
          return racing.running() && racing.supervisors_alive() == 1 &&
                 test::processes_with_environment(marker).size() == 1;
        },
        20s))
        << "round " << round << ": " << test::processes_with_environment(marker).size()
        << " host processes, " << racing.supervisors_alive() << " supervisors";
  }
  racing.stop();
  EXPECT_TRUE(test::processes_with_environment(marker).empty());
  ::unsetenv("ORVANE_HOST_TEST_MARK");
}

// A stop ends the host's whole process group, whatever the host does with its signals.
TEST_F(PrintHostTest, StopEndsTheHostAndEveryHelperItStarted) {
  const std::string marker = test::mark_environment("ORVANE_HOST_TEST_MARK");
  for (const char* mode : {"hang-hard", "ignore-term", "fork-helper"}) {
    SCOPED_TRACE(mode);
    host_->plan({mode});
    start();
    const int run = host_->runs() + 1;
    ASSERT_TRUE(host_->wait_for_run(run));
    ASSERT_TRUE(wait_until([&] { return print_host().running(); }));
    const std::size_t expected = std::string(mode) == "fork-helper" ? 2 : 1;
    ASSERT_TRUE(wait_until(
        [&] { return test::processes_with_environment(marker).size() == expected; }));
    print_host().stop();
    EXPECT_TRUE(wait_until([&] { return test::processes_with_environment(marker).empty(); }))
        << test::processes_with_environment(marker).size() << " left";
  }
  ::unsetenv("ORVANE_HOST_TEST_MARK");
}

// A host that exits on its own takes the helpers of its group along before the restart.
TEST_F(PrintHostTest, HelpersOfAnExitedHostEndBeforeTheRestart) {
  const std::string marker = test::mark_environment("ORVANE_HOST_TEST_MARK");
  host_->plan({"fork-helper", "hang"});
  start();
  ASSERT_TRUE(host_->wait_for_run(1));
  ASSERT_TRUE(wait_until([&] { return fs::exists(host_->run_file(1, "helper")); }));
  const pid_t helper = static_cast<pid_t>(std::stol(read_text(host_->run_file(1, "helper"))));
  ::kill(host_->pid_of(1), SIGKILL);  // the host alone crashes
  ASSERT_TRUE(host_->wait_for_run(2));
  EXPECT_TRUE(wait_until([&] { return test::processes_with_environment(marker).size() == 1; }));
  EXPECT_TRUE(wait_until([&] { return process_gone(helper); }));
  ::unsetenv("ORVANE_HOST_TEST_MARK");
}

// A host that writes without end: host.log is moved aside whenever it has grown past its
// limit, while the host runs, and never grows far past it.
TEST_F(PrintHostTest, AChattyHostKeepsHostLogBounded) {
  const fs::path log = home_.data_dir() / "host.log";
  const fs::path older = home_.data_dir() / "host.log.1";
  const std::uintmax_t limit = 2'097'152;
  const std::uintmax_t bound = limit + 64 * 1024;  // past the limit by one copied chunk
  host_->plan({"flood"});
  start();
  ASSERT_TRUE(host_->wait_for_run(1));

  std::uintmax_t largest = 0;
  int moves = 0;
  ino_t older_inode = 0;
  const bool moved_often = wait_until([&] {
    std::error_code error;
    const auto size = fs::file_size(log, error);
    if (!error) largest = std::max(largest, size);
    struct stat st {};
    if (::stat(older.c_str(), &st) == 0 && st.st_ino != older_inode) {
      older_inode = st.st_ino;
      ++moves;
      largest = std::max(largest, static_cast<std::uintmax_t>(st.st_size));
    }
    return moves >= 5;
  });
  EXPECT_TRUE(print_host().running()) << "the host was held up";
  print_host().stop();
  for (const auto& file : {log, older}) {
    std::error_code error;
    const auto size = fs::file_size(file, error);
    if (!error) largest = std::max(largest, size);
  }
  std::cout << "host.log largest size seen: " << largest << " bytes\n";
  RecordProperty("host_log_largest_bytes", std::to_string(largest));
  EXPECT_TRUE(moved_often) << moves << " moves";
  EXPECT_LE(largest, bound);
  EXPECT_GT(fs::file_size(older), limit);
}

}  // namespace
}  // namespace orvane
