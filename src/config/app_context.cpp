/*
 * Fills a shell::AppContext from compiled-in constants and returns the first failure as a message
 * naming the constant. The checks run in order: the development address, then the version, then
 * the access control. Pages are moved in, and the updater settings are stored under the updater
 * facility's name.
 */
#include "config/app_context.h"

#include "base/semver.h"
#include "base/url.h"
#include "config/built_in_updater_settings.h"
#include "config/identity.h"
#include "config/window_icon.h"
#include "shell/updater_facility.h"

namespace orvane {

Result<shell::AppContext> build_app_context(shell::EmbeddedPages pages,
                                            const PageCommandNames& commands) {
  shell::AppContext context;
  context.identity = {std::string(kProductName), std::string(kVersionText),
                      std::string(kIdentifier)};

  // The development address is never opened; parsing it keeps the constant honest.
  if (auto dev = Url::parse(kDevUrl); !dev) {
    return fail("the development address " + std::string(kDevUrl) +
                " does not parse: " + dev.error().message);
  }

  context.facility_settings.emplace(std::string(shell::UpdaterFacility::kName),
                                    built_in_updater_settings());
  context.pages = std::move(pages);

  // The package version is the parsed version's text, not kVersionText as written.
  auto version = SemVer::parse(kVersionText);
  if (!version) {
    return fail("the version " + std::string(kVersionText) +
                " is no semantic version: " + version.error().message);
  }
  context.package = {std::string(kProductName), version->text(), std::string(),
                     std::string(kDescription), std::string(kPackageName)};

  auto acl = build_access_control(commands);
  // The resolver's own message is kept after the prefix naming the capability.
  if (!acl) return fail("the capability \"default\" does not resolve: " + acl.error().message);
  context.acl = std::move(*acl);

  // Width and height are both kWindowIconSize; the pixels are the constant RGBA buffer.
  context.icon = {kWindowIconSize, kWindowIconSize, window_icon_rgba()};
  return context;
}

}  // namespace orvane
