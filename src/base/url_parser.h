#pragma once
// The URL parsing state machine behind Url::parse and the Url setters.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/url.h"

namespace orvane {

class UrlParser {
 public:
  enum class State {
    scheme_start,
    scheme,
    no_scheme,
    special_relative_or_authority,
    path_or_authority,
    relative,
    relative_slash,
    special_authority_slashes,
    special_authority_ignore_slashes,
    authority,
    host,
    port,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
  };

  static Result<Url> parse(std::string_view input, const Url* base);

  // Runs the machine on an existing URL from `start` (the setters' entry). On failure `url`
  // may be partly changed, so callers work on a copy.
  static Status reparse_part(Url& url, std::string_view input, State start);

 private:
  // What a state asks of the loop after handling one code point.
  enum class Step { next, stop, failed };

  UrlParser(Url& url, const Url* base, std::string input, std::optional<State> state_override);

  Status run();
  Step fail_with(std::string reason);

  int c() const;
  std::string_view remaining() const;
  bool is_special() const;

  void shorten_path();

  Step scheme_start(int c);
  Step scheme(int c);
  Step no_scheme(int c);
  Step special_relative_or_authority(int c);
  Step path_or_authority(int c);
  Step relative(int c);
  Step relative_slash(int c);
  Step special_authority_slashes(int c);
  Step special_authority_ignore_slashes(int c);
  Step authority(int c);
  Step host(int c);
  Step port(int c);
  Step file(int c);
  Step file_slash(int c);
  Step file_host(int c);
  Step path_start(int c);
  Step path(int c);
  Step opaque_path(int c);
  Step query(int c);
  Step fragment(int c);

  Url& url_;
  const Url* base_;
  std::string input_;
  std::optional<State> override_;
  State state_;
  std::ptrdiff_t pointer_ = 0;
  std::string buffer_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
  std::string error_;
};

}  // namespace orvane
