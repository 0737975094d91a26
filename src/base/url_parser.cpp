/*
 * Runs the URL parsing state machine over preprocessed text one byte at a time, writing scheme,
 * credentials, host, port, path, query and fragment straight into the target Url. Each state
 * method looks at the current byte and returns whether to go on, stop or fail. It may switch
 * state_ and move pointer_ back, so that the next state sees the same byte again. buffer_ collects
 * text that is committed only when its delimiter arrives, and it carries over between states that
 * do not clear it. A state override starts the machine partway through for the setters, and
 * several states then stop after their own part.
 */
#include "base/url_parser.h"

#include <utility>

#include "base/percent_encode.h"
#include "base/url_host.h"
#include "base/utf8_repair.h"

namespace orvane {
namespace {

// c() returns this both past the end and before the start of the input.
constexpr int kEof = -1;

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
char to_lower(int c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (to_lower(static_cast<unsigned char>(a[i])) != to_lower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// Dot segments match both literal and percent-encoded forms in any case, so "%2E" and ".%2e" count
// as "." and "..".
bool is_single_dot(std::string_view s) { return s == "." || equals_ignoring_case(s, "%2e"); }

bool is_double_dot(std::string_view s) {
  return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
         equals_ignoring_case(s, "%2e%2e");
}

// A drive letter is one ASCII letter followed by ':' or '|', as in "C:" or "c|".
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(static_cast<unsigned char>(s[0])) &&
         (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return is_windows_drive_letter(s) && s[1] == ':';
}

// Longer text counts only when the letter pair is a whole segment: "C:/x" and "C:?" do, "C:x" does
// not.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char third = s[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

// Browsers hand the parser well-formed text; arbitrary bytes are first decoded the same way.
// The outer C0 controls and spaces go only when a whole URL is parsed, not a part of one.
std::string preprocess(std::string_view input, bool trim_ends) {
  std::string text = utf8_repaired(input);
  std::string_view view = text;
  // Only bytes up to 0x20 are trimmed from the ends; tab, LF and CR are then dropped from anywhere
  // in the text.
  if (trim_ends) {
    while (!view.empty() && static_cast<unsigned char>(view.front()) <= 0x20) view.remove_prefix(1);
    while (!view.empty() && static_cast<unsigned char>(view.back()) <= 0x20) view.remove_suffix(1);
  }
  std::string out;
  out.reserve(view.size());
  for (const char ch : view) {
    if (ch != '\t' && ch != '\n' && ch != '\r') out += ch;
  }
  return out;
}

// Encodes a single byte, so a multi-byte character is encoded one byte per call.
void append_encoded(std::string& out, int c, EncodeSet set) {
  const char ch = static_cast<char>(c);
  percent_encode_append(out, std::string_view(&ch, 1), set);
}

}  // namespace

Result<Url> UrlParser::parse(std::string_view input, const Url* base) {
  Url url;
  UrlParser parser(url, base, preprocess(input, true), std::nullopt);
  if (auto status = parser.run(); !status) return std::unexpected(status.error());
  return url;
}

Status UrlParser::reparse_part(Url& url, std::string_view input, State start) {
  // Setter input is not trimmed and has no base; the override makes the state that finishes the
  // setter's part stop the run.
  UrlParser parser(url, nullptr, preprocess(input, false), start);
  return parser.run();
}

UrlParser::UrlParser(Url& url, const Url* base, std::string input,
                     std::optional<State> state_override)
    : url_(url),
      base_(base),
      input_(std::move(input)),
      override_(state_override),
      state_(state_override.value_or(State::scheme_start)) {}

// pointer_ may be -1 after a state rewinds at the first byte; the loop's increment then brings it
// back to 0.
int UrlParser::c() const {
  if (pointer_ < 0 || pointer_ >= static_cast<std::ptrdiff_t>(input_.size())) return kEof;
  return static_cast<unsigned char>(input_[static_cast<std::size_t>(pointer_)]);
}

std::string_view UrlParser::remaining() const {
  // The text after the current byte, empty at or past the end.
  const auto next = static_cast<std::size_t>(pointer_ + 1);
  if (pointer_ < 0 || next > input_.size()) return {};
  return std::string_view(input_).substr(next);
}

bool UrlParser::is_special() const { return url_.is_special(); }

UrlParser::Step UrlParser::fail_with(std::string reason) {
  error_ = std::move(reason);
  return Step::failed;
}

Status UrlParser::run() {
  const auto end = static_cast<std::ptrdiff_t>(input_.size());
  while (true) {
    const int ch = c();
    Step step = Step::next;
    switch (state_) {
      case State::scheme_start:
        step = scheme_start(ch);
        break;
      case State::scheme:
        step = scheme(ch);
        break;
      case State::no_scheme:
        step = no_scheme(ch);
        break;
      case State::special_relative_or_authority:
        step = special_relative_or_authority(ch);
        break;
      case State::path_or_authority:
        step = path_or_authority(ch);
        break;
      case State::relative:
        step = relative(ch);
        break;
      case State::relative_slash:
        step = relative_slash(ch);
        break;
      case State::special_authority_slashes:
        step = special_authority_slashes(ch);
        break;
      case State::special_authority_ignore_slashes:
        step = special_authority_ignore_slashes(ch);
        break;
      case State::authority:
        step = authority(ch);
        break;
      case State::host:
        step = host(ch);
        break;
      case State::port:
        step = port(ch);
        break;
      case State::file:
        step = file(ch);
        break;
      case State::file_slash:
        step = file_slash(ch);
        break;
      case State::file_host:
        step = file_host(ch);
        break;
      case State::path_start:
        step = path_start(ch);
        break;
      case State::path:
        step = path(ch);
        break;
      case State::opaque_path:
        step = opaque_path(ch);
        break;
      case State::query:
        step = query(ch);
        break;
      case State::fragment:
        step = fragment(ch);
        break;
    }
    if (step == Step::failed) return fail(error_);
    // Unless a state stops or fails first, the state current at the end runs once with kEof; if it
    // moves pointer_ back, the loop goes on, so the next state also sees kEof, as when host hands
    // over to path_start.
    if (step == Step::stop || pointer_ >= end) return {};
    ++pointer_;
  }
}

void UrlParser::shorten_path() {
  auto& path = url_.path_;
  // For a file URL whose only segment is a normalised drive letter, ".." cannot climb above the
  // drive.
  if (url_.scheme_ == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0]))
    return;
  if (!path.empty()) path.pop_back();
}

UrlParser::Step UrlParser::scheme_start(int c) {
  if (is_alpha(c)) {
    buffer_ += to_lower(c);
    state_ = State::scheme;
    return Step::next;
  }
  // With an override the text must be a scheme; otherwise the input is reread as a reference
  // without one.
  if (override_) return fail_with("invalid scheme");
  state_ = State::no_scheme;
  --pointer_;
  return Step::next;
}

UrlParser::Step UrlParser::scheme(int c) {
  if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
    buffer_ += to_lower(c);
    return Step::next;
  }
  if (c == ':') {
    url_.scheme_ = std::exchange(buffer_, {});
    if (url_.scheme_ == "file") {
      state_ = State::file;
    } else if (is_special() && base_ != nullptr && base_->scheme_ == url_.scheme_) {
      state_ = State::special_relative_or_authority;
    } else if (is_special()) {
      state_ = State::special_authority_slashes;
    } else if (remaining().starts_with('/')) {
      state_ = State::path_or_authority;
      ++pointer_;
    } else {
      // Anything else, such as "mailto:x", keeps its path as one opaque string.
      url_.opaque_path_ = "";
      state_ = State::opaque_path;
    }
    return Step::next;
  }
  if (override_) return fail_with("invalid scheme");
  // Not a scheme after all: read the input again from its start as a relative reference.
  buffer_.clear();
  state_ = State::no_scheme;
  // Set to -1 so that the loop's increment restarts reading at byte 0.
  pointer_ = -1;
  return Step::next;
}

