#include "main_window_hooks_fixture.h"

namespace orvane::test {
namespace {

const auto* const display_environment = testing::AddGlobalTestEnvironment(new Display);

}  // namespace
}  // namespace orvane::test
