/*
 * Reads a unit's state from the file named after it in a folder, and builds the bus object path
 * for a unit name. read_unit tells three cases apart: a missing file, or a name that could leave
 * the folder, means not loaded; an unreadable or malformed file is broken, with a reason;
 * otherwise each key=value line overrides a default.
 */
#include "unit_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>

namespace fake_systemd {
namespace {

// Accepts only a non-empty run of decimal digits that fits uint32_t. "12x" fails the end check,
// "4294967296" fails as out of range, and "-1" fails because from_chars takes no sign for an
// unsigned type.
bool parse_pid(const std::string& text, uint32_t& pid) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pid, 10);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool is_plain_unit_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// Blank lines are skipped but still counted, so reported line numbers match the file. The first
// bad line ends the read, so a later valid line never applies. A key given twice keeps its last
// value.
UnitRead read_unit(const std::string& folder, const std::string& name) {
  if (!is_plain_unit_name(name)) return UnitMissing{};
  const std::string path = folder + "/" + name;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return UnitMissing{};
    return UnitBroken{name + ": " + std::strerror(errno)};
  }
  std::ifstream in(path);
  if (!in) return UnitBroken{name + ": cannot be opened"};
  UnitState state;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty()) continue;
    const auto eq = line.find('=');
    const std::string key = line.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
    const std::string where = name + ": line " + std::to_string(number) + ": ";
    if (eq == std::string::npos) return UnitBroken{where + "no \"=\" in \"" + line + "\""};
    if (key == "ActiveState") {
      state.active_state = value;
    } else if (key == "SubState") {
      state.sub_state = value;
    } else if (key == "MainPID") {
      if (!parse_pid(value, state.main_pid)) {
        return UnitBroken{where + "MainPID \"" + value + "\" is not a process id"};
      }
    } else {
      return UnitBroken{where + "unknown key \"" + key + "\""};
    }
  }
  if (in.bad()) return UnitBroken{name + ": cannot be read"};
  return state;
}

// Example: "a-b.service" becomes .../unit/a_2db_2eservice, since '-' is 0x2d and '.' is 0x2e. An
// empty name maps to a lone "_".
std::string unit_object_path(const std::string& name) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string path = "/org/freedesktop/systemd1/unit/";
  if (name.empty()) return path + "_";
  for (const unsigned char c : name) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      path += static_cast<char>(c);
    } else {
      path += '_';
      path += kHex[c >> 4];
      path += kHex[c & 0xf];
    }
  }
  return path;
}

}  // namespace fake_systemd
