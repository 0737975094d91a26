#pragma once
// User-bound protection of small secrets: only the user whose key sealed a blob can open it.

#include <string>
#include <string_view>

#include "base/result.h"

namespace orvane {

enum class ProtectDirection { Protect, Unprotect };

// Seals or opens `bytes` with the current user's protection key. Protecting creates the key
// on first use; unprotecting never does. A blob that does not open (another user's key,
// damaged data, no key at all) fails with "cannot be unprotected". The key is used only when
// it is a regular file of ours that nobody else may read or write; otherwise both directions
// fail with a text that names the key file and why ("<path>: owned by uid N, not by us",
// "<path>: readable by others (mode 0644)"), unprotecting after "cannot be unprotected: ",
// and the key file is left as it is.
Result<std::string> dpapi_transform(std::string_view bytes, ProtectDirection direction);

}  // namespace orvane
