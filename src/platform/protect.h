#pragma once
// User-bound protection of small secrets: only the user whose key sealed a blob can open it.

#include <string>
#include <string_view>

#include "base/result.h"

namespace orvane {

enum class ProtectDirection { Protect, Unprotect };

// Seals or opens `bytes` with the current user's protection key. Protecting creates the key
// on first use; unprotecting never does. A blob that does not open (another user's key,
// damaged data) fails with "cannot be unprotected".
Result<std::string> dpapi_transform(std::string_view bytes, ProtectDirection direction);

}  // namespace orvane
