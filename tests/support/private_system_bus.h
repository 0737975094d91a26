#pragma once
// A system bus of one test's own, with the stand-in for systemd's manager on it
// (tests/fake_systemd), so that the program or the test asks about a service through the
// real D-Bus route. Both reach it through DBUS_SYSTEM_BUS_ADDRESS; both processes end with
// the test.

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "support/child.h"

namespace orvane::test {

// What the manager reports for a unit: its ActiveState, SubState and MainPID.
struct UnitState {
  std::string active_state;
  std::string sub_state;
  pid_t main_pid = 0;
};

class PrivateSystemBus {
 public:
  // The bus's socket, configuration and unit files go into `folder`.
  explicit PrivateSystemBus(const std::filesystem::path& folder);

  // The value of DBUS_SYSTEM_BUS_ADDRESS that leads to this bus; empty when it did not start.
  const std::string& address() const { return address_; }

  // Loads the unit `name` ("OrvaneServer.service") or changes it; the manager's next answer
  // reports the new state.
  void set_unit(const std::string& name, const UnitState& state);
  void set_service(const UnitState& state) { set_unit("OrvaneServer.service", state); }
  // Ends the manager and leaves the bus without anybody answering for systemd.
  void stop_manager() { manager_.kill(); }

 private:
  std::filesystem::path units_;
  std::string address_;
  Child daemon_;
  Child manager_;
};

}  // namespace orvane::test