UrlParser::Step UrlParser::no_scheme(int c) {
  // A base with an opaque path resolves only a bare fragment such as "#x", whose result copies the
  // base's scheme, path and query.
  if (base_ == nullptr || (base_->opaque_path_ && c != '#'))
    return fail_with("missing scheme or base");
  if (base_->opaque_path_ && c == '#') {
    url_.scheme_ = base_->scheme_;
    url_.opaque_path_ = base_->opaque_path_;
    url_.query_ = base_->query_;
    url_.fragment_ = "";
    state_ = State::fragment;
    return Step::next;
  }
  state_ = base_->scheme_ != "file" ? State::relative : State::file;
  --pointer_;
  return Step::next;
}

UrlParser::Step UrlParser::special_relative_or_authority(int c) {
  if (c == '/' && remaining().starts_with('/')) {
    state_ = State::special_authority_ignore_slashes;
    ++pointer_;
  } else {
    state_ = State::relative;
    --pointer_;
  }
  return Step::next;
}

UrlParser::Step UrlParser::path_or_authority(int c) {
  if (c == '/') {
    state_ = State::authority;
  } else {
    state_ = State::path;
    --pointer_;
  }
  return Step::next;
}

UrlParser::Step UrlParser::relative(int c) {
  url_.scheme_ = base_->scheme_;
  if (c == '/' || (is_special() && c == '\\')) {
    state_ = State::relative_slash;
    return Step::next;
  }
  // Anything but a leading slash inherits the base's authority, path and query; the base fragment
  // is not copied, so an empty reference gives the base without its fragment.
  url_.username_ = base_->username_;
  url_.password_ = base_->password_;
  url_.host_ = base_->host_;
  url_.port_ = base_->port_;
  url_.path_ = base_->path_;
  url_.query_ = base_->query_;
  if (c == '?') {
    url_.query_ = "";
    state_ = State::query;
  } else if (c == '#') {
    url_.fragment_ = "";
    state_ = State::fragment;
  } else if (c != kEof) {
    // A relative path replaces the base's last segment: "b" against "/a/x" gives "/a/b".
    url_.query_.reset();
    shorten_path();
    state_ = State::path;
    --pointer_;
  }
  return Step::next;
}

