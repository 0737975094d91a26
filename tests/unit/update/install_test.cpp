/*
 * Runs the update checker end to end against a local HTTP server that serves a signed release
 * manifest and an installer, with a print host process started from a test folder. The fixture
 * points TMPDIR into a private home and gives the updater a signing key and launch arguments. Its
 * cleanup and exit hooks only record their calls in steps_, so a completed handover shows up as
 * "cleanup", "exit 0" and the test process keeps running. offer() routes the manifest and
 * installer before each check. start_host() must run before recording_installer() builds its
 * script, because host_pid_ is written into the script text.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/print_host.h"
#include "host_test_env.h"
#include "support/test_http_server.h"
#include "update/check.h"
#include "update/schedule.h"
#include "update_test_env.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using test::Reply;

// Path the checker fetches the release manifest from; offer() and the legacy-signature case both
// route it.
constexpr const char* kManifest = "/api/terminal-update/latest.json";
const std::string kPairing = R"({"name":"Till 1","serverUrl":"http://shop/","token":"t-1"})";

class UpdateInstall : public ::testing::Test {
 protected:
  // host_ is built from a folder under home_, which works only because home_ is declared before
  // host_ and so is constructed first.
  UpdateInstall() : host_(home_.root() / "shell") {
    // TMPDIR points here so the updater's download folders land under tmp(), where
    // update_folders() lists them and the first test finds the installer's grandparent folder.
    fs::create_directories(tmp());
    ::setenv("TMPDIR", tmp().c_str(), 1);
    updater_.settings = test::updater_settings_with(key_.public_key_base64());
    // The last argument holds a space so the tests can see it reach the installer as one argument,
    // "arg=two words".
    updater_.args = {"/opt/orvane/orvane-terminal", "--kiosk", "two words"};
    updater_.cleanup = [this] { steps_.push_back("cleanup"); };
    updater_.exit = [this](int code) { steps_.push_back("exit " + std::to_string(code)); };
  }
  // TMPDIR is unset again so later tests do not write into a removed home.
  ~UpdateInstall() override { ::unsetenv("TMPDIR"); }

  fs::path tmp() const { return home_.root() / "tmp"; }
  fs::path record() const { return home_.root() / "installer-ran"; }
  Url address() const { return *Url::parse(server_.url("/")); }

  // A shell script that writes down how it was started.
  std::string recording_installer() const {
    return "#!/bin/sh\n"
           "out='" +
           record().string() +
           "'\n"
           "{\n"
           "  printf 'pid=%s\\n' \"$$\"\n"
           "  printf 'sid=%s\\n' \"$(awk '{print $6}' /proc/$$/stat)\"\n"
           "  printf 'mode=%s\\n' \"$(stat -c %a \"$0\")\"\n"
           "  printf 'dirmode=%s\\n' \"$(stat -c %a \"$(dirname \"$0\")\")\"\n"
           "  if [ -e /proc/" +
           std::to_string(host_pid_) +
           " ]; then echo host=alive; "
           "else echo host=gone; fi\n"
           "  for a in \"$0\" \"$@\"; do printf 'arg=%s\\n' \"$a\"; done\n"
           "} > \"$out.part\"\n"
           "mv \"$out.part\" \"$out\"\n";
  }

  // The manifest advertises version while the signature's trusted comment names signed_version;
  // passing two different values produces a binding refusal.
  void offer(const std::string& installer, const std::string& version = "0.9.0",
             const std::string& signed_version = "0.9.0") {
    server_.route(kManifest, Reply::json(test::release_json(
                                 version, server_.url("/installer"),
                                 test::base64_encode(key_.sign(
                                     installer, test::signed_file_comment(signed_version))))));
    server_.route("/installer", Reply::text(200, installer));
  }

  void start_host() {
    host_.print_host().start(address(), kPairing, "0.8.2");
    ASSERT_TRUE(host_.wait_for_run(1));
    host_pid_ = host_.pid_of(1);
  }

  // Lines of the record the installer wrote, once it has run; the installer is reaped.
  std::vector<std::string> installer_record() {
    EXPECT_TRUE(test::wait_until([&] { return fs::exists(record()); }));
    std::vector<std::string> lines;
    std::string text = test::read_text(record());
    // Splits the record at each newline; every line the script writes ends in one, so no empty
    // entry is added at the end.
    for (std::size_t start = 0; start < text.size();) {
      const std::size_t end = text.find('\n', start);
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    for (const auto& line : lines) {
      // Waits on the pid the installer wrote down, so the test reaps it.
      if (line.starts_with("pid=")) {
        int status = 0;
        ::waitpid(std::stoi(line.substr(4)), &status, 0);
      }
    }
    return lines;
  }

  // debug.log without the supervisor's line of the first start.
  std::vector<std::string> log_after_host_start() const {
    std::vector<std::string> out;
    for (const auto& m : home_.log_messages())
      if (!m.starts_with("host: print host started")) out.push_back(m);
    return out;
  }

  // The update source of the application, whose print host is the stand-in's.
  UpdateSource source() const {
    // The application's source, with the print host replaced by the host folder's shared one, so
    // the checker stops and restarts the process this fixture watches.
    UpdateSource source = updater_.source();
    source.print_host = host_.shared_print_host();
    return source;
  }

  std::vector<std::string> update_folders() const {
    std::vector<std::string> out;
    // Only direct entries of tmp() are listed; an empty result means the update left no download
    // folder behind.
    for (const auto& entry : fs::directory_iterator(tmp())) out.push_back(entry.path().string());
    return out;
  }

  test::PrivateHome home_;
  test::FakeHostFolder host_;
  test::MinisignTool key_;
  test::TestHttpServer server_;
  test::TestUpdateSource updater_;
  // One checker per test; its in-progress claim carries over from one check to the next.
  UpdateChecker checker_;
  std::vector<std::string> steps_;
  // Stays -1 until start_host() runs.
  pid_t host_pid_ = -1;
};

TEST_F(UpdateInstall, StopsThePrintHostThenHandsTheInstallerOver) {
  start_host();
  const std::string installer = recording_installer();
  offer(installer);

  // Install allowed is true, so the checker downloads, verifies and runs the installer at once.
  checker_.run_check(source(), address(), true);

  const std::vector<std::string> lines = installer_record();
  ASSERT_GE(lines.size(), 6u);
  // The session id equals the pid, so the installer leads a session of its own.
  EXPECT_EQ(lines[1], "sid=" + lines[0].substr(4));  // a session of its own
  EXPECT_EQ(lines[2], "mode=700");
  EXPECT_EQ(lines[3], "dirmode=700");
  EXPECT_EQ(lines[4], "host=gone") << "the print host still ran when the installer started";
  const std::vector<std::string> args(lines.begin() + 6, lines.end());
  // The updater's first argument, the program path, is dropped: only "--kiosk" and "two words"
  // follow /ARGS, before the fixed installer switches.
  EXPECT_EQ(args,
            (std::vector<std::string>{"arg=/UPDATE", "arg=/ARGS", "arg=--kiosk", "arg=two words",
                                      "arg=/VERYSILENT", "arg=/SUPPRESSMSGBOXES", "arg=/NORESTART",
                                      "arg=/CLOSEAPPLICATIONS", "arg=/RELAUNCH=1"}));
  // Strips "arg=" from $0 to get the path the installer was written to.
  const fs::path written = lines[5].substr(4);
  EXPECT_EQ(written.parent_path().parent_path(), tmp());
  EXPECT_EQ(test::read_text(written), installer);

  // Cleanup runs before exit, and the exit code is 0.
  EXPECT_EQ(steps_, (std::vector<std::string>{"cleanup", "exit 0"}));
  // The print host is not started again after a successful handover.
  EXPECT_EQ(host_.runs(), 1);
  EXPECT_TRUE(checker_.in_progress());
  // The log order shows the download comes before the host is stopped, and the installing line
  // comes last.
  EXPECT_EQ(log_after_host_start(),
            (std::vector<std::string>{
                "terminal update 0.8.2 -> 0.9.0: downloading from " + server_.url("/installer"),
                "host: print host stopped", "terminal update 0.9.0 installing"}));

  // From now on checks do nothing.
  const std::size_t asked = server_.requests().size();
  // The claim stays held, so a second check sends no request at all.
  checker_.run_check(source(), address(), true);
  EXPECT_EQ(server_.requests().size(), asked);
}

// The installer outlives the terminal: it must not hold any descriptor of the terminal's.
TEST_F(UpdateInstall, TheInstallerGetsNoDescriptorButTheStandardThree) {
  // Opened without O_CLOEXEC, so this descriptor would survive exec unless the launcher closes it.
  const int inheritable = ::open("/dev/null", O_RDONLY);  // as a library may hold one
  ASSERT_GE(inheritable, 0);
  const fs::path folder = home_.root() / "installer-folder";
  fs::create_directories(folder);
  const fs::path before = fs::current_path();
  fs::current_path(folder);  // the installer starts in ours and writes its report there
  ::setenv("ORVANE_FAKE_HOST_PLAN", "report", 1);
  // The test's own host program is offered as the installer and writes run-1.info and run-1.pid
  // into the current folder.
  offer(test::read_text(test::fake_host_program()));

  // No print host was started here, so there is nothing to stop before the handover.
  checker_.run_check(source(), address(), true);

  ::unsetenv("ORVANE_FAKE_HOST_PLAN");
  fs::current_path(before);
  ::close(inheritable);
  // The stand-in writes its .pid file after its .info file.
  ASSERT_TRUE(test::wait_until([&] { return fs::exists(folder / "run-1.pid"); }));
  const pid_t installer = static_cast<pid_t>(std::stol(test::read_text(folder / "run-1.pid")));
  int status = 0;
  ::waitpid(installer, &status, 0);
  EXPECT_EQ(steps_, (std::vector<std::string>{"cleanup", "exit 0"}));
  // The report lists only descriptors 0, 1 and 2, so the descriptor opened above did not reach the
  // installer.
  EXPECT_NE(test::read_text(folder / "run-1.info").find("\ndescriptors=0,1,2\n"), std::string::npos)
      << test::read_text(folder / "run-1.info");
}

TEST_F(UpdateInstall, AnInstallerThatCannotStartIsAnInstallErrorAndThePrintHostComesBack) {
  // The text has no "#!" line and is not an executable, so exec fails with ENOEXEC.
  offer("this is no program\n");
  start_host();

  const UpdateOutcome outcome = checker_.check_and_install(source(), address(), true);

  EXPECT_EQ(outcome, UpdateOutcome::Failed("cannot start the installer: Exec format error"));
  EXPECT_TRUE(steps_.empty()) << "no clean-up and no exit";
  EXPECT_FALSE(checker_.in_progress());
  // A failed start brings the print host back as a second run.
  EXPECT_TRUE(host_.wait_for_run(2)) << "the print host was not started again";
  EXPECT_TRUE(test::process_gone(host_pid_));
  // The restarted host receives the same standard input as the first run.
  EXPECT_EQ(test::read_text(host_.run_file(2, "stdin")),
            test::read_text(host_.run_file(1, "stdin")));
  EXPECT_TRUE(update_folders().empty()) << "the unstartable installer is removed";
}

// An explicit stop() before the update must win over the restart that follows a failed install.
TEST_F(UpdateInstall, APrintHostStoppedOnPurposeStaysStoppedAfterAFailedInstall) {
  offer("this is no program\n");
  start_host();
  host_.print_host().stop();  // the terminal was unpaired

  const UpdateOutcome outcome = checker_.check_and_install(source(), address(), true);

  EXPECT_EQ(outcome.kind, UpdateOutcome::Kind::Failed);
  // After the failure the host is still marked as stopped, although its launch parameters remain
  // recorded.
  EXPECT_TRUE(host_.print_host().stop_requested()) << "a start was accepted";
  EXPECT_TRUE(host_.print_host().recorded_launch_parameters().has_value());
  EXPECT_FALSE(checker_.in_progress());
  EXPECT_EQ(host_.runs(), 1);
}

// Without start_host() no launch parameters are recorded, so a failure has nothing to restart.
TEST_F(UpdateInstall, AFailedInstallWithoutAnyEarlierPrintHostStartsNone) {
  offer("this is no program\n");
  const UpdateOutcome outcome = checker_.check_and_install(source(), address(), true);
  EXPECT_EQ(outcome.kind, UpdateOutcome::Kind::Failed);
  EXPECT_TRUE(host_.print_host().stop_requested());
  EXPECT_FALSE(host_.print_host().recorded_launch_parameters().has_value());
  EXPECT_FALSE(checker_.in_progress());
}

TEST_F(UpdateInstall, RefusedDownloadsAndBindingsLeaveThePrintHostAlone) {
  start_host();
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string failure_start;
  };
  const std::string installer = recording_installer();
  // Each case re-routes the server; a later route() for the same path takes effect, as the 404
  // case relies on.
  const std::vector<Case> cases = {
      {"download 404",
       [&] {
         offer(installer);
         server_.route("/installer", Reply::text(404, ""));
       },
       "the installer download answered with status 404"},
      {"facility signature check",
       [&] {
         offer(installer);
         // One appended byte changes the payload, so the signature no longer matches.
         server_.route("/installer", Reply::text(200, installer + "#"));
       },
       "the installer signature does not verify: "},
      {"binding", [&] { offer(installer, "0.9.0", "0.9.1"); },
       "manifest advertises 0.9.0 but the signature vouches for 0.9.1; refusing"},
      {"legacy signature",
       [&] {
         // Same installer and comment, but signed in the legacy mode, which the verifier refuses
         // by algorithm.
         offer(installer);
         server_.route(kManifest,
                       Reply::json(test::release_json(
                           "0.9.0", server_.url("/installer"),
                           test::base64_encode(key_.sign(
                               installer, test::signed_file_comment("0.9.0"), /*legacy=*/true)))));
       },
       "signature verification failed: Unexpected signature algorithm"},
  };
  // Every case runs against the one host started above, so the checks after the loop cover all
  // cases together.
  for (const auto& c : cases) {
    c.arrange();
    const UpdateOutcome outcome = checker_.check_and_install(source(), address(), true);
    EXPECT_EQ(outcome.kind, UpdateOutcome::Kind::Failed) << c.name;
    EXPECT_TRUE(outcome.text.starts_with(c.failure_start)) << c.name << ": " << outcome.text;
    EXPECT_FALSE(checker_.in_progress()) << c.name;
  }
  EXPECT_TRUE(host_.print_host().running());
  EXPECT_FALSE(test::process_gone(host_pid_));
  EXPECT_EQ(host_.runs(), 1);
  EXPECT_TRUE(steps_.empty());
  EXPECT_FALSE(fs::exists(record()));
  EXPECT_TRUE(update_folders().empty());
  // No "host: " lines were logged after the first start, so the print host was never stopped.
  EXPECT_TRUE(test::starting_with(log_after_host_start(), "host: ").empty());
}

}  // namespace
}  // namespace orvane
