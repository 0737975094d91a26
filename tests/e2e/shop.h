#pragma once
// The fake shop server of one test, and how the test steers and reads it.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "child.h"

namespace e2e {

// A loopback port held bound but not listening: connections to it are refused until it is
// handed to a server.
class ReservedPort {
 public:
  ReservedPort();
  ~ReservedPort();
  int port() const { return port_; }
  void release();

 private:
  int fd_ = -1;
  int port_ = 0;
};

class FakeShop {
 public:
  // Starts the fake shop on `port` (0: a free one) and waits until it listens.
  explicit FakeShop(int port = 0, std::vector<std::string> args = {});

  int port() const { return port_; }
  // The process that listens on the port.
  pid_t pid() const { return process_.pid(); }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Changes its answers: "health=503", "version=2.0.0", "manifest=204".
  void set(const std::string& query);
  nlohmann::json requests();
  nlohmann::json observed();
  // Queues an action for the till page (/till) to carry out.
  void queue(const nlohmann::json& action);
  // What the update manifest answers from now on (status 200); held requests go on.
  void post_manifest(const std::string& body);
  // The bytes of GET /downloads/installer.
  void post_installer(const std::string& bytes);
  std::string installer_url() const { return url() + "downloads/installer"; }
  // How many requests so far had exactly this method and a target starting with `prefix`.
  int count(const std::string& method, const std::string& prefix);

  void stop() { process_.kill(); }

 private:
  nlohmann::json get_json(const std::string& path);
  void post(const std::string& path, const std::string& body, const std::string& type);
  Child process_;
  int port_ = 0;
};

}  // namespace e2e
