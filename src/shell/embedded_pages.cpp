#include "shell/embedded_pages.h"

#include <brotli/decode.h>

#include <cstdint>

namespace orvane::shell {

std::optional<std::vector<unsigned char>> brotli_decompress(std::span<const unsigned char> data) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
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
  std::vector<std::string> hashes = hashes_all_;
  if (auto it = hashes_by_page_.find(std::string(key)); it != hashes_by_page_.end())
    hashes.insert(hashes.end(), it->second.begin(), it->second.end());
  return hashes;
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// Replaces every maximal ill-formed UTF-8 subsequence with U+FFFD.
std::string utf8_lossy(const std::string& in) {
  static const char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  std::size_t i = 0;
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(in[k]); };
  while (i < in.size()) {
    unsigned char c = byte(i);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    std::size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      out += kReplacement;
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    std::size_t got = 0;
    while (got < need && j < in.size()) {
      unsigned char d = byte(j);
      if (d < lo || d > hi) break;
      lo = 0x80;
      hi = 0xBF;
      ++j;
      ++got;
    }
    if (got == need)
      out.append(in, i, j - i);
    else
      out += kReplacement;
    i = j;
  }
  return out;
}

std::string as_key(std::string_view text) {
  while (!text.empty() && text.front() == '/') text.remove_prefix(1);
  return "/" + std::string(text);
}

}  // namespace

std::optional<std::vector<unsigned char>> serve_embedded_page(const EmbeddedPages& pages,
                                                              std::string_view encoded_path) {
  if (!encoded_path.empty() && encoded_path.back() == '/') encoded_path.remove_suffix(1);
  std::string path = utf8_lossy(percent_decode(encoded_path));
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
