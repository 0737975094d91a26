#include "common/current_server_url.h"

namespace orvane {
namespace {

// Never destroyed: worker threads may still read it while the process ends.
CurrentServerUrl& record() {
  static auto* const instance = new CurrentServerUrl;
  return *instance;
}

}  // namespace

std::optional<Url> current_server_url() {
  auto& r = record();
  const std::lock_guard lock(r.mutex);
  return r.url;
}

void set_current_server_url(const Url& url) {
  auto& r = record();
  const std::lock_guard lock(r.mutex);
  r.url = url;
}

}  // namespace orvane
