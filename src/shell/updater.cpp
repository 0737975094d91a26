/*
 * Builds and runs update checks. The builder's constructor reads the updater settings and keeps
 * any read error for later instead of failing. Setters then fill a private config, and build
 * validates it and freezes a copy into a shared const config held by the Updater and by each
 * UpdateRecord it returns. check asks the endpoints in order and stops at the first one that gives
 * a usable answer.
 */
#include "shell/updater.h"

#include "base/http_client.h"
#include "shell/updater_config.h"
#include "shell/updater_release.h"

namespace orvane::shell {

UpdaterBuilder::UpdaterBuilder(const nlohmann::json& settings, SemVer running_version,
                               std::vector<std::string> args)
    : config_(std::make_unique<detail::UpdaterConfig>()) {
  auto read = read_updater_settings(settings);
  if (read) {
    config_->settings = std::move(*read);
  } else {
    // The builder stays usable after a settings error; set_endpoints and build both report this
    // error.
    settings_error_ = read.error();
  }
  config_->running_version = std::move(running_version);
  config_->args = std::move(args);
}

UpdaterBuilder::~UpdaterBuilder() = default;

// The copy gets its own config, so setters on one builder never reach the other.
UpdaterBuilder::UpdaterBuilder(const UpdaterBuilder& other)
    : config_(std::make_unique<detail::UpdaterConfig>(*other.config_)),
      settings_error_(other.settings_error_) {}

UpdaterBuilder& UpdaterBuilder::operator=(const UpdaterBuilder& other) {
  if (this != &other) {
    config_ = std::make_unique<detail::UpdaterConfig>(*other.config_);
    settings_error_ = other.settings_error_;
  }
  return *this;
}

void UpdaterBuilder::set_headers(HttpHeaders headers) { config_->headers = std::move(headers); }
void UpdaterBuilder::set_target(std::string target) { config_->target = std::move(target); }

Status UpdaterBuilder::set_endpoints(std::vector<Url> endpoints) {
  // Unreadable settings leave no transport flag to judge by: name the settings' fault.
  if (settings_error_) return std::unexpected(*settings_error_);
  // Endpoints are judged by the insecure-transport flag read from the settings.
  if (auto st = check_endpoint_schemes(endpoints,
                                       config_->settings.dangerous_insecure_transport_protocol);
      !st) {
    return st;
  }
  config_->settings.endpoints = std::move(endpoints);
  return {};
}

void UpdaterBuilder::set_version_comparator(VersionComparator comparator) {
  config_->comparator = std::move(comparator);
}

void UpdaterBuilder::set_timeout(std::chrono::milliseconds timeout) { config_->timeout = timeout; }
void UpdaterBuilder::set_cleanup(std::function<void()> cleanup) {
  config_->cleanup = std::move(cleanup);
}
void UpdaterBuilder::set_exit(std::function<void(int)> exit) { config_->exit = std::move(exit); }

Result<Updater> UpdaterBuilder::build() const {
  if (settings_error_) return std::unexpected(*settings_error_);
  if (config_->settings.endpoints.empty()) return fail("the updater has no endpoints");
  // Endpoints that came with the settings meet the same rule as those set here.
  if (auto st = check_endpoint_schemes(config_->settings.endpoints,
                                       config_->settings.dangerous_insecure_transport_protocol);
      !st) {
    return std::unexpected(st.error());
  }
  if (config_->timeout.count() <= 0) return fail("the updater's request time-out is not positive");
  // Copying the config into a const shared pointer means later setter calls on this builder leave
  // the built Updater unchanged.
  return Updater(std::make_shared<const detail::UpdaterConfig>(*config_));
}

Result<std::optional<UpdateRecord>> Updater::check() const {
  std::optional<Error> last_error;
  // A transport failure or a non-2xx status moves on to the next endpoint; only the latest error
  // is kept.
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
    // 204 means no update and ends the check without asking the remaining endpoints.
    if (response->status == 204) return std::optional<UpdateRecord>();
    if (response->status < 200 || response->status > 299) {
      last_error = Error{"Could not fetch a valid release JSON from the remote"};
      continue;
    }

    auto document = detail::read_release_document(response->body, config_->target);
    // A malformed document ends the check at once instead of falling back to the next endpoint.
    if (!document) return std::unexpected(document.error());
    const bool newer = config_->comparator
                           ? config_->comparator(config_->running_version, document->release)
                           : document->release.version > config_->running_version;
    // This check comes before the not-newer return, so a document without this target's asset
    // fails even when it offers no update.
    if (!document->asset) return std::unexpected(document->asset.error());
    if (!newer) return std::optional<UpdateRecord>();

    UpdateRecord record;
    record.current_version = config_->running_version.text();
    record.version = document->release.version.text();
    record.download_url = std::move(document->asset->url);
    record.signature = std::move(document->asset->signature);
    record.release = std::move(document->release);
    // The record keeps the same frozen config, so later steps use the settings this check used.
    record.config_ = config_;
    return std::optional<UpdateRecord>(std::move(record));
  }
  // The fallback text is used only when the endpoint list was empty.
  return std::unexpected(last_error.value_or(Error{"the updater has no endpoints"}));
}

}  // namespace orvane::shell
