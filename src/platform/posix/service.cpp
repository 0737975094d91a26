// The service manager here is systemd, asked over the system bus: a service "X" is the unit
// "X.service"; it runs when its ActiveState is "active" and its SubState "running", and its
// process is the unit's MainPID.

#include "platform/service.h"

#include <gio/gio.h>

#include <memory>
#include <string>
#include <string_view>

#include "base/glib_handle.h"

namespace orvane {
namespace {

// Each bus call waits at most three seconds for systemd's reply, so a hung manager becomes a
// failed query rather than a stalled caller.
constexpr int kCallTimeoutMs = 3000;
constexpr const char* kSystemd = "org.freedesktop.systemd1";

using glib::Variant;

// Owns the private connection made by connect_system_bus; leaving scope closes it and drops the
// reference instead of leaving it open.
struct Bus {
  GDBusConnection* connection = nullptr;
  ~Bus() {
    if (connection == nullptr) return;
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
  }
};

// The GError's text, and the error freed.
std::string take_message(GError*& error, std::string_view fallback) {
  // When no GError was set, the fallback text stands in for the message.
  std::string text = error != nullptr ? error->message : std::string(fallback);
  g_clear_error(&error);
  return text;
}

// A connection of our own rather than GIO's shared one, which would end the process if the
// bus went away.
Status connect_system_bus(Bus& bus) {
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
  if (address == nullptr) {
    return fail("system bus: " + take_message(error, "no address"));
  }
  // MESSAGE_BUS_CONNECTION makes GIO register with the bus after authenticating, so this
  // connection can call systemd like any bus client.
  bus.connection = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  g_free(address);
  if (bus.connection == nullptr) return fail("system bus: " + take_message(error, "no connection"));
  g_clear_error(&error);
  return {};
}

Result<Variant> call(const Bus& bus, const char* path, const char* interface, const char* method,
                     GVariant* parameters, const char* reply_type) {
  GError* error = nullptr;
  // NO_AUTO_START keeps the bus from launching the service, and GIO checks the reply against
  // reply_type, so a reply of another shape fails here.
  GVariant* reply = g_dbus_connection_call_sync(
      bus.connection, kSystemd, path, interface, method, parameters, G_VARIANT_TYPE(reply_type),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &error);
  if (reply == nullptr) return fail(std::string(method) + ": " + take_message(error, "no reply"));
  g_clear_error(&error);
  return Variant(reply);
}

// The value of one property, when it has the expected type.
Result<Variant> property(const Bus& bus, const std::string& path, const char* interface,
                         const char* name, const GVariantType* type) {
  // Properties.Get wraps the value in a variant, hence the reply type (v) and the unboxing just
  // below.
  auto reply = call(bus, path.c_str(), "org.freedesktop.DBus.Properties", "Get",
                    g_variant_new("(ss)", interface, name), "(v)");
  if (!reply) return std::unexpected(reply.error());
  GVariant* boxed = nullptr;
  g_variant_get(reply->get(), "(v)", &boxed);
  Variant value(boxed);
  // Checked here so that the g_variant_get_string and g_variant_get_uint32 calls in query_service
  // never meet a value of the wrong type.
  if (!value || !g_variant_is_of_type(value.get(), type)) {
    return fail(std::string(name) + ": not of the expected type");
  }
  return value;
}

}  // namespace

Result<ServiceStatus> query_service(std::string_view name) {
  Bus bus;
  if (const Status connected = connect_system_bus(bus); !connected) {
    return std::unexpected(connected.error());
  }
  const std::string unit = std::string(name) + ".service";
  // GetUnit maps the unit name to its object path; a failure here is returned as the query's
  // error, not as a stopped service.
  const auto found = call(bus, "/org/freedesktop/systemd1", "org.freedesktop.systemd1.Manager",
                          "GetUnit", g_variant_new("(s)", unit.c_str()), "(o)");
  if (!found) return std::unexpected(found.error());
  const gchar* unit_path = nullptr;
  // The &o form borrows the string from the reply, so it is copied into path before the later
  // calls use it.
  g_variant_get(found->get(), "(&o)", &unit_path);
  const std::string path = unit_path;

  const auto active =
      property(bus, path, "org.freedesktop.systemd1.Unit", "ActiveState", G_VARIANT_TYPE_STRING);
  if (!active) return std::unexpected(active.error());
  const auto sub =
      property(bus, path, "org.freedesktop.systemd1.Unit", "SubState", G_VARIANT_TYPE_STRING);
  if (!sub) return std::unexpected(sub.error());
  const auto pid =
      property(bus, path, "org.freedesktop.systemd1.Service", "MainPID", G_VARIANT_TYPE_UINT32);
  if (!pid) return std::unexpected(pid.error());
  ServiceStatus status;
  // Both states must match: an active unit whose SubState is, say, exited counts as not running.
  status.running = std::string_view(g_variant_get_string(active->get(), nullptr)) == "active" &&
                   std::string_view(g_variant_get_string(sub->get(), nullptr)) == "running";
  // The pid is taken as reported, even when running is false.
  status.pid = g_variant_get_uint32(pid->get());
  return status;
}

}  // namespace orvane
