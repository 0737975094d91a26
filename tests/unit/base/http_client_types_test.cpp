// With the client prepared, nothing a request sets up waits for another thread's class
// set-up. A thread held inside a class's set-up stands for WebKit's main thread; the types
// are those of the session and of a connection. Its own program, so that no other test has
// set them up before.

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <chrono>
#include <future>
#include <thread>

#include "base/http_client.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

std::promise<void>* entered = nullptr;
std::shared_future<void>* release = nullptr;

struct BlockerClass {
  GObjectClass parent;
};
struct Blocker {
  GObject parent;
};

GType blocker_type() {
  return g_type_register_static_simple(
      G_TYPE_OBJECT, "OrvaneTestClassSetUpInProgress", sizeof(BlockerClass),
      [](gpointer, gpointer) {
        entered->set_value();
        release->wait();
      },
      sizeof(Blocker), nullptr, GTypeFlags{});
}

// What a request sets up, as it would on the thread that makes it.
void set_up_what_a_request_needs() {
  g_type_class_unref(g_type_class_ref(SOUP_TYPE_SESSION));
  g_type_class_unref(g_type_class_ref(SOUP_TYPE_MESSAGE));
  for (const GType type :
       {G_TYPE_INET_ADDRESS, G_TYPE_INET_SOCKET_ADDRESS, G_TYPE_PROXY_ADDRESS,
        G_TYPE_NETWORK_ADDRESS, G_TYPE_NETWORK_SERVICE, G_TYPE_SOCKET, G_TYPE_SOCKET_CLIENT,
        G_TYPE_SOCKET_CONNECTION, G_TYPE_TCP_CONNECTION, G_TYPE_TASK})
    g_type_ensure(type);
}

TEST(HttpClientTypes, APreparedClientWaitsForNoOtherThreadsClassSetUp) {
  prepare_http_client();

  std::promise<void> in_set_up;
  std::promise<void> go_on;
  std::shared_future<void> go_on_future = go_on.get_future().share();
  entered = &in_set_up;
  release = &go_on_future;
  const GType type = blocker_type();
  std::thread other([type] { g_type_class_unref(g_type_class_ref(type)); });
  in_set_up.get_future().wait();

  std::packaged_task<void()> request(set_up_what_a_request_needs);
  std::future<void> done = request.get_future();
  std::thread requester(std::move(request));
  const bool finished = done.wait_for(10s) == std::future_status::ready;
  go_on.set_value();  // lets a stuck requester go on too, so that both threads end
  other.join();
  requester.join();
  EXPECT_TRUE(finished) << "the request's types waited for the other thread's class set-up";
}

}  // namespace
}  // namespace orvane
