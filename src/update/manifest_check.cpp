/*
 * Asks each configured endpoint in order for the release document, sending the shared headers and
 * time-out. A transport failure or a non-2xx status records the error and moves on. The first 2xx
 * answer decides the result, and any document error from it ends the check without trying later
 * endpoints.
 */
#include "base/http_client.h"
#include "update/release_document.h"
#include "update/updater.h"
#include "update/updater_config.h"

namespace orvane {

Result<std::optional<UpdateRecord>> Updater::check() const {
  std::optional<Error> last_error;
  for (const Url& endpoint : config_->settings.endpoints) {
    HttpRequest request;
    request.url = endpoint.href();
    request.headers = config_->headers;
    request.timeout = config_->timeout;
    auto response = http_get(request);
    if (!response) {
      last_error = response.error();
      continue;
    }
    // Checked before the 2xx range so that a 204 means no update rather than an empty document.
    if (response->status == 204) return std::optional<UpdateRecord>();
    if (response->status < 200 || response->status > 299) {
      last_error = Error{"Could not fetch a valid release JSON from the remote"};
      continue;
    }

    auto document = detail::read_release_document(response->body, config_->target);
    if (!document) return std::unexpected(document.error());
    const bool newer = config_->comparator
                           ? config_->comparator(config_->running_version, document->release)
                           : document->release.version > config_->running_version;
    // The asset is checked before newness, so a document lacking the target's installer fails even
    // when it offers no newer release.
    if (!document->asset) return std::unexpected(document->asset.error());
    if (!newer) return std::optional<UpdateRecord>();

    UpdateRecord record;
    record.current_version = config_->running_version.text();
    record.version = document->release.version.text();
    record.download_url = std::move(document->asset->url);
    record.signature = std::move(document->asset->signature);
    record.release = std::move(document->release);
    record.config_ = config_;
    return std::optional<UpdateRecord>(std::move(record));
  }
  return std::unexpected(last_error.value_or(Error{"the updater has no endpoints"}));
}

}  // namespace orvane
