// The systemd query over D-Bus, against a bus daemon of the test's own that stands in for the
// system bus, with a small stand-in for systemd's manager and unit objects on it.

#include "platform/service.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "support/read_line.h"

extern char** environ;

namespace orvane {
namespace {

namespace fs = std::filesystem;

struct FakeUnit {
  std::string active_state;
  std::string sub_state;
  uint32_t main_pid = 0;
};

constexpr const char* kManagerXml = R"(<node>
  <interface name='org.freedesktop.systemd1.Manager'>
    <method name='GetUnit'><arg type='s' direction='in'/><arg type='o' direction='out'/></method>
  </interface></node>)";
constexpr const char* kUnitXml = R"(<node>
  <interface name='org.freedesktop.systemd1.Unit'>
    <property name='ActiveState' type='s' access='read'/>
    <property name='SubState' type='s' access='read'/>
  </interface>
  <interface name='org.freedesktop.systemd1.Service'>
    <property name='MainPID' type='u' access='read'/>
  </interface></node>)";

// systemd's manager and units as far as the query looks at them, served on its own thread.
class FakeSystemd {
 public:
  explicit FakeSystemd(std::string bus_address) : address_(std::move(bus_address)) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    std::promise<bool> ready;
    auto started = ready.get_future();
    thread_ = std::thread([this, &ready] { run(ready); });
    ok_ = started.get();
  }
  ~FakeSystemd() {
    g_main_context_invoke(
        context_,
        [](gpointer loop) {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  bool ok() const { return ok_; }

  void set_unit(const std::string& name, FakeUnit unit) {
    std::lock_guard lock(mutex_);
    units_[name] = std::move(unit);
  }

 private:
  static std::string object_path(const std::string& unit) {
    std::string path = "/org/freedesktop/systemd1/unit/";
    for (const char c : unit) {
      if (std::isalnum(static_cast<unsigned char>(c))) {
        path += c;
      } else {
        char escaped[4];
        std::snprintf(escaped, sizeof escaped, "_%02x", static_cast<unsigned char>(c));
        path += escaped;
      }
    }
    return path;
  }

  static void on_manager_call(GDBusConnection* connection, const gchar*, const gchar*, const gchar*,
                              const gchar* method, GVariant* parameters,
                              GDBusMethodInvocation* invocation, gpointer self_pointer) {
    auto* self = static_cast<FakeSystemd*>(self_pointer);
    const gchar* name = nullptr;
    g_variant_get(parameters, "(&s)", &name);
    std::unique_lock lock(self->mutex_);
    if (std::string_view(method) != "GetUnit" || !self->units_.contains(name)) {
      lock.unlock();
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.systemd1.NoSuchUnit",
                                                 "Unit not loaded.");
      return;
    }
    const std::string path = object_path(name);
    if (!self->registered_.contains(name)) {
      self->registered_[name] = true;
      GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kUnitXml, nullptr);
      static const GDBusInterfaceVTable vtable = {nullptr, &on_get_property, nullptr, {}};
      for (GDBusInterfaceInfo** i = info->interfaces; *i != nullptr; ++i) {
        auto* key = new std::pair<FakeSystemd*, std::string>(self, name);
        g_dbus_connection_register_object(
            connection, path.c_str(), *i, &vtable, key,
            [](gpointer key) { delete static_cast<std::pair<FakeSystemd*, std::string>*>(key); },
            nullptr);
      }
      g_dbus_node_info_unref(info);
    }
    lock.unlock();
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", path.c_str()));
  }

  static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* property, GError**, gpointer key_pointer) {
    const auto& [self, name] = *static_cast<std::pair<FakeSystemd*, std::string>*>(key_pointer);
    std::lock_guard lock(self->mutex_);
    const FakeUnit& unit = self->units_.at(name);
    const std::string_view which = property;
    if (which == "ActiveState") return g_variant_new_string(unit.active_state.c_str());
    if (which == "SubState") return g_variant_new_string(unit.sub_state.c_str());
    return g_variant_new_uint32(unit.main_pid);
  }

  void run(std::promise<bool>& ready) {
    g_main_context_push_thread_default(context_);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    bool ok = bus != nullptr;
    if (ok) {
      GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kManagerXml, nullptr);
      static const GDBusInterfaceVTable vtable = {&on_manager_call, nullptr, nullptr, {}};
      ok = g_dbus_connection_register_object(bus, "/org/freedesktop/systemd1", info->interfaces[0],
                                             &vtable, this, nullptr, nullptr) != 0;
      g_dbus_node_info_unref(info);
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", "org.freedesktop.systemd1", 0u),
          G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
      ok = ok && reply != nullptr;
      if (reply != nullptr) g_variant_unref(reply);
    }
    ready.set_value(ok);
    if (ok) g_main_loop_run(loop_);
    if (bus != nullptr) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    g_main_context_pop_thread_default(context_);
  }

  std::string address_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
  bool ok_ = false;
  std::mutex mutex_;
  std::map<std::string, FakeUnit> units_;
  std::map<std::string, bool> registered_;
};

