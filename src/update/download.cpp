/*
 * Downloads an update's installer and accepts it only when its minisign signature verifies with
 * the configured public key. The download refuses non-https addresses unless the insecure setting
 * is on. It sends the updater's headers, adding an octet-stream Accept header when none is given,
 * and waits up to the configured timeout with no limit on body size. Any status outside 200 to 299
 * counts as failure, and the body is returned only after verification.
 */
#include <cstdint>

#include "base/base64.h"
#include "base/http_client.h"
#include "base/http_url_text.h"
#include "base/minisign.h"
#include "base/text.h"
#include "update/updater.h"
#include "update/updater_config.h"

namespace orvane {
namespace {

// Header names compare without regard to ASCII case.
bool has_accept(const shell::HttpHeaders& headers) {
  constexpr std::string_view kAccept = "accept";
  for (const auto& [name, value] : headers) {
    bool same = name.size() == kAccept.size();
    // Lower-cases only ASCII letters of the name and compares one character at a time, so "ACCEPT"
    // and "Accept" match, while "Accepts" already fails on its length.
    for (std::size_t i = 0; same && i < name.size(); ++i) {
      const char c =
          name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
      same = c == kAccept[i];
    }
    if (same) return true;
  }
  return false;
}

Status verify_signature(const std::string& installer, std::string_view signature_text,
                        std::string_view pubkey_text) {
  // The key and the signature are each the base64 text of a minisign file, trimmed of surrounding
  // white space before decoding.
  auto pubkey_file = base64_decode(trim_white_space(pubkey_text));
  if (!pubkey_file)
    return fail("the updater public key is not base64: " + pubkey_file.error().message);
  auto key = decode_minisign_public_key(*pubkey_file);
  if (!key) return fail("the updater public key is invalid: " + key.error().message);

  auto signature_file = base64_decode(trim_white_space(signature_text));
  if (!signature_file) {
    return fail("the installer signature is not base64: " + signature_file.error().message);
  }
  auto signature = decode_minisign_signature(*signature_file);
  if (!signature) return fail("the installer signature is invalid: " + signature.error().message);

  // Legacy-format signatures are accepted as well as the current format.
  if (auto st = minisign_verify(*key, *signature, installer, LegacySignatures::Accept); !st) {
    return fail("the installer signature does not verify: " + st.error().message);
  }
  return {};
}

}  // namespace

Result<std::string> UpdateRecord::download() const {
  if (!config_) return fail("the update record belongs to no updater");
  if (!config_->settings.dangerous_insecure_transport_protocol &&
      download_url.scheme() != "https") {
    return fail("download address " + url_text_without_credentials(download_url) +
                " is refused: only https is allowed unless "
                "dangerous-insecure-transport-protocol is set");
  }

  HttpRequest request;
  request.url = download_url.href();
  request.headers = config_->headers;
  if (!has_accept(request.headers))
    request.headers.emplace_back("Accept", "application/octet-stream");
  request.timeout = config_->timeout;
  request.max_body = SIZE_MAX;  // an installer may be of any size
  auto response = http_get(request);
  if (!response) return std::unexpected(response.error());
  if (response->status < 200 || response->status > 299) {
    return fail("the installer download answered with status " + std::to_string(response->status));
  }
  if (auto st = verify_signature(response->body, signature, config_->settings.pubkey); !st) {
    return std::unexpected(st.error());
  }
  return std::move(response->body);
}

}  // namespace orvane
