// The client waits on a main loop of its own: the caller's loop, its thread's default context
// and its other threads are left as they were, and its sockets never reach a child.

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/http_client.h"
#include "support/test_http_server.h"

namespace orvane {
namespace {

using test::RecordedRequest;
using test::Reply;
using test::TestHttpServer;
using namespace std::chrono_literals;

Result<HttpResponse> get(const std::string& url) { return http_get({.url = url, .timeout = 30s}); }

TEST(HttpClientLoop, LeavesTheCallersContextsAlone) {
  TestHttpServer server;
  server.route("/slow", Reply{.status = 200, .body = "ok", .delay_before_head = 50ms});

  // What the GTK main thread has pending while it makes a blocking request.
  bool ran = false;
  GSource* pending = g_idle_source_new();
  g_source_set_callback(
      pending,
      [](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &ran, nullptr);
  g_source_attach(pending, g_main_context_default());

  // A caller that drives a context of its own gets it back as its thread's default.
  GMainContext* callers = g_main_context_new();
  g_main_context_push_thread_default(callers);
  const auto answer = get(server.url("/slow"));
  EXPECT_EQ(g_main_context_get_thread_default(), callers);
  g_main_context_pop_thread_default(callers);
  g_main_context_unref(callers);

  ASSERT_TRUE(answer) << answer.error().message;
  EXPECT_EQ(answer->body, "ok");
  EXPECT_FALSE(ran) << "the request ran a source of the default main context";
  while (!ran && g_main_context_iteration(g_main_context_default(), FALSE)) {
  }
  EXPECT_TRUE(ran);
  g_source_destroy(pending);
  g_source_unref(pending);
}

TEST(HttpClientLoop, ThreadsRequestAtTheSameTime) {
  TestHttpServer server;
  server.route("/slow", Reply{.status = 200, .body = "ok", .delay_before_head = 50ms});
  server.route("/moved", Reply::redirect(302, "/slow"));
  constexpr int kThreads = 6;
  std::atomic<int> answered{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      const auto answer = get(server.url(i % 2 ? "/slow" : "/moved"));
      if (answer && answer->status == 200 && answer->body == "ok") ++answered;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(answered.load(), kThreads);
}

// The descriptors of this process's sockets connected to `port`, with their close-on-exec bit.
std::vector<bool> cloexec_of_sockets_connected_to(uint16_t port) {
  std::vector<bool> found;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return found;
  while (const dirent* entry = ::readdir(dir)) {
    const int fd = std::atoi(entry->d_name);
    if (entry->d_name[0] == '.' || fd == ::dirfd(dir)) continue;
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) continue;
    if (peer.sin_family != AF_INET || ntohs(peer.sin_port) != port) continue;
    found.push_back((::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0);
  }
  ::closedir(dir);
  return found;
}

TEST(HttpClientLoop, ItsConnectionsAreClosedOnExec) {
  TestHttpServer server;
  std::vector<bool> seen;
  // Looked at while the request is in flight: the handler runs before the answer goes out.
  server.route("/look", [&](const RecordedRequest&) {
    seen = cloexec_of_sockets_connected_to(server.port());
    return Reply::text(200, "looked");
  });
  const auto answer = get(server.url("/look"));
  ASSERT_TRUE(answer) << answer.error().message;
  ASSERT_EQ(seen.size(), 1u) << "the client's connection was not found";
  EXPECT_TRUE(seen[0]);
}

}  // namespace
}  // namespace orvane