UrlParser::Step UrlParser::relative_slash(int c) {
  if (is_special() && (c == '/' || c == '\\')) {
    state_ = State::special_authority_ignore_slashes;
  } else if (c == '/') {
    state_ = State::authority;
  } else {
    // A single slash keeps the base authority but starts a fresh path.
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_ = base_->host_;
    url_.port_ = base_->port_;
    state_ = State::path;
    --pointer_;
  }
  return Step::next;
}

UrlParser::Step UrlParser::special_authority_slashes(int c) {
  state_ = State::special_authority_ignore_slashes;
  // Missing slashes are tolerated: "http:example.com" still reaches the authority.
  if (c == '/' && remaining().starts_with('/')) {
    ++pointer_;
  } else {
    --pointer_;
  }
  return Step::next;
}

UrlParser::Step UrlParser::special_authority_ignore_slashes(int c) {
  // Any run of slashes and backslashes is skipped before the authority.
  if (c != '/' && c != '\\') {
    state_ = State::authority;
    --pointer_;
  }
  return Step::next;
}

UrlParser::Step UrlParser::authority(int c) {
  if (c == '@') {
    // Only the last '@' ends the userinfo; an earlier one is kept inside it by prefixing "%40" to
    // the next chunk.
    if (at_sign_seen_) buffer_.insert(0, "%40");
    at_sign_seen_ = true;
    for (const char ch : buffer_) {
      // password_token_seen_ persists across '@' chunks, so only the first ':' of the whole
      // userinfo splits the name from the password.
      if (ch == ':' && !password_token_seen_) {
        password_token_seen_ = true;
        continue;
      }
      auto& target = password_token_seen_ ? url_.password_ : url_.username_;
      percent_encode_append(target, std::string_view(&ch, 1), EncodeSet::userinfo);
    }
    buffer_.clear();
  } else if (c == kEof || c == '/' || c == '?' || c == '#' || (is_special() && c == '\\')) {
    if (at_sign_seen_ && buffer_.empty()) return fail_with("missing host");
    // Rewinds to the first buffered byte so that host rereads the text without the userinfo: for
    // "h:1/" with pointer_ at '/', pointer_ moves back four and the increment lands on 'h'.
    pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
    buffer_.clear();
    state_ = State::host;
  } else {
    buffer_ += static_cast<char>(c);
  }
  return Step::next;
}

