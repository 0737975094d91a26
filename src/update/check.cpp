/*
 * Runs one update check. It derives the manifest address from the server, requires a non-blank
 * public key in the updater settings, and builds an updater whose one endpoint is that manifest,
 * with this file's version comparator and a twenty-second timeout. It then asks that updater for
 * an update. A failure, no update or a deferred update ends the check; otherwise the download and
 * install go on with the key and the print host. The overload taking the handle first gathers an
 * UpdateSource from the application.
 */
#include "update/check.h"

#include "base/text.h"
#include "host/print_host.h"
#include "shell/app.h"
#include "shell/updater_facility.h"

namespace orvane {
namespace {

// The "pubkey" string of the "updater" settings as stored, when it holds more than white space.
std::optional<std::string> configured_public_key(
    const std::map<std::string, nlohmann::json>& facility_settings) {
  const auto updater = facility_settings.find(std::string(shell::UpdaterFacility::kName));
  if (updater == facility_settings.end() || !updater->second.is_object()) return std::nullopt;
  const auto pubkey = updater->second.find("pubkey");
  if (pubkey == updater->second.end() || !pubkey->is_string()) return std::nullopt;
  const auto& text = pubkey->get_ref<const std::string&>();
  // A key made only of white space counts as absent, but a usable key is returned as stored,
  // untrimmed.
  if (trim_white_space(text).empty()) return std::nullopt;
  return text;
}

}  // namespace

UpdateSource update_source(const shell::AppHandle& app) {
  return UpdateSource{app.context().facility_settings, [app] { return updater_builder(app); },
                      print_host(app)};
}

bool is_newer_release(const SemVer& running_version, const shell::ReleaseRecord& release) {
  return release.version > running_version;
}

UpdateOutcome UpdateChecker::check_and_install(const UpdateSource& source, const Url& server,
                                               bool install_allowed) {
  // The path is absolute and is resolved against the server as a base, so it replaces any path the
  // server address has.
  auto manifest = Url::parse(kManifestPath, &server);
  if (!manifest) return UpdateOutcome::Failed("cannot derive manifest url");

  const auto public_key = configured_public_key(source.facility_settings);
  if (!public_key) return UpdateOutcome::Failed("no updater public key baked into this build");

  if (!source.updater_builder)
    return UpdateOutcome::Failed("the updater facility is not registered");
  auto builder = source.updater_builder();
  if (!builder) return UpdateOutcome::Failed(builder.error().message);
  if (auto st = builder->set_endpoints({std::move(*manifest)}); !st) {
    return UpdateOutcome::Failed(st.error().message);
  }
  // Set after the builder is made, so it overrides any comparator the facility supplied.
  builder->set_version_comparator(is_newer_release);
  builder->set_timeout(kUpdateRequestTimeout);
  auto updater = builder->build();
  if (!updater) return UpdateOutcome::Failed(updater.error().message);

  auto update = updater->check();
  if (!update) return UpdateOutcome::Failed(update.error().message);
  if (!*update) return UpdateOutcome::NoUpdate();

  // Decided before anything is logged, claimed or downloaded.
  if (!install_allowed) return UpdateOutcome::Deferred((*update)->version);
  return download_and_install(**update, *public_key, source.print_host.get());
}

UpdateOutcome UpdateChecker::check_and_install(const shell::AppHandle& app, const Url& server,
                                               bool install_allowed) {
  return check_and_install(update_source(app), server, install_allowed);
}

}  // namespace orvane
