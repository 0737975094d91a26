#pragma once
// A unit as the stand-in service manager reads it from its folder: one file per unit, named
// like the unit ("OrvaneServer.service"), of lines "ActiveState=active", "SubState=running",
// "MainPID=1234". A key left out keeps the value of a loaded unit that never ran.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace fake_systemd {

struct UnitState {
  std::string active_state = "inactive";
  std::string sub_state = "dead";
  uint32_t main_pid = 0;
};

// Why a unit could not be read: it is not there (not loaded), or its file is wrong.
struct UnitMissing {};
struct UnitBroken {
  std::string reason;
};
using UnitRead = std::variant<UnitState, UnitMissing, UnitBroken>;

// Whether `name` can name a file of the folder and no other: no folders, no "." or "..".
bool is_plain_unit_name(const std::string& name);

UnitRead read_unit(const std::string& folder, const std::string& name);

// The unit's object path, its name escaped as systemd escapes it (every byte but an ASCII
// letter or digit becomes "_" and two lower-case hex digits).
std::string unit_object_path(const std::string& name);

}  // namespace fake_systemd
