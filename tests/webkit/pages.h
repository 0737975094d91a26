#pragma once
// Embedded pages for tests, compressed as the build compresses the program's own.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/embedded_pages.h"

namespace orvane::shell::test {

std::vector<unsigned char> brotli(std::string_view data);

// Keeps the compressed pages alive for the tables made from it.
class PageStore {
 public:
  void add(std::string path, std::string_view html);
  EmbeddedPages table() const;

 private:
  std::vector<std::pair<std::string, std::vector<unsigned char>>> pages_;
};

}  // namespace orvane::shell::test
