// minisign public-key and signature decoding, and verification of whatever decodes against
// a real key: no input may crash them, and a refusal carries one of their error texts.
//
// Input: a signature file's text; its first line also tried as a public-key file's base64
// line, and its whole text as a public-key file.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "base/minisign.h"
#include "fuzz_check.h"

namespace {

// The public half of a key made with `minisign -G` for these fuzz runs only (its secret half
// signed the seed and was thrown away).
constexpr const char* kPublicKey =
    "untrusted comment: minisign public key 8B9591FBF33611CC\n"
    "RWTMETbz+5GVi4WVct/Jv2AJUC2gmFRS0UwHzazrStVelBwhsSH+xwFX\n";
// What the seed signature (corpus/minisign/signature) signs.
constexpr std::string_view kSignedData = "seed data";

void require_known(const orvane::Error& error) {
  static const std::set<std::string> kErrors = {
      "Invalid encoding in minisign data",
      "This signature algorithm is not supported by this implementation",
      "The signature was created with a different key than the one provided",
      "Unexpected signature algorithm", "The signature verification failed"};
  orvane::fuzz::require(kErrors.contains(error.message), "an unknown error text", error.message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const auto text = orvane::fuzz::as_text(data, size);

  if (auto key = orvane::decode_minisign_public_key(text); !key) require_known(key.error());
  const auto first_line = text.substr(0, text.find('\n'));
  const std::string as_key_file = "untrusted comment: fuzz\n" + std::string(first_line) + "\n";
  if (auto key = orvane::decode_minisign_public_key(as_key_file); !key) require_known(key.error());

  const auto signature = orvane::decode_minisign_signature(text);
  if (!signature) {
    require_known(signature.error());
    return 0;
  }
  static const auto key = orvane::decode_minisign_public_key(kPublicKey);
  orvane::fuzz::require(key.has_value(), "the fuzz key decodes");
  for (const auto legacy : {orvane::LegacySignatures::Refuse, orvane::LegacySignatures::Accept}) {
    for (const auto signed_data : {kSignedData, text}) {
      const auto verified = orvane::minisign_verify(*key, *signature, signed_data, legacy);
      if (!verified) require_known(verified.error());
    }
  }
  return 0;
}
