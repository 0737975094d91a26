/*
 * Builds an UpdaterBuilder from the application. It needs the registered updater facility and a
 * package version that parses as semver. It takes the facility's stored settings (null JSON when
 * there are none), its headers, its target and its optional comparator, and it routes cleanup and
 * exit back through the application.
 */
#include "shell/app.h"
#include "shell/updater_facility.h"
#include "update/updater.h"

namespace orvane {

Result<UpdaterBuilder> updater_builder(const shell::AppHandle& app) {
  const auto facility = app.facility<shell::UpdaterFacility>();
  if (!facility) return fail("the updater facility is not registered");
  const auto& context = app.context();
  auto running = SemVer::parse(context.package.version);
  if (!running) {
    return fail("the package version " + context.package.version +
                " is not semver: " + running.error().message);
  }
  const auto settings = context.facility_settings.find(std::string(shell::UpdaterFacility::kName));
  UpdaterBuilder builder(
      settings == context.facility_settings.end() ? nlohmann::json() : settings->second,
      std::move(*running), app.args());
  const shell::UpdaterOptions& options = facility->options();
  builder.set_headers(options.headers);
  builder.set_target(options.target);
  if (options.comparator) builder.set_version_comparator(options.comparator);
  // Both callbacks capture a copy of the handle, so they stay usable after this function returns.
  builder.set_cleanup([app] { app.cleanup(); });
  builder.set_exit([app](int code) { app.exit_now(code); });
  return builder;
}

}  // namespace orvane
