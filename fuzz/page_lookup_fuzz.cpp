// The embedded-page path look-up on the program's own page table: any request path is
// answered without a crash, and what is served is always one of the stored pages.

#include <cstdint>
#include <set>
#include <vector>

#include "config/page_table.h"
#include "fuzz_check.h"
#include "shell/embedded_pages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const auto pages = orvane::make_embedded_pages();
  static const auto stored = [] {
    std::set<std::vector<unsigned char>> all;
    for (const auto& page : pages.list_pages()) all.insert(*pages.find_page(page.path));
    return all;
  }();
  const auto served = orvane::shell::serve_embedded_page(pages, orvane::fuzz::as_text(data, size));
  orvane::fuzz::require(!served || stored.contains(*served), "served bytes that are no page");
  return 0;
}
