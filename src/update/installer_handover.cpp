#include <cstdlib>

#include "platform/installer_handover.h"
#include "update/updater.h"
#include "update/updater_config.h"

namespace orvane {
namespace {

// The installers this platform runs take no user-interface switches from the updater.
std::vector<std::string> install_mode_switches(InstallMode) { return {}; }

std::vector<std::string> installer_arguments(const detail::UpdaterConfig& config) {
  std::vector<std::string> args = install_mode_switches(config.settings.install_mode);
  args.push_back("/UPDATE");
  args.push_back("/ARGS");
  for (std::size_t i = 1; i < config.args.size(); ++i) args.push_back(config.args[i]);
  for (const auto& arg : config.settings.installer_args) args.push_back(arg);
  return args;
}

}  // namespace

Status UpdateRecord::install(std::string_view installer) const {
  if (!config_) return fail("the update record belongs to no updater");
  auto file = write_installer_file(installer);
  if (!file) return std::unexpected(file.error());
  if (auto started = start_detached(*file, installer_arguments(*config_)); !started) {
    remove_installer_file(*file);
    return started;
  }
  // From here on the installer runs: the program makes way for it.
  if (config_->cleanup) config_->cleanup();
  if (config_->exit) {
    config_->exit(0);
  } else {
    std::_Exit(0);
  }
  return {};
}

}  // namespace orvane
