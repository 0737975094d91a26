// A stand-in for systemd's manager, for tests that drive the service query through a
// private bus instead of the machine's own.
//
//   fake-systemd UNIT_FOLDER
//
// Owns "org.freedesktop.systemd1" on the system bus that DBUS_SYSTEM_BUS_ADDRESS names and
// prints "fake-systemd ready" once it does. A unit is loaded while UNIT_FOLDER holds its file
// (unit_file.h); every property read looks at the file anew, so a test changes a unit by
// replacing its file. It answers org.freedesktop.systemd1.Manager.GetUnit, the Unit
// properties ActiveState and SubState and the Service property MainPID, as systemd does, and
// ends with its bus.

#include <gio/gio.h>

#include <cstdio>
#include <set>
#include <string>
#include <variant>

#include "unit_file.h"

namespace {

constexpr const char* kName = "org.freedesktop.systemd1";
constexpr const char* kManagerPath = "/org/freedesktop/systemd1";

constexpr const char* kManagerXml = R"(<node>
  <interface name="org.freedesktop.systemd1.Manager">
    <method name="GetUnit">
      <arg name="name" type="s" direction="in"/>
      <arg name="unit" type="o" direction="out"/>
    </method>
  </interface>
</node>)";

constexpr const char* kUnitXml = R"(<node>
  <interface name="org.freedesktop.systemd1.Unit">
    <property name="ActiveState" type="s" access="read"/>
    <property name="SubState" type="s" access="read"/>
  </interface>
  <interface name="org.freedesktop.systemd1.Service">
    <property name="MainPID" type="u" access="read"/>
  </interface>
</node>)";

struct Manager {
  std::string folder;
  GDBusNodeInfo* manager_info = nullptr;
  GDBusNodeInfo* unit_info = nullptr;
  std::set<std::string> exported;  // object paths of the units asked for so far
  GMainLoop* loop = nullptr;
  int exit_code = 0;
};

// One exported unit: the manager and the unit's name, for the property reads.
struct Unit {
  Manager* manager;
  std::string name;
};

GVariant* unit_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar* property, GError** error, gpointer data) {
  const auto* unit = static_cast<const Unit*>(data);
  const auto read = fake_systemd::read_unit(unit->manager->folder, unit->name);
  if (std::holds_alternative<fake_systemd::UnitMissing>(read)) {
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT, "Unit %s is no longer loaded.",
                unit->name.c_str());
    return nullptr;
  }
  if (const auto* broken = std::get_if<fake_systemd::UnitBroken>(&read)) {
    std::fprintf(stderr, "fake-systemd: %s\n", broken->reason.c_str());
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_FAILED, "%s", broken->reason.c_str());
    return nullptr;
  }
  const auto& state = std::get<fake_systemd::UnitState>(read);
  const std::string name = property;
  if (name == "ActiveState") return g_variant_new_string(state.active_state.c_str());
  if (name == "SubState") return g_variant_new_string(state.sub_state.c_str());
  if (name == "MainPID") return g_variant_new_uint32(state.main_pid);
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", property);
  return nullptr;
}

const GDBusInterfaceVTable kUnitVTable = {nullptr, unit_property, nullptr, {}};

// Exports the unit's object the first time it is asked for, as systemd does when it loads it.
bool export_unit(Manager& manager, GDBusConnection* connection, const std::string& name,
                 const std::string& path, GError** error) {
  if (manager.exported.contains(path)) return true;
  for (GDBusInterfaceInfo** iface = manager.unit_info->interfaces; *iface != nullptr; ++iface) {
    const guint id = g_dbus_connection_register_object(
        connection, path.c_str(), *iface, &kUnitVTable, new Unit{&manager, name},
        [](gpointer data) { delete static_cast<Unit*>(data); }, error);
    if (id == 0) return false;
  }
  manager.exported.insert(path);
  return true;
}

void manager_call(GDBusConnection* connection, const gchar*, const gchar*, const gchar*,
                  const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                  gpointer data) {
  auto& manager = *static_cast<Manager*>(data);
  if (std::string(method) != "GetUnit") {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                               method);
    return;
  }
  const gchar* raw = nullptr;
  g_variant_get(parameters, "(&s)", &raw);
  const std::string name = raw;
  if (std::holds_alternative<fake_systemd::UnitMissing>(fake_systemd::read_unit(manager.folder, name))) {
    const std::string text = "Unit " + name + " not loaded.";
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.systemd1.NoSuchUnit",
                                               text.c_str());
    return;
  }
  const std::string path = fake_systemd::unit_object_path(name);
  GError* error = nullptr;
  if (!export_unit(manager, connection, name, path, &error)) {
    g_dbus_method_invocation_take_error(invocation, error);
    return;
  }
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", path.c_str()));
}

const GDBusInterfaceVTable kManagerVTable = {manager_call, nullptr, nullptr, {}};

void on_bus(GDBusConnection* connection, const gchar*, gpointer data) {
  auto& manager = *static_cast<Manager*>(data);
  GError* error = nullptr;
  if (g_dbus_connection_register_object(connection, kManagerPath, manager.manager_info->interfaces[0],
                                        &kManagerVTable, &manager, nullptr, &error) == 0) {
    std::fprintf(stderr, "fake-systemd: cannot export the manager: %s\n", error->message);
    g_clear_error(&error);
    manager.exit_code = 1;
    g_main_loop_quit(manager.loop);
  }
}

void on_name(GDBusConnection*, const gchar*, gpointer) {
  std::printf("fake-systemd ready\n");
  std::fflush(stdout);
}

// Also called when the bus goes away: the stand-in has nothing left to do then.
void on_name_lost(GDBusConnection* connection, const gchar* name, gpointer data) {
  auto& manager = *static_cast<Manager*>(data);
  if (connection != nullptr) {
    std::fprintf(stderr, "fake-systemd: the name %s is taken or was lost\n", name);
    manager.exit_code = 1;
  }
  g_main_loop_quit(manager.loop);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fake-systemd UNIT_FOLDER\n");
    return 2;
  }
  // Never the machine's own bus, where the real manager holds the name.
  if (g_getenv("DBUS_SYSTEM_BUS_ADDRESS") == nullptr) {
    std::fprintf(stderr, "fake-systemd: DBUS_SYSTEM_BUS_ADDRESS must name a private bus\n");
    return 2;
  }
  Manager manager;
  manager.folder = argv[1];
  manager.manager_info = g_dbus_node_info_new_for_xml(kManagerXml, nullptr);
  manager.unit_info = g_dbus_node_info_new_for_xml(kUnitXml, nullptr);
  manager.loop = g_main_loop_new(nullptr, FALSE);
  const guint owner = g_bus_own_name(G_BUS_TYPE_SYSTEM, kName, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, on_bus,
                                     on_name, on_name_lost, &manager, nullptr);
  g_main_loop_run(manager.loop);
  g_bus_unown_name(owner);
  g_main_loop_unref(manager.loop);
  g_dbus_node_info_unref(manager.unit_info);
  g_dbus_node_info_unref(manager.manager_info);
  return manager.exit_code;
}
