#pragma once
// The checks that bind a downloaded installer to the version the manifest advertises.

#include <string>
#include <string_view>

#include "base/result.h"
#include "update/updater.h"

namespace orvane {

// The signed file name is kSignedFilePrefix, a semantic version, then kSignedFileSuffix.
inline constexpr std::string_view kSignedFilePrefix = "Orvane.Terminal.Setup-";
inline constexpr std::string_view kSignedFileSuffix = ".exe";

// Verifies the installer's pre-hashed minisign signature with the configured key, that the
// first "file:" field of its trusted comment names the installer of one exact version, that
// this version is the advertised one and that it is newer than the running one. The refusal
// is the text of the first check that fails.
Status verify_installer_binding(std::string_view installer, const UpdateRecord& update,
                                std::string_view public_key_text);

// Trims white space, decodes strict base64 and requires UTF-8; `what` names the input in the
// message.
Result<std::string> decode_base64_text(std::string_view text, std::string_view what);

std::string unbound_payload_error(std::string_view trusted_comment);

// The text after every leading lower-case "v".
std::string_view trim_version_prefix(std::string_view text);

}  // namespace orvane
