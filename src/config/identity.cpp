/*
 * Defines the product's identity constants. The version text is the ORVANE_VERSION macro, and the
 * build stops with an error when it is not defined.
 */
#include "config/identity.h"

#ifndef ORVANE_VERSION
#error "the build passes the project version as ORVANE_VERSION"
#endif

namespace orvane {

const std::string_view kProductName = "Orvane Terminal";
const std::string_view kVersionText = ORVANE_VERSION;
const std::string_view kIdentifier = "com.orvanepos.terminal";
const std::string_view kPackageName = "orvane-pos";
const std::string_view kDescription = "Offline-first point-of-sale system for retail.";
const std::string_view kFrontendDist = "./no-frontend";
const std::string_view kDevUrl = "http://localhost:5173/";

}  // namespace orvane
