#include "config/updater_pubkey.h"

#ifndef ORVANE_UPDATER_PUBKEY
#error "the build passes its updater public key as ORVANE_UPDATER_PUBKEY"
#endif

namespace orvane {

// Nothing else may live in this file: a program that brings its own definition must leave
// the library's copy unused.
std::string_view updater_pubkey() { return ORVANE_UPDATER_PUBKEY; }

}  // namespace orvane