// A bus daemon of our own on a socket in a fresh folder; the variable that names the system
// bus points at it.
class PrivateBus : public testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/orvane-bus-XXXXXX";
    root_ = ::mkdtemp(dir);
    const fs::path config = root_ / "bus.conf";
    std::ofstream(config) << "<busconfig><type>system</type><listen>unix:path="
                          << (root_ / "socket").string()
                          << "</listen><auth>EXTERNAL</auth><policy context='default'>"
                             "<allow user='*'/><allow own='*'/><allow send_destination='*'/>"
                             "<allow receive_sender='*'/></policy></busconfig>";
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const std::string config_arg = "--config-file=" + config.string();
    char* argv[] = {const_cast<char*>("dbus-daemon"),       const_cast<char*>(config_arg.c_str()),
                    const_cast<char*>("--nofork"),          const_cast<char*>("--nopidfile"),
                    const_cast<char*>("--print-address=1"), nullptr};
    ASSERT_EQ(posix_spawnp(&daemon_, argv[0], &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    address_ = test::read_line(out[0], std::chrono::seconds(30));
    ::close(out[0]);
    ASSERT_FALSE(address_.empty()) << "dbus-daemon did not start";
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
  }
  void TearDown() override {
    if (daemon_ > 0) {
      ::kill(daemon_, SIGKILL);
      ::waitpid(daemon_, nullptr, 0);
    }
    fs::remove_all(root_);
  }

  fs::path root_;
  pid_t daemon_ = -1;
  std::string address_;
};

TEST_F(PrivateBus, ReadsTheStateAndMainProcessOfTheUnit) {
  FakeSystemd systemd(address_);
  ASSERT_TRUE(systemd.ok());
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
    systemd.set_unit("OrvaneServer.service", c.unit);
    const auto status = query_service("OrvaneServer");
    ASSERT_TRUE(status) << c.unit.active_state << "/" << c.unit.sub_state;
    EXPECT_EQ(status->running, c.running) << c.unit.active_state << "/" << c.unit.sub_state;
    EXPECT_EQ(status->pid, c.unit.main_pid);
  }
}

TEST_F(PrivateBus, AnUnknownUnitOrAMissingManagerIsNoAnswer) {
  {
    FakeSystemd systemd(address_);
    ASSERT_TRUE(systemd.ok());
    systemd.set_unit("Other.service", {"active", "running", 7});
    const auto unknown = query_service("OrvaneServer");
    ASSERT_FALSE(unknown);
    EXPECT_TRUE(unknown.error().message.starts_with("GetUnit: ")) << unknown.error().message;
    systemd.set_unit("OrvaneServer", {"active", "running", 7});  // the unit needs its suffix
    EXPECT_FALSE(query_service("OrvaneServer"));
  }
  // The bus without anybody answering for systemd.
  EXPECT_FALSE(query_service("OrvaneServer"));
  // No bus at all.
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (root_ / "nothing").string()).c_str(), 1);
  const auto unreachable = query_service("OrvaneServer");
  ASSERT_FALSE(unreachable);
  // The bus's own reason comes along, for the log.
  EXPECT_TRUE(unreachable.error().message.starts_with("system bus: ")) << unreachable.error().message;
  EXPECT_GT(unreachable.error().message.size(), std::string("system bus: ").size());
}

}  // namespace
}  // namespace orvane
