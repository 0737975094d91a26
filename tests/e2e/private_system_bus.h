#pragma once
// A system bus of one test's own, with the stand-in for systemd's manager on it, so that the
// program asks about its service through the real D-Bus route. The program reaches it
// through DBUS_SYSTEM_BUS_ADDRESS; both processes end with the test.

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "child.h"

namespace e2e {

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

 private:
  std::filesystem::path units_;
  std::string address_;
  Child daemon_;
  Child manager_;
};

}  // namespace e2e
