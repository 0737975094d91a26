#pragma once
// The server's answer to "/api/version".

#include <string_view>

namespace orvane {

inline constexpr const char* kVersionPath = "/api/version";

// The version text as the terminal compares it: the part before the first "+" (all of it
// when there is none), trimmed of white space at both ends.
std::string_view cut_version_text(std::string_view version);

// True when `body` is one JSON object, nothing but JSON white space around it, with "success"
// the literal true, "data" an object, "data"."mode" exactly "desktop" and "data"."version" a
// string whose cut text is a semantic version.
bool is_desktop_version_answer(std::string_view body);

}  // namespace orvane
