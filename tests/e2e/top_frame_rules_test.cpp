// The rule list that keeps the main window on the server's origin, from the real program:
// where the cache folder cannot hold it, and where the file under the server's name is not
// the server's list.

#include <signal.h>
#include <sys/stat.h>

#include <random>
#include <set>
#include <sstream>
#include <vector>

#include "terminal_test.h"

namespace e2e {
namespace {

const std::string kListLine = "top-frame rule list ";

class TopFrameRules : public TerminalTest {
 protected:
  static std::string till(const FakeShop& shop) { return shop.origin() + "/till"; }
  fs::path cache_folder() const { return sandbox_.root() / "cache" / "com.orvanepos.terminal"; }
  fs::path rules_folder() const { return cache_folder() / "top-frame-rules"; }

  // The folders of a run's own that the log names, one per run.
  std::vector<fs::path> own_folders() const {
    const std::string marker = "; compiled for this run in ";
    std::vector<fs::path> found;
    std::istringstream log(sandbox_.debug_log());
    for (std::string line; std::getline(log, line);)
      if (const auto at = line.find(marker); at != std::string::npos)
        found.emplace_back(line.substr(at + marker.size()));
    return found;
  }

  std::set<fs::path> compiled_lists() const {
    std::set<fs::path> found;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(rules_folder(), ignored))
      found.insert(entry.path());
    return found;
  }

  // Starts the program on the till page of `shop` and waits until the page has loaded.
  void start_on_till(FakeShop& shop) {
    write_file(sandbox_.server_txt(), till(shop));
    const std::size_t seen = shop.observed().size();
    start();
    ASSERT_TRUE(wait_until([&] { return shop.observed().size() > seen; }, 60s, kLookEvery))
        << "the till page of " << shop.origin() << " never reported";
  }

  void stop_terminal() {
    ASSERT_EQ(::kill(terminal_.pid(), SIGTERM), 0);
    ASSERT_EQ(terminal_.wait_exit(60s), std::optional<int>(0));
  }

  // Runs the program on `shop` until its rule list is in the cache folder; answers the file.
  fs::path compile_list_of(FakeShop& shop) {
    const auto before = compiled_lists();
    start_on_till(shop);
    fs::path made;
    EXPECT_TRUE(wait_until(
        [&] {
          for (const auto& path : compiled_lists())
            if (!before.contains(path)) made = path;
          return !made.empty();
        },
        60s, kLookEvery))
        << "no list of " << shop.origin() << " in " << rules_folder();
    stop_terminal();
    return made;
  }

