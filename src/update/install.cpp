/*
 * Downloads an update, binds it to its signed version and hands it to the installer while holding
 * the checker's claim, turning each failure into a Failed outcome. A refused claim yields Deferred
 * with nothing downloaded. After a successful claim, every failure path calls release() before
 * returning, while success returns Installing without calling release().
 */
#include "base/http_url_text.h"
#include "common/debug_log.h"
#include "host/print_host.h"
#include "update/check.h"
#include "update/installer_binding.h"

namespace orvane {

UpdateOutcome UpdateChecker::download_and_install(const UpdateRecord& update,
                                                  std::string_view public_key_text,
                                                  PrintHost* print_host) {
  debug_log("terminal update " + update.current_version + " -> " + update.version +
            ": downloading from " + url_text_without_credentials(update.download_url));
  const std::string version = update.version;

  if (!claim()) return UpdateOutcome::Deferred(version);

  auto installer = update.download();
  if (!installer) {
    release();
    return UpdateOutcome::Failed(installer.error().message);
  }
  if (auto bound = verify_installer_binding(*installer, update, public_key_text); !bound) {
    release();
    return UpdateOutcome::Failed(bound.error().message);
  }

  // A print host stopped on purpose (the terminal unpaired, say) before or during the
  // install stays stopped whatever becomes of the install.
  const PrintHostPause pause = print_host ? print_host->pause() : PrintHostPause{};
  auto installed = update.install(*installer);
  // install() comes back with success only when the program's end was replaced for a test.
  if (installed) return UpdateOutcome::Installing(version);

  if (print_host) print_host->resume(pause);
  release();
  return UpdateOutcome::Failed(installed.error().message);
}

}  // namespace orvane
