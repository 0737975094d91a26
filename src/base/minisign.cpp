/*
 * Decodes the text forms of minisign public keys and signatures into fixed-size byte records, then
 * checks a signature with libsodium's Ed25519. Both decoders split the text into lines, take the
 * base64 record from the second line and slice it at fixed offsets: two algorithm bytes, an
 * eight-byte key id, then the key or signature. minisign_verify takes the two decoded records and
 * checks the key ids and the allowed algorithm. It then verifies the data signature, and last the
 * global signature that binds the trusted comment to it.
 */
#include "base/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "base/base64.h"

namespace orvane {
namespace {

constexpr std::string_view kTrustedCommentPrefix = "trusted comment: ";

std::unexpected<Error> bad_encoding() { return fail("Invalid encoding in minisign data"); }

// Lines end at "\n"; a "\r" before it belongs to the line ending, as files written on another
// system carry it. A last line without a line feed still counts.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    // find gives npos when no line feed is left, and min turns that into the end of the text, so
    // the last line is kept whole.
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    // Skips the line feed too; on a last line without one, end + 1 would pass the size, so it is
    // clamped. A text ending in "\n" yields no empty final line, but an empty line inside stays:
    // "a\n\nb" gives "a", "", "b".
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return lines;
}

// Rejects both bad base64 and a record of the wrong length, so the fixed offsets sliced out later
// always lie inside the bytes.
std::optional<std::string> decode_exact(std::string_view line, std::size_t size) {
  auto bytes = base64_decode(line);
  if (!bytes || bytes->size() != size) return std::nullopt;
  return std::move(*bytes);
}

// Only called on records already checked to be 42 or 74 bytes long, so both indexed bytes exist;
// which of "Ed" and "ED" it is decides the verification path through prehashed().
bool supported_algorithm(const std::string& record) {
  return record[0] == 'E' && (record[1] == 'd' || record[1] == 'D');
}

template <std::size_t N>
void copy_into(std::array<uint8_t, N>& out, std::string_view from) {
  // Copies exactly N bytes; each caller passes a slice of that length taken from a length-checked
  // record.
  std::memcpy(out.data(), from.data(), N);
}

}  // namespace

Result<MinisignPublicKey> decode_minisign_public_key(std::string_view text) {
  const auto lines = split_lines(text);
  if (lines.size() < 2) return bad_encoding();
  // 42 = 2 algorithm bytes + 8 key id bytes + 32 public key bytes.
  const auto record = decode_exact(lines[1], 42);
  if (!record) return bad_encoding();
  if (!supported_algorithm(*record)) {
    return fail("This signature algorithm is not supported by this implementation");
  }
  MinisignPublicKey key;
  const std::string_view r = *record;
  copy_into(key.algorithm, r.substr(0, 2));
  copy_into(key.key_id, r.substr(2, 8));
  copy_into(key.key, r.substr(10, 32));
  return key;
}

Result<MinisignSignature> decode_minisign_signature(std::string_view text) {
  const auto lines = split_lines(text);
  if (lines.size() < 4) return bad_encoding();
  // 74 = 2 algorithm bytes + 8 key id bytes + 64 signature bytes.
  const auto record = decode_exact(lines[1], 74);
  if (!record) return bad_encoding();
  if (!supported_algorithm(*record)) {
    return fail("This signature algorithm is not supported by this implementation");
  }
  if (!lines[2].starts_with(kTrustedCommentPrefix)) return bad_encoding();
  const auto global = decode_exact(lines[3], 64);
  if (!global) return bad_encoding();

  MinisignSignature sig;
  const std::string_view r = *record;
  copy_into(sig.algorithm, r.substr(0, 2));
  copy_into(sig.key_id, r.substr(2, 8));
  copy_into(sig.signature, r.substr(10, 64));
  // Keeps everything after the prefix; split_lines has already removed any "\r", so it is not part
  // of the text the global signature covers.
  sig.trusted_comment = std::string(lines[2].substr(kTrustedCommentPrefix.size()));
  copy_into(sig.global_signature, *global);
  return sig;
}

Status minisign_verify(const MinisignPublicKey& key, const MinisignSignature& signature,
                       std::string_view data, LegacySignatures legacy) {
  // A key id mismatch is reported before any cryptographic work, with its own message.
  if (key.key_id != signature.key_id) {
    return fail("The signature was created with a different key than the one provided");
  }
  if (!signature.prehashed() && legacy == LegacySignatures::Refuse) {
    return fail("Unexpected signature algorithm");
  }
  // sodium_init returns a negative value only on failure; calling it again after a successful
  // start returns 1, which passes this check.
  if (sodium_init() < 0) return fail("The signature verification failed");

  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  int verified;
  if (signature.prehashed()) {
    // The pre-hashed form signs the 64-byte unkeyed BLAKE2b digest of the data instead of the data
    // itself.
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), bytes, data.size(), nullptr, 0);
    verified = crypto_sign_verify_detached(signature.signature.data(), digest.data(), digest.size(),
                                           key.key.data());
  } else {
    verified =
        crypto_sign_verify_detached(signature.signature.data(), bytes, data.size(), key.key.data());
  }
  if (verified != 0) return fail("The signature verification failed");

  // The global signature covers the 64 signature bytes followed by the trusted comment text, so
  // changing the comment or swapping in another signature breaks it.
  std::string global_message(signature.signature.begin(), signature.signature.end());
  global_message += signature.trusted_comment;
  if (crypto_sign_verify_detached(signature.global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(global_message.data()),
                                  global_message.size(), key.key.data()) != 0) {
    return fail("The signature verification failed");
  }
  return {};
}

}  // namespace orvane
