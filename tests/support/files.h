#pragma once
// Files in tests: a temporary folder that goes away, and whole files read and written.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace orvane::test {

// A temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The bytes of `file`, empty when it cannot be read.
std::string read_text(const std::filesystem::path& file);
// Replaces `file`'s content by `content` (the folder must exist).
void write_text(const std::filesystem::path& file, std::string_view content);
// The permission bits (07777) of `file` itself, a link not followed; 0 when it is missing.
mode_t mode_of(const std::filesystem::path& file);

}  // namespace orvane::test
