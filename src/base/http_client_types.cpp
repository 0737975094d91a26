#include <libsoup/soup.h>

#include "base/http_client.h"

namespace orvane {

void prepare_http_client() {
  // The classes a request sets up first; setting up the session registers GIO's socket
  // address, the type of the deadlock seen.
  g_type_class_unref(g_type_class_ref(SOUP_TYPE_SESSION));
  g_type_class_unref(g_type_class_ref(SOUP_TYPE_MESSAGE));
  // What a connection registers on its way. A type that registers with an interface waits
  // for any class set-up in progress on another thread.
  g_type_ensure(G_TYPE_INET_ADDRESS);
  g_type_ensure(G_TYPE_INET_SOCKET_ADDRESS);
  g_type_ensure(G_TYPE_PROXY_ADDRESS);
  g_type_ensure(G_TYPE_NETWORK_ADDRESS);
  g_type_ensure(G_TYPE_NETWORK_SERVICE);
  g_type_ensure(G_TYPE_SOCKET);
  g_type_ensure(G_TYPE_SOCKET_CLIENT);
  g_type_ensure(G_TYPE_SOCKET_CONNECTION);
  g_type_ensure(G_TYPE_TCP_CONNECTION);
  g_type_ensure(G_TYPE_TASK);
}

}  // namespace orvane
