/*
 * ReservedPort binds a loopback socket without listening, which holds a free port that refuses
 * connections until release() closes it. FakeShop spawns the fake shop, reads the first line it
 * prints to learn its port, then steers and reads it through /control/ endpoints. Each of those
 * calls opens a new HTTP client on 127.0.0.1.
 */
#include "shop.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace e2e {

ReservedPort::ReservedPort() {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Binding with port 0 lets the kernel choose, and getsockname reads the chosen port back. On any
  // failure port_ stays 0 and the test is marked failed.
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ADD_FAILURE() << "cannot reserve a loopback port";
    return;
  }
  port_ = ntohs(address.sin_port);
}

ReservedPort::~ReservedPort() { release(); }

void ReservedPort::release() {
  // Setting fd_ to -1 lets release run again, as the destructor does, without closing anything
  // twice.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

FakeShop::FakeShop(int port, std::vector<std::string> args) {
  SpawnOptions options;
  options.argv = {E2E_FAKE_SHOP_EXE, "--port", std::to_string(port)};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.env = current_environment();
  options.stdout_to_pipe = true;
  process_ = Child::spawn(options);
  // Waits up to 30 seconds for the shop's first line on its stdout pipe.
  const std::string line = process_.read_line(std::chrono::seconds(30));
  const auto colon = line.rfind(':');
  if (colon == std::string::npos) {
    ADD_FAILURE() << "the fake shop did not start: " << line;
    return;
  }
  port_ = std::atoi(line.c_str() + colon + 1);
}

void FakeShop::set(const std::string& query) {
  httplib::Client client("127.0.0.1", port_);
  const auto res = client.Get(("/control/set?" + query).c_str());
  EXPECT_TRUE(res && res->status == 204) << "fake shop control " << query;
}

nlohmann::json FakeShop::get_json(const std::string& path) {
  httplib::Client client("127.0.0.1", port_);
  const auto res = client.Get(path.c_str());
  // A transport error, a non-200 status or an unparseable body all yield an empty array, so
  // requests(), observed() and count() read as nothing seen.
  if (!res || res->status != 200) return nlohmann::json::array();
  auto value = nlohmann::json::parse(res->body, nullptr, false);
  return value.is_discarded() ? nlohmann::json::array() : value;
}

void FakeShop::post(const std::string& path, const std::string& body, const std::string& type) {
  httplib::Client client("127.0.0.1", port_);
  const auto res = client.Post(path.c_str(), body, type.c_str());
  EXPECT_TRUE(res && res->status == 204) << "fake shop " << path << " " << body;
}

void FakeShop::queue(const nlohmann::json& action) {
  post("/control/call", action.dump(), "application/json");
}

void FakeShop::post_manifest(const std::string& body) {
  post("/control/manifest", body, "application/json");
}

void FakeShop::post_installer(const std::string& bytes) {
  post("/control/installer", bytes, "application/octet-stream");
}

nlohmann::json FakeShop::requests() { return get_json("/control/requests"); }
nlohmann::json FakeShop::observed() { return get_json("/control/observed"); }

int FakeShop::count(const std::string& method, const std::string& prefix) {
  int n = 0;
  for (const auto& r : requests()) {
    // Matches the target by prefix, so "/till" also counts "/till?move=1". Missing fields default
    // to an empty string.
    if (r.value("method", "") == method && r.value("target", "").rfind(prefix, 0) == 0) ++n;
  }
  return n;
}

}  // namespace e2e
