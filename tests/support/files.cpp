/*
 * Makes a unique temporary folder with mkdtemp, aborting the test process when none can be made,
 * and removes it with everything in it on destruction. The free functions read and write whole
 * files as raw bytes and report permission bits without following links.
 */
#include "support/files.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace orvane::test {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "orvane-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) {
    std::fprintf(stderr, "test folder: mkdtemp failed\n");
    std::abort();
  }
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void write_text(const std::filesystem::path& file, std::string_view content) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

mode_t mode_of(const std::filesystem::path& file) {
  struct stat st {};
  // Masking with 07777 keeps the permission, setuid, setgid and sticky bits, e.g. 0100644 gives
  // 0644.
  return ::lstat(file.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

}  // namespace orvane::test
