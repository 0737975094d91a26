#pragma once
// `PageCommandTable`: each page command the program takes, bound once under its name with its
// handler and the pages that may call it. The dispatch and the grants read the names from
// the table, so a renamed command cannot leave its grant behind.

#include <string_view>
#include <vector>

#include "base/result.h"
#include "config/app_permissions.h"
#include "shell/command.h"

namespace orvane {

// Answers its command, now or later from a task.
using PageCommandHandler = void (*)(shell::Command command);

// The pages a command is granted to.
enum class PageCommandCallers {
  EmbeddedPages,  // the embedded pages of windows "main" and "setup", from the start
  ServerPages,    // the server's pages in window "main", once it is opened
};

struct PageCommand {
  std::string_view name;  // byte for byte: no case folding, no trimming
  PageCommandHandler handler;
  PageCommandCallers callers;
};

class PageCommandTable {
 public:
  // Fails with "page command <name> is already bound", leaving the table as it was.
  Status bind(const PageCommand& command);

  // The command bound under exactly `name`; null when none is.
  const PageCommand* find(std::string_view name) const;

  // The bound names by their callers, in the order they were bound.
  PageCommandNames names() const;

 private:
  std::vector<PageCommand> commands_;
};

}  // namespace orvane
