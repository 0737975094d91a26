#pragma once
// Page commands: what the page-side `window.__ORVANE_IPC__.invoke(command, args)` delivers to
// the program, and the responder through which it is answered exactly once.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "shell/window.h"

namespace orvane::shell {

namespace detail {
struct PendingReply;
}

// Takes one reply and hands it to the page on the main thread, from whichever thread it is
// given. Move-only; a responder dropped without a reply answers the page with an error.
class Responder {
 public:
  explicit Responder(std::shared_ptr<detail::PendingReply> pending);
  ~Responder();
  Responder(Responder&&) noexcept;
  Responder& operator=(Responder&&) noexcept;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  // The promise resolves with null.
  void resolve();
  // The promise rejects with `error` as a plain string.
  void reject(std::string error);
  // resolve() on success, reject(message) on failure.
  void reply(const Status& status);

 private:
  std::shared_ptr<detail::PendingReply> pending_;
};

class Command {
 public:
  Command(std::string name, WebView webview, nlohmann::json payload, Responder responder);
  Command(Command&&) noexcept = default;
  Command& operator=(Command&&) noexcept = default;

  const std::string& name() const { return name_; }
  const WebView& webview() const { return webview_; }
  const nlohmann::json& payload() const { return payload_; }
  Responder& responder() { return responder_; }

  // Argument readers; their errors are the shell's argument errors, naming command and key.
  Result<std::string> string_arg(std::string_view key) const;
  // A string, or none when the key is missing, null, or the payload is no object.
  Result<std::optional<std::string>> optional_string_arg(std::string_view key) const;
  Result<bool> bool_arg(std::string_view key) const;

 private:
  std::string name_;
  WebView webview_;
  nlohmann::json payload_;
  Responder responder_;
};

// The program's handler: true when it takes the command (and will answer it, now or later),
// false to leave it to the shell, which answers that nothing handles it.
using CommandHandler = std::function<bool(Command command)>;

// The argument readers on a bare payload.
Result<std::string> read_string_arg(const nlohmann::json& payload, std::string_view command,
                                    std::string_view key);
Result<std::optional<std::string>> read_optional_string_arg(const nlohmann::json& payload,
                                                            std::string_view command,
                                                            std::string_view key);
Result<bool> read_bool_arg(const nlohmann::json& payload, std::string_view command,
                           std::string_view key);

}  // namespace orvane::shell
