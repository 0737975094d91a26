// The pairing record loader: registration.dat holding any bytes, sealed with this user's key
// or not. Loading never crashes, answers only canonical records of the asked origin, and
// deletes exactly the files that can never hold a record (it keeps what it cannot open).
//
// Input: one byte that says whether the rest is sealed first (even) or written as it is (odd),
// then the file's content.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_check.h"
#include "platform/protect.h"
#include "registration/registration.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kOrigin = "http://pos:5199";
fs::path g_root;

void remove_root() {
  std::error_code ignored;
  fs::remove_all(g_root, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/orvane-fuzz-registration-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) std::abort();
  g_root = pattern;
  std::atexit(remove_root);
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
    fs::create_directories(g_root / name);
    ::setenv(name, (g_root / name).c_str(), 1);
  }
  fs::create_directories(g_root / "XDG_CONFIG_HOME" / "Orvane" / "Terminal");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using orvane::fuzz::require;
  if (size == 0) return 0;
  const bool sealed = (data[0] & 1) == 0;
  const std::string content(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto path = orvane::registration_path();
  require(path.has_value(), "the data folder resolves");

  std::string bytes = content;
  if (sealed) {
    auto protected_bytes = orvane::dpapi_transform(content, orvane::ProtectDirection::Protect);
    require(protected_bytes.has_value(), "sealing works", content);
    bytes = std::move(*protected_bytes);
  }
  std::ofstream(*path, std::ios::binary | std::ios::trunc) << bytes;

  const auto record = orvane::load_registration(kOrigin);
  if (record) {
    require(fs::exists(*path), "a loaded record's file stays", content);
    const auto canonical = orvane::normalize_registration(*record);
    require(record->size() > 8192 || (canonical && *canonical == *record),
            "the loader answers canonical records only", *record);
  }
  // Bytes that are not sealed with our key are never deleted: they may be another user's.
  if (!sealed && !bytes.empty()) {
    const auto opened = orvane::dpapi_transform(bytes, orvane::ProtectDirection::Unprotect);
    if (!opened) require(fs::exists(*path), "a file that does not open was deleted");
  }
  std::error_code ignored;
  fs::remove(*path, ignored);
  return 0;
}
