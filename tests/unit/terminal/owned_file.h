#pragma once
// Files with a chosen owner, for the tests of the machine-wide address file.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace orvane::test {

// Writes `bytes` to `path` and hands the file to `owner` (root by default).
inline void write_owned(const std::filesystem::path& path, const std::string& bytes, uid_t owner = 0) {
  std::ofstream(path, std::ios::binary) << bytes;
  EXPECT_EQ(::chown(path.c_str(), owner, 0), 0) << path;
}

}  // namespace orvane::test
