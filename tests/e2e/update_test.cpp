// The real program through an update: its server's manifest names a newer version, the
// installer is downloaded and its signature bound to that version, and the terminal stops
// the print host, hands over to the installer and ends; or the binding refuses and the
// terminal goes on as before. The program here is the test build that trusts the key these
// tests sign with.

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "hung_till.h"
#include "pairing.h"
#include "support/signing.h"
#include "terminal_test.h"

namespace e2e {
namespace {

const std::string kManifest = "/api/terminal-update/latest.json";
const std::string kInstaller = "/downloads/installer";
const std::string kNewVersion = "0.9.0";
// The terminal's own arguments, which the installer gets back after "/ARGS".
const std::vector<std::string> kTerminalArgs = {"--kiosk", "two words"};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Whether the file holds `text` anywhere in its bytes.
bool file_holds(const fs::path& path, const std::string& text) {
  std::string bytes(fs::file_size(path), '\0');
  std::ifstream(path, std::ios::binary)
      .read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes.find(text) != std::string::npos;
}

class UpdatingTerminal : public TerminalTest {
 protected:
  UpdatingTerminal()
      : TerminalTest(E2E_UPDATE_TERMINAL_EXE), key_(E2E_UPDATE_PUBLIC_KEY, E2E_UPDATE_SECRET_KEY) {}

  // The installer is written under the temporary folder: the sandbox's, gone with it.
  fs::path tmp() const { return sandbox_.root() / "tmp"; }
  // What the installer writes: its argv, one per line; whether the print host still ran.
  fs::path argv_record() const { return sandbox_.root() / "installer.argv"; }
  fs::path host_record() const { return sandbox_.root() / "installer.host"; }

  // Starts the paired terminal against `shop` (which holds the manifest back) and waits
  // until its print host runs and its first update check waits for the manifest.
  void start_paired(FakeShop& shop) {
    write_file(sandbox_.server_txt(), shop.url());
    pair_with(sandbox_, shop);
    start(false, kTerminalArgs);
    ASSERT_TRUE(wait_until([&] { return fs::exists(host_run_file(sandbox_, 1, "stdin")); }, 60s, kLookEvery))
        << "the print host never started";
    host_ = host_pid(sandbox_, 1);
    ASSERT_GT(host_, 0);
    ASSERT_TRUE(wait_until([&] { return shop.count("GET", kManifest) >= 1; }, 60s, kLookEvery))
        << "the terminal never asked for its update manifest";
  }

  // A shell script in the installer's place. Its argv record appears whole, and last.
  std::string recording_installer() const {
    const std::string argv_file = argv_record().string();
    std::string script = "#!/bin/sh\n";
    script +=
        "if [ -e /proc/" + std::to_string(host_) + " ]; then echo running; else echo gone; fi";
    script += " > '" + host_record().string() + "'\n";
    script +=
        "for arg in \"$0\" \"$@\"; do printf '%s\\n' \"$arg\"; done > '" + argv_file + ".part'\n";
    script += "mv '" + argv_file + ".part' '" + argv_file + "'\n";
    return script;
  }

  // Lets the held update check go on: the manifest offers `installer` as the new version,
  // under a signature whose trusted comment names the installer of `signed_version`.
  void offer(FakeShop& shop, const std::string& installer, const std::string& signed_version) {
    const std::string comment =
        "timestamp:1797400000\tfile:Orvane.Terminal.Setup-" + signed_version + ".exe";
    const std::string signature = orvane::test::base64_encode(key_.sign(installer, comment));
    shop.post_installer(installer);
    // The entry of another platform leads nowhere: only this platform's may be taken.
    const nlohmann::json manifest = {
        {"version", kNewVersion},
        {"platforms",
         {{"windows-x86_64", {{"url", shop.url() + "downloads/elsewhere.exe"}, {"signature", "x"}}},
          {"linux-x86_64", {{"url", shop.installer_url()}, {"signature", signature}}}}}};
    shop.post_manifest(manifest.dump());
  }

  std::string download_line(const FakeShop& shop) const {
    return "terminal update " + kVersion + " -> " + kNewVersion + ": downloading from " +
           shop.installer_url();
  }

