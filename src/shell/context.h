#pragma once
// The application context: everything the program hands to the shell when it builds it.

#include <cstdint>
#include <map>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/acl.h"
#include "shell/embedded_pages.h"

namespace orvane::shell {

struct AppIdentity {
  std::string name;        // product name
  std::string version;     // version text, a semantic version
  std::string identifier;  // reverse-domain identifier; names the web data folders
};

struct PackageInfo {
  std::string name;
  std::string version;  // semantic version text
  std::string authors;
  std::string description;
  std::string package_name;
};

// The icon every window shows unless it sets its own: 8-bit RGBA rows, no padding.
struct WindowIcon {
  int width = 0;
  int height = 0;
  std::span<const unsigned char> rgba;  // width * height * 4 bytes
};

struct AppContext {
  AppIdentity identity;
  PackageInfo package;
  // Settings of the shell's facilities by facility name ("updater" -> its JSON object).
  std::map<std::string, nlohmann::json> facility_settings;
  // Permission manifests, static grants and the mark of the program's own manifest.
  AccessControl acl;
  // The embedded pages served under orvane://localhost/.
  EmbeddedPages pages;
  WindowIcon icon;  // none when width or height is 0
};

}  // namespace orvane::shell
