#pragma once
// The server's answer to "/api/version".

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

inline constexpr const char* kVersionPath = "/api/version";

// The version text as the terminal compares it: the part before the first "+" (all of it
// when there is none), trimmed of white space at both ends.
std::string_view cut_version_text(std::string_view version);

// What the terminal reads of a version answer.
struct VersionAnswer {
  bool success = false;                // "success" is the literal true
  std::optional<std::string> mode;     // "data"."mode", when "data" is an object and it a string
  std::optional<std::string> version;  // "data"."version" cut, likewise
};

// The fields of `body`; none when it is not one JSON object with nothing but JSON white space
// around it.
std::optional<VersionAnswer> read_version_answer(std::string_view body);

// True when `body` is one JSON object, nothing but JSON white space around it, with "success"
// the literal true, "data" an object, "data"."mode" exactly "desktop" and "data"."version" a
// string whose cut text is a semantic version.
bool is_desktop_version_answer(std::string_view body);

// "data"."version" of a version answer, cut at its first "+" and trimmed; none when the body
// has no such text or it is empty.
std::optional<std::string> server_version_text(std::string_view body);

}  // namespace orvane
