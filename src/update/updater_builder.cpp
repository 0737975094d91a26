/*
 * Collects the updater's configuration and validates it once in build(), which copies it into an
 * immutable shared object used by the Updater and by the records it returns. A settings parse
 * failure in the constructor is remembered and reported by set_endpoints and build, so the setters
 * still work. Copying a builder deep-copies its configuration.
 */
#include "update/updater.h"

#include "update/updater_config.h"

namespace orvane {

UpdaterBuilder::UpdaterBuilder(const nlohmann::json& settings, SemVer running_version,
                               std::vector<std::string> args)
    : config_(std::make_unique<detail::UpdaterConfig>()) {
  // On failure the settings stay default, but the running version and the arguments are still
  // stored.
  auto read = UpdaterSettings::parse(settings);
  if (read) {
    config_->settings = std::move(*read);
  } else {
    settings_error_ = read.error();
  }
  config_->running_version = std::move(running_version);
  config_->args = std::move(args);
}

UpdaterBuilder::~UpdaterBuilder() = default;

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

void UpdaterBuilder::set_headers(shell::HttpHeaders headers) {
  config_->headers = std::move(headers);
}
void UpdaterBuilder::set_target(std::string target) { config_->target = std::move(target); }

Status UpdaterBuilder::set_endpoints(std::vector<Url> endpoints) {
  // Unreadable settings leave no transport flag to judge by: name the settings' fault.
  if (settings_error_) return std::unexpected(*settings_error_);
  if (auto st = check_endpoint_schemes(endpoints,
                                       config_->settings.dangerous_insecure_transport_protocol);
      !st) {
    return st;
  }
  config_->settings.endpoints = std::move(endpoints);
  return {};
}

void UpdaterBuilder::set_version_comparator(shell::VersionComparator comparator) {
  config_->comparator = std::move(comparator);
}

void UpdaterBuilder::set_timeout(std::chrono::milliseconds timeout) { config_->timeout = timeout; }
void UpdaterBuilder::set_cleanup(std::function<void()> cleanup) {
  config_->cleanup = std::move(cleanup);
}
void UpdaterBuilder::set_exit(std::function<void(int)> exit) { config_->exit = std::move(exit); }

Result<Updater> UpdaterBuilder::build() const {
  if (settings_error_) return std::unexpected(*settings_error_);
  // Because endpoints are required here, a built updater's check() never falls back to its own
  // no-endpoints error.
  if (config_->settings.endpoints.empty()) return fail("the updater has no endpoints");
  // Endpoints that came with the settings meet the same rule as those set here.
  if (auto st = check_endpoint_schemes(config_->settings.endpoints,
                                       config_->settings.dangerous_insecure_transport_protocol);
      !st) {
    return std::unexpected(st.error());
  }
  // Zero or negative is refused; without set_timeout the default of 24 hours applies.
  if (config_->timeout.count() <= 0) return fail("the updater's request time-out is not positive");
  // The configuration is copied, so later setter calls on this builder do not reach an updater
  // already built.
  return Updater(std::make_shared<const detail::UpdaterConfig>(*config_));
}

}  // namespace orvane
