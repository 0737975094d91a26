/*
 * Builds and starts the terminal application for tests from the program's embedded pages and page
 * command names. Any failure is reported to GoogleTest, and the function then returns null.
 */
#include "support/terminal_app.h"

#include <gtest/gtest.h>

#include "config/app_context.h"
#include "config/page_table.h"
#include "terminal/page_commands/dispatch.h"

namespace orvane::test {

std::unique_ptr<shell::App> start_terminal_app(shell::AppBuilder& builder,
                                               shell::RunEventCallback on_event,
                                               bool program_grants) {
  // Set on the builder before build, so that it applies to the application built below.
  builder.ephemeral_web_data(true);
  auto context = build_app_context(make_embedded_pages(), program_page_command_names());
  if (!context) {
    ADD_FAILURE() << context.error().message;
    return nullptr;
  }
  // Changed before build, because build takes the context by move.
  if (!program_grants) context->acl.app_has_manifest = false;
  auto app = builder.build(std::move(*context));
  if (!app) {
    ADD_FAILURE() << app.error().message;
    return nullptr;
  }
  auto started = std::make_unique<shell::App>(std::move(*app));
  // A start failure also yields null; the built application is then destroyed with `started`.
  if (const auto status = started->start(std::move(on_event)); !status) {
    ADD_FAILURE() << status.error().message;
    return nullptr;
  }
  return started;
}

}  // namespace orvane::test
