// A stand-in for the shop's point-of-sale server, on the loopback interface only.
//
//   fake-shop [--port N] [--version TEXT] [--health STATUS] [--health-delay MS] [--hold-manifest]
//             [--demo | --bench]
//
// Prints "fake-shop listening on http://127.0.0.1:PORT/" once it accepts connections.
// Tests steer it and read what it saw through /control/...:
//   GET /control/set?health=503&version=2.0.0&manifest=204   change the answers
//   GET /control/requests     every request so far: [{"method","target","userAgent","cookie","at"}],
//                             "at" being the arrival on the monotonic clock in microseconds
//   GET /control/observed     every body the page posted to /observed, as JSON values
//   POST /control/manifest    the body becomes the update manifest, answered with status 200
//   POST /control/installer   the body becomes the installer, GET /downloads/installer
// and /till, the page that carries out queued actions (till.h).
// The customer display tests' pages and queue: popups.h; a frame that crashes its page:
// frames.h; the cookie page: cookies.h.
// --health-delay holds every answer to /api/health back by MS milliseconds, so that the
// start-up benchmark can tell how much of a slow health check reaches the window.
// --hold-manifest holds every manifest request back until a manifest has been posted (for at
// most kManifestHold), so that a test decides when the terminal's first update check goes on.

#include <httplib.h>
#include <signal.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <thread>

#include "cookies.h"
#include "endless.h"
#include "frames.h"
#include "pages.h"
#include "popups.h"
#include "till.h"

namespace {

using nlohmann::json;

// Longer than the terminal's update request time-out: a held check fails on its own side.
constexpr auto kManifestHold = std::chrono::seconds(30);

struct Shop {
  std::mutex lock;
  int health_status = 200;
  int health_delay_ms = 0;
  std::string version = "1.0.0";
  int manifest_status = 204;
  std::string manifest_body;
  bool hold_manifest = false;
  std::condition_variable manifest_posted;
  std::optional<std::string> installer;
  json requests = json::array();
  json observed = json::array();
};

int64_t monotonic_microseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

int to_status(const std::string& text, int fallback) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  return (end != text.c_str() && *end == '\0' && value >= 100 && value <= 599) ? int(value) : fallback;
}

void routes(httplib::Server& server, Shop& shop, std::string_view page) {
  server.set_pre_routing_handler([&shop](const httplib::Request& req, httplib::Response&) {
    if (req.path.rfind("/control/", 0) != 0) {
      std::lock_guard guard(shop.lock);
      shop.requests.push_back({{"method", req.method},
                               {"target", req.target},
                               {"userAgent", req.get_header_value("User-Agent")},
                               {"cookie", req.get_header_value("Cookie")},
                               {"at", monotonic_microseconds()}});
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  server.Get("/api/health", [&shop](const httplib::Request&, httplib::Response& res) {
    // Set once before the server starts, so read without the lock.
    if (shop.health_delay_ms > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(shop.health_delay_ms));
    }
    std::lock_guard guard(shop.lock);
    res.status = shop.health_status;
    res.set_content("{\"status\":\"ok\"}", "application/json");
  });
  server.Get("/api/version", [&shop](const httplib::Request&, httplib::Response& res) {
    std::lock_guard guard(shop.lock);
    const json body = {{"success", true}, {"data", {{"mode", "desktop"}, {"version", shop.version}}}};
    res.set_content(body.dump(), "application/json");
  });
  server.Get("/api/terminal-update/latest.json", [&shop](const httplib::Request&, httplib::Response& res) {
    std::unique_lock guard(shop.lock);
    shop.manifest_posted.wait_for(guard, kManifestHold, [&shop] { return !shop.hold_manifest; });
    res.status = shop.manifest_status;
    if (!shop.manifest_body.empty()) res.set_content(shop.manifest_body, "application/json");
  });
  server.Get("/downloads/installer", [&shop](const httplib::Request&, httplib::Response& res) {
    std::lock_guard guard(shop.lock);
    if (!shop.installer) {
      res.status = 404;
      return;
    }
    res.set_content(*shop.installer, "application/octet-stream");
  });
  server.Post("/observed", [&shop](const httplib::Request& req, httplib::Response& res) {
    const json value = json::parse(req.body, nullptr, false);
    std::lock_guard guard(shop.lock);
    shop.observed.push_back(value.is_discarded() ? json(req.body) : value);
    res.status = 204;
  });

  server.Get("/control/set", [&shop](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard guard(shop.lock);
    if (req.has_param("health")) shop.health_status = to_status(req.get_param_value("health"), 200);
    if (req.has_param("version")) shop.version = req.get_param_value("version");
    if (req.has_param("manifest")) shop.manifest_status = to_status(req.get_param_value("manifest"), 204);
    if (req.has_param("manifest_body")) shop.manifest_body = req.get_param_value("manifest_body");
    res.status = 204;
  });
  server.Post("/control/manifest", [&shop](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard guard(shop.lock);
      shop.manifest_status = 200;
      shop.manifest_body = req.body;
      shop.hold_manifest = false;
    }
    shop.manifest_posted.notify_all();
    res.status = 204;
  });
  server.Post("/control/installer", [&shop](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard guard(shop.lock);
    shop.installer = req.body;
    res.status = 204;
  });
  server.Get("/control/requests", [&shop](const httplib::Request&, httplib::Response& res) {
    std::lock_guard guard(shop.lock);
    res.set_content(shop.requests.dump(), "application/json");
  });
  server.Get("/control/observed", [&shop](const httplib::Request&, httplib::Response& res) {
    std::lock_guard guard(shop.lock);
    res.set_content(shop.observed.dump(), "application/json");
  });

  fake_shop::add_popup_routes(server);
  fake_shop::add_frame_routes(server);
  fake_shop::add_cookie_routes(server);
  fake_shop::add_endless_routes(server);

  // Every other page is the web application itself, as a shop's server would answer.
  server.Get(".*", [page](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(page), "text/html; charset=utf-8");
  });
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  Shop shop;
  int port = 0;
  std::string_view page = fake_shop::kFixturePage;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--port" && has_value) {
      port = std::atoi(argv[++i]);
    } else if (arg == "--version" && has_value) {
      shop.version = argv[++i];
    } else if (arg == "--health" && has_value) {
      shop.health_status = to_status(argv[++i], 200);
    } else if (arg == "--health-delay" && has_value) {
      shop.health_delay_ms = std::max(0, std::atoi(argv[++i]));
    } else if (arg == "--hold-manifest") {
      shop.hold_manifest = true;
    } else if (arg == "--demo") {
      page = fake_shop::kDemoPage;
    } else if (arg == "--bench") {
      page = fake_shop::kBenchPage;
    } else {
      std::fprintf(stderr,
                   "usage: fake-shop [--port N] [--version TEXT] [--health STATUS]"
                   " [--health-delay MS] [--hold-manifest] [--demo | --bench]\n");
      return 2;
    }
  }

  httplib::Server server;
  fake_shop::till_routes(server);
  routes(server, shop, page);
  if (port == 0) {
    port = server.bind_to_any_port("127.0.0.1");
    if (port < 0) {
      std::fprintf(stderr, "fake-shop: cannot listen on 127.0.0.1\n");
      return 1;
    }
  } else if (!server.bind_to_port("127.0.0.1", port)) {
    std::fprintf(stderr, "fake-shop: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  std::printf("fake-shop listening on http://127.0.0.1:%d/\n", port);
  std::fflush(stdout);
  return server.listen_after_bind() ? 0 : 1;
}
