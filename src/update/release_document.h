#pragma once
// The release document a manifest endpoint serves. Internal to the updater.

#include <string>
#include <string_view>

#include "base/result.h"
#include "base/url.h"
#include "update/updater.h"

namespace orvane::detail {

struct ReleaseAsset {
  Url url;
  std::string signature;
};

struct ReleaseDocument {
  shell::ReleaseRecord release;
  // The installer of `target`: the entry of "platforms" when the document has them (an
  // error when it lacks the target's entry), else the top-level "url" and "signature".
  Result<ReleaseAsset> asset;
};

// Reads {"version", "notes"?, "pub_date"?, "platforms"? | "url" + "signature"}.
Result<ReleaseDocument> read_release_document(std::string_view body, std::string_view target);

}  // namespace orvane::detail