UrlParser::Step UrlParser::host(int c) {
  if (override_ && url_.scheme_ == "file") {
    --pointer_;
    state_ = State::file_host;
    return Step::next;
  }
  // Colons inside brackets belong to an IPv6 address, not to the port.
  if (c == ':' && !inside_brackets_) {
    if (buffer_.empty()) return fail_with("missing host");
    auto parsed = parse_host(buffer_, !is_special());
    if (!parsed) return fail_with(std::move(parsed.error().message));
    url_.host_ = std::move(*parsed);
    buffer_.clear();
    state_ = State::port;
    return Step::next;
  }
  if (c == kEof || c == '/' || c == '?' || c == '#' || (is_special() && c == '\\')) {
    --pointer_;
    if (is_special() && buffer_.empty()) return fail_with("missing host");
    // A setter may not empty the host while credentials or a port remain; it stops and leaves the
    // host unchanged.
    if (override_ && buffer_.empty() &&
        (!url_.username_.empty() || !url_.password_.empty() || url_.port_))
      return Step::stop;
    auto parsed = parse_host(buffer_, !is_special());
    if (!parsed) return fail_with(std::move(parsed.error().message));
    url_.host_ = std::move(*parsed);
    buffer_.clear();
    state_ = State::path_start;
    // A host setter stops here and leaves the path alone.
    return override_ ? Step::stop : Step::next;
  }
  if (c == '[') inside_brackets_ = true;
  if (c == ']') inside_brackets_ = false;
  buffer_ += static_cast<char>(c);
  return Step::next;
}

UrlParser::Step UrlParser::port(int c) {
  if (is_digit(c)) {
    buffer_ += static_cast<char>(c);
    return Step::next;
  }
  // With an override, any non-digit ends the port, so a setter given "8080x" keeps 8080, and an
  // empty port fails.
  if (c == kEof || c == '/' || c == '?' || c == '#' || (is_special() && c == '\\') || override_) {
    if (!buffer_.empty()) {
      uint32_t value = 0;
      for (const char d : buffer_) {
        // Checking after each digit keeps the value small, so leading zeros are accepted: "0080"
        // is 80, while "65536" fails.
        value = value * 10 + static_cast<uint32_t>(d - '0');
        if (value > 65535) return fail_with("port out of range");
      }
      const auto port = static_cast<uint16_t>(value);
      // A port equal to the scheme's default is stored as no port.
      if (Url::default_port(url_.scheme_) == port) {
        url_.port_.reset();
      } else {
        url_.port_ = port;
      }
      buffer_.clear();
      if (override_) return Step::stop;
    }
    if (override_) return fail_with("invalid port");
    state_ = State::path_start;
    --pointer_;
    return Step::next;
  }
  return fail_with("invalid port");
}

UrlParser::Step UrlParser::file(int c) {
  url_.scheme_ = "file";
  // A file URL always has a host, empty until file_host or the base sets one.
  url_.host_ = "";
  if (c == '/' || c == '\\') {
    state_ = State::file_slash;
    return Step::next;
  }
  if (base_ != nullptr && base_->scheme_ == "file") {
    url_.host_ = base_->host_;
    url_.path_ = base_->path_;
    url_.query_ = base_->query_;
    if (c == '?') {
      url_.query_ = "";
      state_ = State::query;
    } else if (c == '#') {
      url_.fragment_ = "";
      state_ = State::fragment;
    } else if (c != kEof) {
      url_.query_.reset();
      // Input starting with a drive letter replaces the base path instead of resolving against it;
      // substr(pointer_) starts at the current byte.
      if (!starts_with_windows_drive_letter(std::string_view(input_).substr(pointer_))) {
        shorten_path();
      } else {
        url_.path_.clear();
      }
      state_ = State::path;
      --pointer_;
    }
    return Step::next;
  }
  state_ = State::path;
  --pointer_;
  return Step::next;
}

UrlParser::Step UrlParser::file_slash(int c) {
  if (c == '/' || c == '\\') {
    state_ = State::file_host;
    return Step::next;
  }
  if (base_ != nullptr && base_->scheme_ == "file") {
    url_.host_ = base_->host_;
    const std::string_view rest =
        c == kEof ? std::string_view() : std::string_view(input_).substr(pointer_);
    if (!starts_with_windows_drive_letter(rest) && !base_->path_.empty() &&
        is_normalized_windows_drive_letter(base_->path_[0])) {
      url_.path_.push_back(base_->path_[0]);
    }
  }
  state_ = State::path;
  --pointer_;
  return Step::next;
}

