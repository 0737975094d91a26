/*
 * Copies the stored pages, in stored order, into a vector wrapped as shell::EmbeddedPages.
 */
#include "config/page_table.h"

#include "config/stored_pages.h"

namespace orvane {

shell::EmbeddedPages make_embedded_pages() {
  auto pages = stored_pages();
  return shell::EmbeddedPages(std::vector<shell::EmbeddedPage>(pages.begin(), pages.end()));
}

}  // namespace orvane
