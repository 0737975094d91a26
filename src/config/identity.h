#pragma once
// The product's identity, fixed at build time. The version comes from the build's project
// version, the one place it is written.

#include <string_view>

namespace orvane {

extern const std::string_view kProductName;  // "Orvane Terminal"
extern const std::string_view kVersionText;  // "0.8.2"
extern const std::string_view kIdentifier;   // "com.orvanepos.terminal"
extern const std::string_view kPackageName;  // "orvane-pos"
extern const std::string_view kDescription;
// Where the build takes the embedded pages from, relative to the source tree.
extern const std::string_view kFrontendDist;  // "./no-frontend"
extern const std::string_view kDevUrl;        // never opened: the windows use the pages
// The icons packaging takes, in this order, from icons/ in the source tree.
inline constexpr std::string_view kBundleIcons[] = {"icons/32x32.png", "icons/128x128.png",
                                                    "icons/128x128@2x.png", "icons/icon.icns",
                                                    "icons/icon.ico"};

}  // namespace orvane
