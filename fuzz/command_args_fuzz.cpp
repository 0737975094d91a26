// The page command's argument reader against the JSON library: for every text the same
// value with the same types all the way down, or the same refusal.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "shell/command_args.h"

namespace {

using Json = nlohmann::json;

bool same(const Json& a, const Json& b) {
  if (a.type() != b.type()) return false;
  if (a.is_discarded()) return true;
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it)
      if (!b.contains(it.key()) || !same(*it, b.at(it.key()))) return false;
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!same(a[i], b[i])) return false;
    return true;
  }
  return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const auto text = orvane::fuzz::as_text(data, size);
  orvane::fuzz::require(same(orvane::shell::detail::parse_command_args(text),
                             Json::parse(text, nullptr, false)),
                        "the reader differs from the library", std::string(text));
  return 0;
}
