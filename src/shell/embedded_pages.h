#pragma once
// The table of pages compiled into the program, stored Brotli-compressed.

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::shell {

struct EmbeddedPage {
  std::string_view path;                  // "/setup.html": begins with "/", matched exactly
  std::span<const unsigned char> brotli;  // one Brotli stream of the page's exact bytes
};

class EmbeddedPages {
 public:
  EmbeddedPages() = default;
  explicit EmbeddedPages(std::vector<EmbeddedPage> pages,
                         std::vector<std::string> policy_hashes_all = {},
                         std::map<std::string, std::vector<std::string>> policy_hashes_by_page = {})
      : pages_(std::move(pages)),
        hashes_all_(std::move(policy_hashes_all)),
        hashes_by_page_(std::move(policy_hashes_by_page)) {}

  // Called once on the main thread when the event loop is ready. Nothing to do: the table is
  // complete when the program is built.
  void prepare() const {}

  // The decompressed bytes of the page stored under `key` in a buffer of the caller's own;
  // none when no page has that path or its stream does not decompress.
  std::optional<std::vector<unsigned char>> find_page(std::string_view key) const;

  // The entries in table order, still compressed.
  const std::vector<EmbeddedPage>& list_pages() const { return pages_; }

  // The hashes for all pages followed by those listed for `key`.
  std::vector<std::string> page_policy_hashes(std::string_view key) const;

 private:
  std::vector<EmbeddedPage> pages_;
  std::vector<std::string> hashes_all_;
  std::map<std::string, std::vector<std::string>> hashes_by_page_;
};

// What the embedded-page protocol serves for a request path as the web view hands it over
// (still percent-encoded): the page itself, with ".html" added, as a folder's "index.html",
// else the root "index.html". None when all of these are missing.
std::optional<std::vector<unsigned char>> serve_embedded_page(const EmbeddedPages& pages,
                                                              std::string_view encoded_path);

// Decompresses one whole Brotli stream; none when the stream is damaged or incomplete.
std::optional<std::vector<unsigned char>> brotli_decompress(std::span<const unsigned char> data);

}  // namespace orvane::shell
