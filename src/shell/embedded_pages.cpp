/*
 * Serves the pages compiled into the program. A lookup matches a stored path exactly and
 * decompresses that page's Brotli stream into a new buffer. A request path is decoded and tried in
 * several forms before falling back to the root index page.
 */
#include "shell/embedded_pages.h"

#include <brotli/decode.h>

#include <cstdint>

#include "base/percent_encode.h"
#include "base/utf8_repair.h"

namespace orvane::shell {

std::optional<std::vector<unsigned char>> brotli_decompress(std::span<const unsigned char> data) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  // The buffer starts at the input size, at least 64 bytes, and doubles whenever the decoder needs
  // more room. `written` is recomputed from `avail_out` on each pass, because a resize may move
  // the buffer.
  std::vector<unsigned char> out(std::max<std::size_t>(data.size(), 64));
  std::size_t written = 0;
  const uint8_t* next_in = data.data();
  std::size_t avail_in = data.size();
  BrotliDecoderResult result;
  for (;;) {
    uint8_t* next_out = out.data() + written;
    std::size_t avail_out = out.size() - written;
    result =
        BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    written = out.size() - avail_out;
    if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) break;
    out.resize(out.size() * 2);
  }
  BrotliDecoderDestroyInstance(state);
  // Bytes after the end of the stream mean the data is not one stream.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) return std::nullopt;
  out.resize(written);
  return out;
}

std::optional<std::vector<unsigned char>> EmbeddedPages::find_page(std::string_view key) const {
  for (const auto& page : pages_)
    if (page.path == key) return brotli_decompress(page.brotli);
  return std::nullopt;
}

std::vector<std::string> EmbeddedPages::page_policy_hashes(std::string_view key) const {
  // The hashes for all pages come first, then those for this page.
  std::vector<std::string> hashes = hashes_all_;
  if (auto it = hashes_by_page_.find(std::string(key)); it != hashes_by_page_.end())
    hashes.insert(hashes.end(), it->second.begin(), it->second.end());
  return hashes;
}

namespace {

// Strips every leading slash and adds one back, so "//a.html" and "a.html" both become "/a.html".
std::string as_key(std::string_view text) {
  while (!text.empty() && text.front() == '/') text.remove_prefix(1);
  return "/" + std::string(text);
}

}  // namespace

std::optional<std::vector<unsigned char>> serve_embedded_page(const EmbeddedPages& pages,
                                                              std::string_view encoded_path) {
  // Example: "/docs/" becomes "docs", which tries "/docs", "/docs.html", "/docs/index.html" and
  // then "/index.html". An empty path or "/" goes straight to "index.html".
  if (!encoded_path.empty() && encoded_path.back() == '/') encoded_path.remove_suffix(1);
  std::string path = utf8_repaired(percent_decode(encoded_path));
  if (path.empty())
    path = "index.html";
  else
    path.erase(0, 1);
  for (const std::string& attempt :
       {path, path + ".html", path + "/index.html", std::string("index.html")}) {
    if (auto page = pages.find_page(as_key(attempt))) return page;
  }
  return std::nullopt;
}

}  // namespace orvane::shell
