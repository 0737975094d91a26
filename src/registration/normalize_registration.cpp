/*
 * Checks the size and JSON syntax of a registration text, then leaves the remaining checks to
 * canonical_registration.
 */
#include "json/json_text.h"
#include "registration/canonical_registration.h"
#include "registration/registration.h"

namespace orvane {
namespace {

constexpr std::size_t kMaxInputBytes = 8192;

}  // namespace

Result<std::string> normalize_registration(std::string_view text) {
  // The limit is checked before parsing: 8192 bytes pass, 8193 fail.
  if (text.size() > kMaxInputBytes) return fail("registration is too large");
  const auto record = parse_json(text);
  if (record.is_discarded()) return fail("registration is not JSON");
  return canonical_registration(record);
}

}  // namespace orvane
