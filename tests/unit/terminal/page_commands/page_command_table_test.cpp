#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "terminal/page_commands/dispatch.h"
#include "terminal/page_commands/page_command_table.h"
#include "terminal/page_commands/terminal_exit.h"
#include "terminal/page_commands/terminal_registration_set.h"

namespace orvane {
namespace {

using Names = std::vector<std::string_view>;

void first(shell::Command) {}
void second(shell::Command) {}

TEST(PageCommandTableTest, ASecondBindingOfANameIsRefusedAndTheFirstStays) {
  PageCommandTable table;
  ASSERT_TRUE(table.bind({"exit", first, PageCommandCallers::ServerPages}));
  ASSERT_TRUE(table.bind({"setup", second, PageCommandCallers::EmbeddedPages}));

  const Status again = table.bind({"exit", second, PageCommandCallers::EmbeddedPages});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "page command exit is already bound");

  const PageCommand* bound = table.find("exit");
  ASSERT_NE(bound, nullptr);
  EXPECT_TRUE(bound->handler == &first);
  EXPECT_EQ(bound->callers, PageCommandCallers::ServerPages);
  const PageCommandNames names = table.names();
  EXPECT_EQ(names.embedded, (Names{"setup"}));
  EXPECT_EQ(names.server, (Names{"exit"}));
}

TEST(PageCommandTableTest, ANameMatchesByteForByte) {
  PageCommandTable table;
  ASSERT_TRUE(table.bind({"terminal_exit", first, PageCommandCallers::ServerPages}));
  const struct {
    std::string name;
    bool found;
  } rows[] = {
      {"terminal_exit", true},
      {"Terminal_exit", false},
      {"TERMINAL_EXIT", false},
      {"terminal-exit", false},
      {" terminal_exit", false},
      {"terminal_exit ", false},
      {"terminal_exi", false},
      {std::string("terminal_exit\0", 14), false},
      {"", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(table.find(row.name) != nullptr, row.found);
  }
}

// The names the page calls, each with its own handler and the pages it is granted to.
TEST(PageCommandTableTest, TheProgramsCommandsBindUnderTheNamesThePageCalls) {
  const Result<PageCommandTable> table = bind_program_page_commands();
  ASSERT_TRUE(table) << table.error().message;
  const struct {
    const char* name;
    PageCommandCallers callers;
    PageCommandHandler handler;  // null: a handler of the dispatch's own
  } rows[] = {
      {"submit_server_url", PageCommandCallers::EmbeddedPages, nullptr},
      {"terminal_registration_set", PageCommandCallers::ServerPages, terminal_registration_set},
      {"terminal_exit", PageCommandCallers::ServerPages, terminal_exit},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const PageCommand* bound = table->find(row.name);
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound->callers, row.callers);
    ASSERT_TRUE(bound->handler != nullptr);
    if (row.handler) {
      EXPECT_TRUE(bound->handler == row.handler);
    }
  }
  const PageCommandNames names = program_page_command_names();
  EXPECT_EQ(names.embedded, (Names{"submit_server_url"}));
  EXPECT_EQ(names.server, (Names{"terminal_registration_set", "terminal_exit"}));
}

}  // namespace
}  // namespace orvane
