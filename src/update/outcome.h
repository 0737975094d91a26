#pragma once
// The result of one update check.

#include <ostream>
#include <string>

namespace orvane {

struct UpdateOutcome {
  enum class Kind { Failed, NoUpdate, Deferred, Installing };

  Kind kind = Kind::NoUpdate;
  // The message of Failed; the new version text of Deferred and Installing.
  std::string text;

  static UpdateOutcome Failed(std::string message) { return {Kind::Failed, std::move(message)}; }
  static UpdateOutcome NoUpdate() { return {Kind::NoUpdate, {}}; }
  static UpdateOutcome Deferred(std::string version) {
    return {Kind::Deferred, std::move(version)};
  }
  static UpdateOutcome Installing(std::string version) {
    return {Kind::Installing, std::move(version)};
  }

  friend bool operator==(const UpdateOutcome&, const UpdateOutcome&) = default;
  friend std::ostream& operator<<(std::ostream& out, const UpdateOutcome& outcome) {
    static const char* const names[] = {"Failed", "NoUpdate", "Deferred", "Installing"};
    return out << names[static_cast<int>(outcome.kind)] << "(" << outcome.text << ")";
  }
};

}  // namespace orvane
