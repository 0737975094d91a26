// Strict base64: a text decodes only when it is the one canonical encoding of its bytes, and
// a refusal carries one of the four error texts.

#include <sodium.h>

#include <cstdint>
#include <string>

#include "base/base64.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using orvane::fuzz::require;
  const auto text = orvane::fuzz::as_text(data, size);
  const auto decoded = orvane::base64_decode(text);
  if (!decoded) {
    const std::string& why = decoded.error().message;
    require(why.starts_with("Invalid symbol ") || why.starts_with("Invalid last symbol ") ||
                why.starts_with("Invalid input length: ") || why == "Invalid padding",
            "an unknown error text", why);
    return 0;
  }
  std::string encoded(sodium_base64_encoded_len(decoded->size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(encoded.data(), encoded.size(),
                    reinterpret_cast<const unsigned char*>(decoded->data()), decoded->size(),
                    sodium_base64_VARIANT_ORIGINAL);
  encoded.resize(encoded.size() - 1);  // the terminating NUL
  require(encoded == text, "a decoded text is not the canonical encoding of its bytes", encoded);
  return 0;
}
