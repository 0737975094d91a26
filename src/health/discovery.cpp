#include "health/discovery.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/http_url_text.h"
#include "common/debug_log.h"
#include "health/version_answer.h"
#include "platform/listeners.h"

namespace orvane {
namespace {

// The body of a 2xx version answer.
std::optional<std::string> version_body(const Url& address, std::chrono::milliseconds timeout) {
  auto answer = fetch_version_answer(address, timeout);
  if (!answer || answer->status < 200 || answer->status > 299) return std::nullopt;
  return std::move(answer->body);
}

// Every listener on the address's port, both families, must be held by the service's process.
// The log line that follows a refusal has no room for the look-ups' reasons.
bool served_only_by_service(const Url& address, const ServiceQuery& query) {
  const auto port =
      address.port_number() ? address.port_number() : Url::default_port(address.scheme());
  if (!port) return false;

  std::vector<TcpListener> listeners;
  for (const auto family : {AddressFamily::ipv4, AddressFamily::ipv6}) {
    const auto table = listening_tcp_pids(family, *port);
    if (!table) return false;
    listeners.insert(listeners.end(), table->begin(), table->end());
  }

  const auto service = query(kServerServiceName);
  if (!service || !service->running || service->pid == 0 || listeners.empty()) return false;
  // A desktop user cannot see which process of the service's user holds a socket; such a
  // socket counts as the service's when that user owns it. Our own processes are never
  // hidden from us, so an unseen socket of our own user belongs to somebody else.
  const auto service_user = process_user(service->pid);
  const bool hidden_may_be_service = service_user && *service_user != own_user();
  return std::all_of(listeners.begin(), listeners.end(), [&](const TcpListener& listener) {
    if (listener.owner_pid) return static_cast<uint32_t>(*listener.owner_pid) == service->pid;
    return hidden_may_be_service && listener.owner_user == *service_user;
  });
}

}  // namespace

bool discover_local_server(const Url& address, std::chrono::milliseconds timeout,
                           const ServiceQuery& service) {
  if (!check_health(address, timeout)) return false;
  const auto body = version_body(address, timeout);
  if (!body) return false;

  // A password in the address stays out of the log.
  const std::string shown = url_text_without_credentials(address);
  if (!is_desktop_version_answer(*body)) {
    debug_log("discovery: " + shown + " answered but is not a Orvane desktop server");
    return false;
  }
  if (!served_only_by_service(address, service)) {
    debug_log("discovery: " + shown + " is not served (only) by the " + kServerServiceName +
              " service; not adopting it");
    return false;
  }
  return true;
}

}  // namespace orvane
