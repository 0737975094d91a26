/*
 * Serves /endless with a Content-Length of 5,000,000,000 and a provider that writes the same 64
 * KiB chunk on every call, so the body runs on for as long as it is read.
 */
#include "endless.h"

#include <algorithm>
#include <string>

namespace fake_shop {

void add_endless_routes(httplib::Server& server) {
  server.Get("/endless", [](const httplib::Request&, httplib::Response& res) {
    static const std::string chunk = "[" + std::string(64 * 1024 - 1, '0');
    constexpr std::size_t kLength = 5'000'000'000;
    res.set_content_provider(kLength, "application/json",
                             [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                               (void)offset;
                               return sink.write(chunk.data(), std::min(length, chunk.size()));
                             });
  });
}

}  // namespace fake_shop
