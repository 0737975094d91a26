#pragma once
// Test signing keys, made fresh for each test: minisign key pairs from the real `minisign`
// tool, and raw libsodium key pairs for signatures the tool cannot make.

#include <filesystem>
#include <string>
#include <string_view>

#include "support/files.h"

namespace orvane::test {

std::string base64_encode(std::string_view bytes);

// A key pair made with `minisign -G -W` in a folder of its own.
class MinisignTool {
 public:
  MinisignTool();
  // A key pair made earlier, such as the one the test build of the program trusts; its
  // files stay where they are.
  MinisignTool(std::filesystem::path public_key, std::filesystem::path secret_key);
  std::string public_key_file() const;    // the two-line public-key file text
  std::string public_key_base64() const;  // what the "pubkey" setting holds
  // The signature file text for `data`. An empty `trusted_comment` lets the tool choose.
  std::string sign(std::string_view data, const std::string& trusted_comment = "",
                   bool legacy = false) const;

 private:
  TempDir dir_;  // the key pair, when made here, and each payload that is signed
  std::filesystem::path public_key_;
  std::filesystem::path secret_key_;
};

// An Ed25519 key pair from libsodium with a random key id, written in minisign's formats.
class SodiumSigner {
 public:
  SodiumSigner();
  std::string public_key_file() const;
  std::string public_key_base64() const;
  // Any trusted comment (the empty one too); `algorithm` "ED" pre-hashes, "Ed" does not.
  std::string sign(std::string_view data, std::string_view trusted_comment,
                   std::string_view algorithm = "ED") const;

 private:
  unsigned char key_id_[8];
  unsigned char public_key_[32];
  unsigned char secret_key_[64];
};

}  // namespace orvane::test
