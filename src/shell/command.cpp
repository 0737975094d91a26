/*
 * Reads typed arguments from a command's JSON payload and carries the reply back to the page. Each
 * read helper turns a missing or wrongly typed member into an error naming the command and the
 * key. A payload that is not an object counts as missing every key. Responder holds a shared
 * pending reply that it sends through, and releases it when destroyed or overwritten. Command
 * keeps the name, view, payload and responder, and forwards argument reads to the helpers.
 */
#include "shell/command.h"

#include "shell/detail/pending_reply.h"

namespace orvane::shell {

namespace {

// E.g. command "open", key "path" and "is missing" give: command open: argument "path" is missing.
std::string arg_error(std::string_view command, std::string_view key, std::string_view what) {
  return "command " + std::string(command) + ": argument \"" + std::string(key) + "\" " +
         std::string(what);
}

const nlohmann::json* member(const nlohmann::json& payload, std::string_view key) {
  if (!payload.is_object()) return nullptr;
  auto it = payload.find(key);
  return it == payload.end() ? nullptr : &*it;
}

}  // namespace

Result<std::string> read_string_arg(const nlohmann::json& payload, std::string_view command,
                                    std::string_view key) {
  const nlohmann::json* value = member(payload, key);
  if (!value) return fail(arg_error(command, key, "is missing"));
  if (!value->is_string()) return fail(arg_error(command, key, "must be a string"));
  return value->get<std::string>();
}

Result<std::optional<std::string>> read_optional_string_arg(const nlohmann::json& payload,
                                                            std::string_view command,
                                                            std::string_view key) {
  const nlohmann::json* value = member(payload, key);
  // A missing member and a null member both read as no value; only a present value that is neither
  // a string nor null fails.
  if (!value || value->is_null()) return std::optional<std::string>();
  if (!value->is_string()) return fail(arg_error(command, key, "must be a string or null"));
  return std::optional<std::string>(value->get<std::string>());
}

Result<bool> read_bool_arg(const nlohmann::json& payload, std::string_view command,
                           std::string_view key) {
  const nlohmann::json* value = member(payload, key);
  if (!value) return fail(arg_error(command, key, "is missing"));
  if (!value->is_boolean()) return fail(arg_error(command, key, "must be a boolean"));
  return value->get<bool>();
}

Responder::Responder(std::shared_ptr<detail::PendingReply> pending)
    : pending_(std::move(pending)) {}

// A moved-from Responder holds no pending reply and releases nothing. Any other is released
// whether or not it was answered.
Responder::~Responder() {
  if (pending_) pending_->release();
}

Responder::Responder(Responder&&) noexcept = default;

// The reply held before the assignment is released before it is replaced. The self-check stops a
// Responder from releasing the very reply it would keep.
Responder& Responder::operator=(Responder&& other) noexcept {
  if (this != &other) {
    if (pending_) pending_->release();
    pending_ = std::move(other.pending_);
  }
  return *this;
}

// Without a pending reply, as after a move, resolve and reject do nothing.
void Responder::resolve() {
  if (pending_) pending_->send(true, {});
}

void Responder::reject(std::string error) {
  if (pending_) pending_->send(false, error);
}

// A failed Status rejects with its message alone, e.g. "not found".
void Responder::reply(const Status& status) {
  if (status)
    resolve();
  else
    reject(status.error().message);
}

Command::Command(std::string name, WebView webview, nlohmann::json payload, Responder responder)
    : name_(std::move(name)),
      webview_(std::move(webview)),
      payload_(std::move(payload)),
      responder_(std::move(responder)) {}

Result<std::string> Command::string_arg(std::string_view key) const {
  return read_string_arg(payload_, name_, key);
}

Result<std::optional<std::string>> Command::optional_string_arg(std::string_view key) const {
  return read_optional_string_arg(payload_, name_, key);
}

Result<bool> Command::bool_arg(std::string_view key) const {
  return read_bool_arg(payload_, name_, key);
}

}  // namespace orvane::shell
