#include "support/private_system_bus.h"

#include <gtest/gtest.h>

#include "support/files.h"

namespace orvane::test {
namespace {

constexpr const char* kDaemon = "/usr/bin/dbus-daemon";

// A bus that only the test's user may join, where anyone may own any name; it activates
// nothing, so a name nobody owns stays unowned.
std::string bus_config(const std::filesystem::path& socket) {
  return R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=)" + socket.string() + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
}

// Starts `argv` with its standard output on a pipe and answers its first line.
std::string first_line_of(Child& child, const std::vector<std::string>& argv, const Environment& env,
                          const std::filesystem::path& output) {
  SpawnOptions options;
  options.argv = argv;
  options.env = env;
  options.stdout_to_pipe = true;
  options.output = output;
  child = Child::spawn(options);
  return child.read_line(std::chrono::seconds(30));
}

}  // namespace

PrivateSystemBus::PrivateSystemBus(const std::filesystem::path& folder) : units_(folder / "units") {
  std::filesystem::create_directories(units_);
  const auto config = folder / "system-bus.conf";
  write_text(config, bus_config(folder / "system-bus"));

  Environment env = current_environment();
  address_ = first_line_of(daemon_, {kDaemon, "--config-file=" + config.string(), "--nofork",
                                     "--nopidfile", "--nosyslog", "--print-address=1"},
                           env, folder / "system-bus.out");
  if (address_.empty()) {
    ADD_FAILURE() << "the private system bus did not start: " << read_text(folder / "system-bus.out");
    return;
  }
  env["DBUS_SYSTEM_BUS_ADDRESS"] = address_;
  const std::string ready = first_line_of(manager_, {ORVANE_FAKE_SYSTEMD_EXE, units_.string()}, env,
                                          folder / "fake-systemd.out");
  if (ready != "fake-systemd ready") {
    ADD_FAILURE() << "the stand-in service manager did not start: "
                  << read_text(folder / "fake-systemd.out");
    address_.clear();
  }
}

void PrivateSystemBus::set_unit(const std::string& name, const UnitState& state) {
  // Replaced in one step, so that no answer sees half a file.
  const auto temp = units_ / ("." + name + ".new");
  write_text(temp, "ActiveState=" + state.active_state + "\nSubState=" + state.sub_state +
                       "\nMainPID=" + std::to_string(state.main_pid) + "\n");
  std::filesystem::rename(temp, units_ / name);
}

}  // namespace orvane::test
