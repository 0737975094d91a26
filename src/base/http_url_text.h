#pragma once
// How a URL may appear in an error text or a log line.

#include <string>

#include "base/url.h"

namespace orvane {

// The URL's serialisation with its user name and password left out, so a password in an
// address never reaches a message.
std::string url_text_without_credentials(const Url& url);

}  // namespace orvane
