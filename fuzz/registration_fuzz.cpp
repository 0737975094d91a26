// The pairing record normaliser: any text gives a canonical record or one of its error texts,
// and a canonical record normalises to itself.

#include <cstdint>
#include <set>
#include <string>

#include "fuzz_check.h"
#include "registration/registration.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using orvane::fuzz::require;
  const auto record = orvane::normalize_registration(orvane::fuzz::as_text(data, size));
  if (!record) {
    static const std::set<std::string> kErrors = {
        "registration is too large", "registration is not JSON", "registration has no token"};
    require(kErrors.contains(record.error().message), "an unknown error text",
            record.error().message);
    return 0;
  }
  require(record->starts_with("{\"name\":"), "the canonical text begins with its name", *record);
  if (record->size() <= 8192) {
    const auto again = orvane::normalize_registration(*record);
    require(again && *again == *record, "a canonical record is not a fixed point", *record);
  }
  return 0;
}
