#pragma once
// The keys of the page-side bridge: fresh for every document, compared in constant time.

#include <cstddef>
#include <string>

namespace orvane::shell::detail {

// The length of a key's text (hex digits).
constexpr std::size_t kChannelKeyLength = 32;

std::string new_channel_key();

// Whether two keys are the same, in a time that depends on their length only; an empty key
// matches nothing.
bool same_key(const std::string& a, const std::string& b);

}  // namespace orvane::shell::detail
