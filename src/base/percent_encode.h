#pragma once
// Percent-encoding and -decoding of UTF-8 text with the URL encode sets.

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane {

// Each set includes the one before it, except where noted.
enum class EncodeSet {
  c0_control,       // C0 controls and every byte above 0x7E
  fragment,         // c0_control + space " < > `
  query,            // c0_control + space " # < >
  special_query,    // query + '
  path,             // query + ? ` { }
  userinfo,         // path + / : ; = @ [ \ ] ^ |
  component,        // userinfo + $ % & + ,
  form_urlencoded,  // component + ! ' ( ) ~
};

bool in_encode_set(uint8_t byte, EncodeSet set);

// Appends `text` to `out`, each byte of the set written as "%XX" (upper-case hex). With
// `space_as_plus`, a space becomes "+" instead (application/x-www-form-urlencoded).
void percent_encode_append(std::string& out, std::string_view text, EncodeSet set,
                           bool space_as_plus = false);
std::string percent_encode(std::string_view text, EncodeSet set);

// Replaces every "%XX" with two hex digits by its byte; anything else stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace orvane
