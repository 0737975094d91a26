/*
 * A linear table of page commands: binding refuses a name already present, lookups scan in bind
 * order, and the names are split by the pages allowed to call them.
 */
#include "terminal/page_commands/page_command_table.h"

#include <algorithm>
#include <string>

namespace orvane {

Status PageCommandTable::bind(const PageCommand& command) {
  if (find(command.name))
    return fail("page command " + std::string(command.name) + " is already bound");
  commands_.push_back(command);
  return {};
}

const PageCommand* PageCommandTable::find(std::string_view name) const {
  const auto it = std::find_if(commands_.begin(), commands_.end(),
                               [name](const PageCommand& command) { return command.name == name; });
  // The pointer refers into the vector, so a later bind may invalidate it.
  return it == commands_.end() ? nullptr : &*it;
}

PageCommandNames PageCommandTable::names() const {
  PageCommandNames names;
  for (const PageCommand& command : commands_) {
    (command.callers == PageCommandCallers::EmbeddedPages ? names.embedded : names.server)
        .push_back(command.name);
  }
  return names;
}

}  // namespace orvane