  // Has the till page of `shop` move the main window to `other`, once a location.href, once
  // a form that posts, until `moves` have been refused.
  void move_away(FakeShop& shop, const FakeShop& other, int moves) {
    const std::string refused = "main window navigation refused: " + other.origin();
    const int before = sandbox_.log_lines(refused);
    for (int move = 0; move < moves; ++move) {
      const std::string target = till(other) + "?move=" + std::to_string(move);
      shop.queue(move % 2 ? nlohmann::json{{"submit", target}}
                          : nlohmann::json{{"navigate", target}});
      ASSERT_TRUE(wait_until([&] { return sandbox_.log_lines(refused) == before + move + 1; }, 60s,
                             kLookEvery))
          << "move " << move << " was not refused";
    }
  }
};

// With a file where the cache folder should be, the list is compiled into a folder of the
// run's own (the line says why and where), stops every move before anything is sent, and
// the folder goes with the program.
TEST_F(TopFrameRules, ACacheFolderThatCannotHoldTheListStillStopsEveryMoveAwayBeforeItIsSent) {
  FakeShop shop, other;
  write_file(cache_folder(), "a file where the folder should be");
  start_on_till(shop);
  ASSERT_TRUE(wait_log("] " + kListLine + "cannot be kept in " + rules_folder().string() +
                       ": Not a directory; compiled for this run in "))
      << "the list's fallback was never logged";
  ASSERT_EQ(own_folders().size(), 1u);
  const fs::path own = own_folders()[0];
  EXPECT_EQ(own.parent_path(), sandbox_.root() / "tmp");
  struct stat st {};
  ASSERT_EQ(::lstat(own.c_str(), &st), 0) << own;
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  move_away(shop, other, 10);
  EXPECT_TRUE(other.requests().empty()) << other.requests().dump();
  EXPECT_EQ(sandbox_.log_lines(kListLine), 1) << sandbox_.debug_log();
  EXPECT_TRUE(terminal_.running());

  stop_terminal();
  EXPECT_FALSE(fs::exists(own)) << "the run's own lists outlived it";
}

// Ctrl+Shift+S starts the program again: the run before takes its own lists with it, and the
// new run compiles its own.
TEST_F(TopFrameRules, ARestartLeavesNoListOfTheRunBeforeAndCompilesItsOwn) {
  if (auto why = root_unavailable()) GTEST_SKIP() << *why;
  FakeShop shop;
  write_file(cache_folder(), "a file where the folder should be");
  // The machine-wide file (root's) brings the program back to the same shop after the reset.
  write_file(sandbox_.machine_file(), till(shop));
  write_file(sandbox_.server_txt(), till(shop));
  start(true);
  ASSERT_TRUE(wait_until([&] { return own_folders().size() == 1; }, 60s, kLookEvery));
  const fs::path first = own_folders()[0];
  ASSERT_TRUE(fs::is_directory(first));

  ASSERT_TRUE(wait_until(
      [&] {
        x_.press("ctrl+shift+s");
        return wait_log("registration cleared (Ctrl+Shift+S)", 5s);
      },
      60s, kLookEvery));
  ASSERT_TRUE(wait_until([&] { return own_folders().size() == 2; }, 60s, kLookEvery));
  const fs::path second = own_folders()[1];
  EXPECT_NE(second, first);
  EXPECT_FALSE(fs::exists(first)) << "the run before left its lists behind";
  EXPECT_TRUE(fs::is_directory(second));
  EXPECT_EQ(sandbox_.log_lines(kListLine), 2) << sandbox_.debug_log();
}

// Another origin's list under the server's name stops the server's own page: it is dropped
// and compiled anew from the server's origin, once, and the page loads. Moves away are still
// stopped before they are sent.
TEST_F(TopFrameRules, AnotherOriginsListUnderTheServersNameIsCompiledAnewAndThePageLoads) {
  FakeShop shop, other;
  const fs::path own = compile_list_of(shop);
  const fs::path others = compile_list_of(other);
  ASSERT_FALSE(own.empty());
  ASSERT_FALSE(others.empty());
  const std::string wrong = read_text(others);
  fs::copy_file(others, own, fs::copy_options::overwrite_existing);
  const int pages_before = shop.count("GET", "/till");
  const int others_before = static_cast<int>(other.requests().size());

  start_on_till(shop);
  EXPECT_EQ(shop.count("GET", "/till"), pages_before + 1);
  ASSERT_TRUE(wait_log("] " + kListLine + "for " + shop.origin() +
                       " stopped a page of that origin; compiling it anew\n"));
  EXPECT_TRUE(wait_until([&] { return read_text(own) != wrong; }, 60s, kLookEvery))
      << "the wrong list is still under the server's name";

  move_away(shop, other, 4);
  EXPECT_EQ(static_cast<int>(other.requests().size()), others_before) << other.requests().dump();
  EXPECT_EQ(sandbox_.log_lines(kListLine), 1) << sandbox_.debug_log();
  EXPECT_TRUE(terminal_.running());
}

// A file under the server's name that is no list at all is compiled over, as the first run
// compiles it, without a line.
TEST_F(TopFrameRules, AFileOfRandomBytesUnderTheServersNameIsCompiledOver) {
  FakeShop shop;
  const fs::path own = compile_list_of(shop);
  ASSERT_FALSE(own.empty());
  std::mt19937 random(7);
  std::string bytes(4096, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  write_file(own, bytes);

  start_on_till(shop);
  EXPECT_TRUE(wait_until([&] { return read_text(own) != bytes; }, 60s, kLookEvery));
  stop_terminal();
  EXPECT_EQ(compiled_lists(), std::set<fs::path>{own});
  EXPECT_EQ(sandbox_.log_lines(kListLine), 0) << sandbox_.debug_log();
}

}  // namespace
}  // namespace e2e