UrlParser::Step UrlParser::file_host(int c) {
  if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
    --pointer_;
    if (!override_ && is_windows_drive_letter(buffer_)) {
      // "file://C:/x": the drive letter is the first path segment, not a host; the buffer
      // is kept for the path state.
      state_ = State::path;
    } else if (buffer_.empty()) {
      url_.host_ = "";
      if (override_) return Step::stop;
      state_ = State::path_start;
    } else {
      auto parsed = parse_host(buffer_, false);
      if (!parsed) return fail_with(std::move(parsed.error().message));
      // "localhost" is stored as the empty host.
      url_.host_ = *parsed == "localhost" ? std::string() : std::move(*parsed);
      if (override_) return Step::stop;
      buffer_.clear();
      state_ = State::path_start;
    }
    return Step::next;
  }
  buffer_ += static_cast<char>(c);
  return Step::next;
}

UrlParser::Step UrlParser::path_start(int c) {
  if (is_special()) {
    state_ = State::path;
    // Special URLs skip one leading slash or backslash; the path state splits on them, so none is
    // needed.
    if (c != '/' && c != '\\') --pointer_;
  } else if (!override_ && c == '?') {
    url_.query_ = "";
    state_ = State::query;
  } else if (!override_ && c == '#') {
    url_.fragment_ = "";
    state_ = State::fragment;
  } else if (c != kEof) {
    state_ = State::path;
    if (c != '/') --pointer_;
  } else if (override_ && !url_.host_) {
    // A setter clearing the path of a non-special URL without a host leaves one empty segment.
    url_.path_.emplace_back();
  }
  return Step::next;
}

UrlParser::Step UrlParser::path(int c) {
  const bool slash = c == '/' || (is_special() && c == '\\');
  // With an override, '?' and '#' are ordinary path bytes.
  if (c == kEof || slash || (!override_ && (c == '?' || c == '#'))) {
    if (is_double_dot(buffer_)) {
      shorten_path();
      // A final ".." or "." still leaves an empty last segment, so "/a/b/.." gives "/a/" rather
      // than "/a".
      if (!slash) url_.path_.emplace_back();
    } else if (is_single_dot(buffer_)) {
      if (!slash) url_.path_.emplace_back();
    } else {
      // Only the first segment of a file path has its drive letter normalised, with "C|" becoming
      // "C:".
      if (url_.scheme_ == "file" && url_.path_.empty() && is_windows_drive_letter(buffer_))
        buffer_[1] = ':';
      url_.path_.push_back(buffer_);
    }
    buffer_.clear();
    if (c == '?') {
      url_.query_ = "";
      state_ = State::query;
    } else if (c == '#') {
      url_.fragment_ = "";
      state_ = State::fragment;
    }
    return Step::next;
  }
  append_encoded(buffer_, c, EncodeSet::path);
  return Step::next;
}

UrlParser::Step UrlParser::opaque_path(int c) {
  if (c == '?') {
    url_.query_ = "";
    state_ = State::query;
  } else if (c == '#') {
    url_.fragment_ = "";
    state_ = State::fragment;
  } else if (c != kEof) {
    if (!url_.opaque_path_) url_.opaque_path_ = "";
    // Opaque paths are never split or dot-resolved; each byte is appended, encoded with the C0
    // control set.
    append_encoded(*url_.opaque_path_, c, EncodeSet::c0_control);
  }
  return Step::next;
}

UrlParser::Step UrlParser::query(int c) {
  // The query is buffered and encoded in one call when it ends, and special schemes use their own
  // encode set; a setter ends it only at the end of input, so '#' stays in the query.
  if ((!override_ && c == '#') || c == kEof) {
    if (!url_.query_) url_.query_ = "";
    percent_encode_append(*url_.query_, buffer_,
                          is_special() ? EncodeSet::special_query : EncodeSet::query);
    buffer_.clear();
    if (c == '#') {
      url_.fragment_ = "";
      state_ = State::fragment;
    }
  } else if (c != kEof) {
    buffer_ += static_cast<char>(c);
  }
  return Step::next;
}

UrlParser::Step UrlParser::fragment(int c) {
  // Every byte after the first '#' goes into the fragment, including any further '#'.
  if (c != kEof) {
    if (!url_.fragment_) url_.fragment_ = "";
    append_encoded(*url_.fragment_, c, EncodeSet::fragment);
  }
  return Step::next;
}

}  // namespace orvane
