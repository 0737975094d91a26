#pragma once
// The checks and the canonical form of a record, apart from the limit on input text.

#include <nlohmann/json.hpp>
#include <string>

#include "base/result.h"

namespace orvane {

// The canonical text of a parsed record, or "registration has no token".
Result<std::string> canonical_registration(const nlohmann::json& record);

}  // namespace orvane
