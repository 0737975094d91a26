/*
 * Compresses test pages with Brotli, as text at the default quality and window, and stores each
 * under its path; table() lists the stored paths with their compressed bytes, in the order they
 * were added, as an EmbeddedPages table.
 */
#include "pages.h"

#include <brotli/encode.h>

namespace orvane::shell::test {

std::vector<unsigned char> brotli(std::string_view data) {
  std::size_t size = BrotliEncoderMaxCompressedSize(data.size()) + 64;
  std::vector<unsigned char> out(size);
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                        data.size(), reinterpret_cast<const uint8_t*>(data.data()), &size,
                        out.data());
  // BrotliEncoderCompress overwrote size with the bytes it wrote, so shrinking drops the unused
  // headroom.
  out.resize(size);
  return out;
}

void PageStore::add(std::string path, std::string_view html) {
  pages_.emplace_back(std::move(path), brotli(html));
}

EmbeddedPages PageStore::table() const {
  std::vector<EmbeddedPage> list;
  for (const auto& [path, data] : pages_) list.push_back({path, data});
  return EmbeddedPages(std::move(list));
}

}  // namespace orvane::shell::test
