/*
 * Parses a manifest body into the release and the installer asset for one target. The version is
 * required and is parsed as a semantic version after leading 'v's are trimmed; notes and pub_date
 * are optional. The asset comes from the platforms object when it is present and not null,
 * otherwise from the top-level url and signature. A missing platform entry is stored in asset
 * rather than failing the read.
 */
#include "update/release_document.h"

#include "json/json_text.h"
#include "update/installer_binding.h"

namespace orvane::detail {
namespace {

using json = nlohmann::json;

std::unexpected<Error> bad_document(std::string_view why) {
  return fail("invalid release document: " + std::string(why));
}

// An absent key and a null value both give an empty optional; any other non-string is an error.
Result<std::optional<std::string>> optional_string(const json& doc, const char* key) {
  const auto it = doc.find(key);
  if (it == doc.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return bad_document(std::string("`") + key + "` is not a string");
  return std::optional<std::string>(it->get<std::string>());
}

Result<Url> read_url(const json& value, std::string_view where) {
  if (!value.is_string()) return bad_document(std::string(where) + " is not a string");
  auto url = Url::parse(value.get_ref<const std::string&>());
  if (!url) return bad_document(std::string(where) + " is not a URL: " + url.error().message);
  return std::move(*url);
}

Result<ReleaseAsset> read_platform_entry(const json& entry, const std::string& where) {
  if (!entry.is_object()) return bad_document(where + " is not an object");
  const auto url = entry.find("url");
  if (url == entry.end()) return bad_document(where + " has no `url`");
  auto parsed = read_url(*url, where + ".url");
  if (!parsed) return std::unexpected(parsed.error());
  const auto signature = entry.find("signature");
  if (signature == entry.end()) return bad_document(where + " has no `signature`");
  if (!signature->is_string()) return bad_document(where + ".signature is not a string");
  // Inside a platform entry a null signature is rejected as not a string, unlike the top-level
  // one.
  return ReleaseAsset{std::move(*parsed), signature->get<std::string>()};
}

}  // namespace

Result<ReleaseDocument> read_release_document(std::string_view body, std::string_view target) {
  // parse_json reports text it cannot parse through is_discarded() rather than by returning an
  // error.
  const json doc = parse_json(body, ByteOrderMark::Skipped);
  if (doc.is_discarded()) return bad_document("the body is not JSON");
  if (!doc.is_object()) return bad_document("the body is not a JSON object");

  // asset starts as a placeholder error with an empty message; every path that returns out
  // replaces it first.
  ReleaseDocument out{{}, fail("")};
  const auto version = doc.find("version");
  if (version == doc.end()) return bad_document("missing field `version`");
  if (!version->is_string()) return bad_document("`version` is not a string");
  // A manifest version of "v1.4.0" is read as 1.4.0.
  auto parsed = SemVer::parse(trim_version_prefix(version->get_ref<const std::string&>()));
  if (!parsed)
    return bad_document("`version` is not a semantic version: " + parsed.error().message);
  out.release.version = std::move(*parsed);

  auto notes = optional_string(doc, "notes");
  if (!notes) return std::unexpected(notes.error());
  out.release.notes = std::move(*notes);
  auto pub_date = optional_string(doc, "pub_date");
  if (!pub_date) return std::unexpected(pub_date.error());
  out.release.pub_date = std::move(*pub_date);

  // A null platforms falls through to the top-level url and signature.
  if (const auto platforms = doc.find("platforms");
      platforms != doc.end() && !platforms->is_null()) {
    if (!platforms->is_object()) return bad_document("`platforms` is not an object");
    const auto entry = platforms->find(std::string(target));
    if (entry == platforms->end()) {
      out.asset = fail("the release document has no entry for the platform " + std::string(target) +
                       " in `platforms`");
      return out;
    }
    // Errors about the entry are prefixed with its location, `platforms.<target>`.
    auto asset = read_platform_entry(*entry, "`platforms." + std::string(target) + "`");
    if (!asset) return std::unexpected(asset.error());
    out.asset = std::move(*asset);
    return out;
  }

  // A member given as null is not set, as for the optional members.
  const auto url = doc.find("url");
  if (url == doc.end() || url->is_null()) {
    // These two refusals come from fail directly, so their messages lack the "invalid release
    // document" prefix.
    return fail("the `url` field was not set on the updater response");
  }
  auto parsed_url = read_url(*url, "`url`");
  if (!parsed_url) return std::unexpected(parsed_url.error());
  const auto signature = doc.find("signature");
  if (signature == doc.end() || signature->is_null()) {
    return fail("the `signature` field was not set on the updater response");
  }
  if (!signature->is_string()) return bad_document("`signature` is not a string");
  out.asset = ReleaseAsset{std::move(*parsed_url), signature->get<std::string>()};
  return out;
}

}  // namespace orvane::detail
