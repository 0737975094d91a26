/*
 * Checks that a downloaded installer carries a minisign signature that verifies with the
 * configured key, and that its signed file name binds it to the advertised version, which must
 * also be newer than the running one. verify_installer_binding decodes the key and the signature
 * and verifies the bytes. It then reads the signed version from the trusted comment and compares
 * the three versions, refusing with the text of the first check that fails.
 */
#include "update/installer_binding.h"

#include "base/base64.h"
#include "base/minisign.h"
#include "base/semver.h"
#include "base/text.h"

namespace orvane {
namespace {

constexpr std::string_view kFileField = "file:";

// The version named by the first "file:" field of the trusted comment, if it names one.
std::optional<SemVer> signed_version(std::string_view trusted_comment) {
  std::size_t start = 0;
  while (true) {
    // When no tab is left, npos is passed as the length, so the field runs to the end of the
    // comment.
    const std::size_t tab = trusted_comment.find('\t', start);
    const std::string_view field =
        trusted_comment.substr(start, tab == std::string_view::npos ? tab : tab - start);
    // Only the first file: field counts; if it names no valid version, the search stops rather
    // than trying later fields.
    if (field.starts_with(kFileField)) {
      const std::string_view name = trim_white_space(field.substr(kFileField.size()));
      // The length test keeps the subtraction below from wrapping; for the prefix, then "1.2.3",
      // then the suffix, the version text is "1.2.3".
      if (name.size() < kSignedFilePrefix.size() + kSignedFileSuffix.size() ||
          !name.starts_with(kSignedFilePrefix) || !name.ends_with(kSignedFileSuffix)) {
        return std::nullopt;
      }
      const std::string_view version =
          name.substr(kSignedFilePrefix.size(),
                      name.size() - kSignedFilePrefix.size() - kSignedFileSuffix.size());
      auto parsed = SemVer::parse(version);
      if (!parsed) return std::nullopt;
      return std::move(*parsed);
    }
    if (tab == std::string_view::npos) return std::nullopt;
    start = tab + 1;
  }
}

}  // namespace

// Removes every leading lower-case 'v', so "vv1.2.0" gives "1.2.0" while "V1.2.0" is unchanged.
std::string_view trim_version_prefix(std::string_view text) {
  while (text.starts_with('v')) text.remove_prefix(1);
  return text;
}

std::string unbound_payload_error(std::string_view trusted_comment) {
  return "signed file name carries no version (trusted comment " + std::string(trusted_comment) +
         "); refusing an unbound payload";
}

Result<std::string> decode_base64_text(std::string_view text, std::string_view what) {
  auto decoded = base64_decode(trim_white_space(text));
  if (!decoded) {
    return fail(std::string(what) + " is not base64: " + decoded.error().message);
  }
  if (!is_valid_utf8(*decoded)) return fail(std::string(what) + " is not utf-8");
  return std::move(*decoded);
}

Status verify_installer_binding(std::string_view installer, const UpdateRecord& update,
                                std::string_view public_key_text) {
  auto key_file = decode_base64_text(public_key_text, "public key");
  if (!key_file) return std::unexpected(key_file.error());
  auto key = decode_minisign_public_key(*key_file);
  if (!key) return fail("bad public key: " + key.error().message);

  auto signature_file = decode_base64_text(update.signature, "signature");
  if (!signature_file) return std::unexpected(signature_file.error());
  auto signature = decode_minisign_signature(*signature_file);
  if (!signature) return fail("bad signature: " + signature.error().message);

  // Legacy signatures are refused here, unlike in download(), which accepts them.
  if (auto st = minisign_verify(*key, *signature, installer, LegacySignatures::Refuse); !st) {
    return fail("signature verification failed: " + st.error().message);
  }

  const auto signed_as = signed_version(signature->trusted_comment);
  if (!signed_as) return fail(unbound_payload_error(signature->trusted_comment));

  auto advertised = SemVer::parse(trim_version_prefix(update.version));
  if (!advertised) {
    return fail("advertised version " + update.version +
                " is not semver: " + advertised.error().message);
  }
  auto running = SemVer::parse(trim_version_prefix(update.current_version));
  if (!running) {
    return fail("current version " + update.current_version +
                " is not semver: " + running.error().message);
  }
  if (*signed_as != *advertised) {
    return fail("manifest advertises " + advertised->text() + " but the signature vouches for " +
                signed_as->text() + "; refusing");
  }
  // Written as a negated less-than so an equal version is refused too: running 1.2.0 against
  // signed 1.2.0 fails.
  if (!(*running < *signed_as)) {
    return fail("signed version " + signed_as->text() + " is not newer than the running " +
                running->text() + "; refusing");
  }
  return {};
}

}  // namespace orvane
