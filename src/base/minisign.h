#pragma once
// minisign public keys and signatures: decoding and Ed25519 verification (pre-hashed with
// BLAKE2b-512, or the legacy form over the raw bytes).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orvane {

struct MinisignPublicKey {
  std::array<uint8_t, 2> algorithm{};  // "Ed" (or "ED")
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 32> key{};
};

struct MinisignSignature {
  std::array<uint8_t, 2> algorithm{};  // "ED" pre-hashed, "Ed" legacy
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<uint8_t, 64> global_signature{};

  bool prehashed() const { return algorithm[1] == 'D'; }
};

// Decodes the text of a public-key file: an untrusted-comment line, then the base64 of the
// 42-byte key record. Errors: "Invalid encoding in minisign data",
// "This signature algorithm is not supported by this implementation".
Result<MinisignPublicKey> decode_minisign_public_key(std::string_view text);

// Decodes the text of a signature file: an untrusted comment, the base64 of the 74-byte
// signature record, "trusted comment: " and the comment, the base64 of the global signature.
// Errors as for the public key.
Result<MinisignSignature> decode_minisign_signature(std::string_view text);

enum class LegacySignatures { Refuse, Accept };

// Checks, in this order, the key id, the algorithm (legacy only when accepted), the signature
// over the data and the global signature over the signature bytes and the trusted comment.
// Errors: "The signature was created with a different key than the one provided",
// "Unexpected signature algorithm", "The signature verification failed".
Status minisign_verify(const MinisignPublicKey& key, const MinisignSignature& signature,
                       std::string_view data, LegacySignatures legacy);

}  // namespace orvane
