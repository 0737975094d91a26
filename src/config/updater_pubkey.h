#pragma once
// The update signing key this build trusts: the base64 text of a minisign public-key file,
// the build's ORVANE_UPDATER_PUBKEY setting. It is defined in a file of its own, so that the
// tests can link the same program around a key they made (tests/e2e).

#include <string_view>

namespace orvane {

std::string_view updater_pubkey();

}  // namespace orvane
