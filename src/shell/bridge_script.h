#pragma once
// The page-side bridge: the script a document gets, filled with its key and its pages.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/url.h"

namespace orvane::shell::detail {

// The name of the message handler the bridge posts to.
inline constexpr const char* kChannelHandler = "orvane";

struct BridgeScript {
  std::string source;
  // The host patterns ("scheme://host/*") to inject it into; none: every page.
  std::optional<std::vector<std::string>> hosts;
};

// The bridge for the pages of `origins` (none: every page), carrying `key`; it posts with the
// function the back end's expression `poster` gives.
BridgeScript bridge_script(const std::optional<std::vector<Origin>>& origins,
                           std::string_view key, std::string_view poster);

}  // namespace orvane::shell::detail
