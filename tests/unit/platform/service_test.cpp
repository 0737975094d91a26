// The systemd query over D-Bus, against a bus daemon of the test's own that stands in for the
// system bus, with the stand-in for systemd's manager and unit objects on it.

#include "platform/service.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "support/files.h"
#include "support/private_system_bus.h"

namespace orvane {
namespace {

struct FakeUnit {
  std::string active_state;
  std::string sub_state;
  uint32_t main_pid = 0;
};

// The variable that names the system bus points at the test's own bus.
class PrivateBus : public testing::Test {
 protected:
  void SetUp() override {
    bus_.emplace(dir_.path());
    address_ = bus_->address();
    ASSERT_FALSE(address_.empty()) << "the private system bus did not start";
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
  }

  void set_unit(const std::string& name, const FakeUnit& unit) {
    bus_->set_unit(name, {unit.active_state, unit.sub_state, static_cast<pid_t>(unit.main_pid)});
  }

  test::TempDir dir_;
  std::optional<test::PrivateSystemBus> bus_;
  std::string address_;
};

TEST_F(PrivateBus, ReadsTheStateAndMainProcessOfTheUnit) {
  const struct {
    FakeUnit unit;
    bool running;
  } cases[] = {
      {{"active", "running", 4242}, true},    {{"active", "exited", 4242}, false},
      {{"activating", "start", 4242}, false}, {{"deactivating", "stop-sigterm", 4242}, false},
      {{"inactive", "dead", 0}, false},       {{"failed", "failed", 0}, false},
      {{"active", "running", 0}, true},  // the pid is judged by the caller
  };
  for (const auto& c : cases) {
    set_unit("OrvaneServer.service", c.unit);
    const auto status = query_service("OrvaneServer");
    ASSERT_TRUE(status) << c.unit.active_state << "/" << c.unit.sub_state;
    EXPECT_EQ(status->running, c.running) << c.unit.active_state << "/" << c.unit.sub_state;
    EXPECT_EQ(status->pid, c.unit.main_pid);
  }
}

TEST_F(PrivateBus, AnUnknownUnitOrAMissingManagerIsNoAnswer) {
  set_unit("Other.service", {"active", "running", 7});
  const auto unknown = query_service("OrvaneServer");
  ASSERT_FALSE(unknown);
  EXPECT_TRUE(unknown.error().message.starts_with("GetUnit: ")) << unknown.error().message;
  set_unit("OrvaneServer", {"active", "running", 7});  // the unit needs its suffix
  EXPECT_FALSE(query_service("OrvaneServer"));
  bus_->stop_manager();
  // The bus without anybody answering for systemd.
  EXPECT_FALSE(query_service("OrvaneServer"));
  // No bus at all.
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (dir_.path() / "nothing").string()).c_str(), 1);
  const auto unreachable = query_service("OrvaneServer");
  ASSERT_FALSE(unreachable);
  // The bus's own reason comes along, for the log.
  EXPECT_TRUE(unreachable.error().message.starts_with("system bus: ")) << unreachable.error().message;
  EXPECT_GT(unreachable.error().message.size(), std::string("system bus: ").size());
}

}  // namespace
}  // namespace orvane
