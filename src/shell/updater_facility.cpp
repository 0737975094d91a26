/*
 * Connects the updater facility to a running application. It makes an UpdaterBuilder from the
 * package version, the "updater" facility settings and the program arguments. It then applies the
 * facility's options and routes cleanup and exit to the application handle.
 */
#include "shell/updater_facility.h"

#include "shell/app.h"

namespace orvane::shell {

Result<UpdaterBuilder> UpdaterFacility::builder(const AppHandle& app) const {
  const auto& context = app.context();
  auto running = SemVer::parse(context.package.version);
  if (!running) {
    return fail("the package version " + context.package.version +
                " is not semver: " + running.error().message);
  }
  const auto settings = context.facility_settings.find(std::string(kName));
  // When there is no "updater" section, a null JSON value is handed on.
  UpdaterBuilder builder(
      settings == context.facility_settings.end() ? nlohmann::json() : settings->second,
      std::move(*running), app.args());
  builder.set_headers(options_.headers);
  builder.set_target(options_.target);
  if (options_.comparator) builder.set_version_comparator(options_.comparator);
  // The hooks capture the handle by value, so they keep working after this call returns.
  builder.set_cleanup([app] { app.cleanup(); });
  builder.set_exit([app](int code) { app.exit_now(code); });
  return builder;
}

Result<UpdaterBuilder> updater_builder(const AppHandle& app) {
  const auto facility = app.facility<UpdaterFacility>();
  if (!facility) return fail("the updater facility is not registered");
  return facility->builder(app);
}

}  // namespace orvane::shell