  orvane::test::MinisignTool key_;
  pid_t host_ = -1;
};

TEST_F(UpdatingTerminal, StopsThePrintHostHandsTheInstallerOverAndEnds) {
  FakeShop shop(0, {"--hold-manifest"});
  start_paired(shop);
  if (HasFatalFailure()) return;
  offer(shop, recording_installer(), kNewVersion);

  EXPECT_EQ(terminal_.wait_exit(60s), std::optional<int>(0));
  ASSERT_TRUE(wait_until([&] { return fs::exists(argv_record()); }, 30s, kLookEvery))
      << "the installer never ran";
  EXPECT_EQ(read_text(host_record()), "gone\n")
      << "the print host still ran when the installer started";

  const auto argv = lines_of(read_text(argv_record()));
  ASSERT_FALSE(argv.empty());
  // Its own file: private, in a folder of its own under the temporary folder.
  const fs::path file = argv[0];
  EXPECT_EQ(file.parent_path().parent_path(), tmp());
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(file.parent_path()).permissions(), fs::perms::owner_all);
  const std::vector<std::string> args(argv.begin() + 1, argv.end());
  EXPECT_EQ(args, (std::vector<std::string>{"/UPDATE", "/ARGS", "--kiosk", "two words",
                                            "/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART",
                                            "/CLOSEAPPLICATIONS", "/RELAUNCH=1"}));

  EXPECT_TRUE(sandbox_.log_has(download_line(shop)));
  EXPECT_TRUE(sandbox_.log_has("host: print host stopped"));
  // The hand-over ends the program before the check has an outcome to log.
  EXPECT_FALSE(sandbox_.log_has("terminal update " + kNewVersion + " installing"));
  EXPECT_FALSE(sandbox_.log_has("terminal update check failed"));
  EXPECT_EQ(shop.count("GET", kInstaller), 1);
  EXPECT_EQ(shop.count("GET", "/downloads/elsewhere.exe"), 0);
  EXPECT_TRUE(wait_until([&] { return program_processes().empty(); }, 30s, kLookEvery))
      << "left behind: " << program_processes().size() << " processes";
}

// The hand-over ends the program while its page hangs: the installer runs, and no process
// that the program started is left, its hung web process included.
TEST_F(UpdatingTerminal, AHungPageEndsWithTheProgramAtTheHandOver) {
  FakeShop shop(0, {"--hold-manifest"});
  write_file(sandbox_.server_txt(), shop.origin() + "/till");
  start(false, kTerminalArgs);
  ASSERT_TRUE(wait_until([&] { return shop.count("GET", kManifest) >= 1; }, 60s, kLookEvery))
      << "the terminal never asked for its update manifest";
  hang_till(shop);
  std::vector<pid_t> started;
  for (pid_t pid : program_processes())
    if (pid != terminal_.pid()) started.push_back(pid);
  ASSERT_TRUE(holds_web_process(started)) << listed(started);

  offer(shop, recording_installer(), kNewVersion);
  EXPECT_EQ(terminal_.wait_exit(60s), std::optional<int>(0));
  EXPECT_TRUE(wait_until([&] { return still_alive(started).empty(); }, 2s, kLookEvery))
      << "left behind:\n" << listed(still_alive(started));
  EXPECT_TRUE(wait_until([&] { return fs::exists(argv_record()); }, 30s, kLookEvery))
      << "the installer never ran";
}

TEST_F(UpdatingTerminal, AnInstallerSignedForAnotherVersionIsRefusedAndTheTerminalGoesOn) {
  FakeShop shop(0, {"--hold-manifest"});
  start_paired(shop);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(wait_window(kShopTitle));
  offer(shop, recording_installer(), "0.9.1");

  ASSERT_TRUE(
      wait_log("terminal update check failed: manifest advertises 0.9.0 but the "
               "signature vouches for 0.9.1; refusing"));
  EXPECT_TRUE(sandbox_.log_has(download_line(shop)));
  EXPECT_EQ(shop.count("GET", kInstaller), 1);
  EXPECT_TRUE(terminal_.running());
  EXPECT_TRUE(x_.find(kShopTitle).has_value());
  // The print host was never touched.
  EXPECT_TRUE(process_alive(host_));
  EXPECT_FALSE(sandbox_.log_has("print host stopped"));
  EXPECT_FALSE(fs::exists(host_run_file(sandbox_, 2, "pid")));
  // Nothing was written or started.
  EXPECT_TRUE(fs::is_empty(tmp()));
  EXPECT_FALSE(fs::exists(host_record()));
  EXPECT_FALSE(fs::exists(argv_record()));
}

// The secret half of the test key lies in the build folder: the program that is installed
// from there must not trust it.
TEST(UpdateTestKey, OnlyTheTestBuildOfTheProgramCarriesIt) {
  const std::string pubkey = orvane::test::base64_encode(read_text(E2E_UPDATE_PUBLIC_KEY));
  ASSERT_FALSE(pubkey.empty());
  EXPECT_FALSE(file_holds(E2E_TERMINAL_EXE, pubkey));
  EXPECT_TRUE(file_holds(E2E_UPDATE_TERMINAL_EXE, pubkey));
}

}  // namespace
}  // namespace e2e
