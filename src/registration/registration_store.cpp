/*
 * Loads and saves the registration file, which holds a protected JSON object with an origin string
 * and the record under "registration". Loading unprotects the file, parses it and checks the
 * origin, and it deletes content that can never match. Saving wraps the record with its origin,
 * seals it and replaces the file through a temporary file beside it.
 */
#include <system_error>

#include "base/text.h"
#include "json/json_text.h"
#include "platform/data_dir.h"
#include "platform/durable_file.h"
#include "platform/protect.h"
#include "registration/canonical_registration.h"
#include "registration/registration.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

// Removal errors are ignored, so a file that cannot be deleted simply stays.
void delete_quietly(const fs::path& file) {
  std::error_code ignored;
  fs::remove(file, ignored);
}

}  // namespace

std::optional<fs::path> registration_path() {
  auto dir = user_data_dir();
  if (!dir) return std::nullopt;
  return *dir / "registration.dat";
}

std::optional<std::string> load_registration(std::string_view origin) {
  const auto path = registration_path();
  if (!path) return std::nullopt;
  const auto sealed = read_file(*path);
  // A file that cannot be read, or is empty, yields none and is not deleted.
  if (!sealed || sealed->empty()) return std::nullopt;
  const auto plain = dpapi_transform(*sealed, ProtectDirection::Unprotect);
  // A blob that does not unprotect, or is not valid UTF-8, is left on disk rather than deleted.
  if (!plain || !is_valid_utf8(*plain)) return std::nullopt;

  const auto content = parse_json(*plain);
  const auto origin_member = content.is_object() ? content.find("origin") : content.end();
  const bool same_origin = content.is_object() && origin_member != content.end() &&
                           origin_member->is_string() &&
                           origin_member->get_ref<const std::string&>() == origin;
  // A parse failure, a different or non-string origin, or a missing "registration" member all
  // count as content that can never belong to this origin.
  if (!same_origin || !content.contains("registration")) {
    delete_quietly(*path);
    return std::nullopt;
  }
  // The record was accepted when it was saved. Its canonical text may be longer than the
  // input limit (the missing members are added), so the limit is not applied again here.
  auto record = canonical_registration(content["registration"]);
  if (!record) {
    delete_quietly(*path);
    return std::nullopt;
  }
  return std::move(*record);
}

Status save_registration(std::string_view origin, std::string_view record,
                         const ReplaceStepObserver& reached) {
  const auto path = registration_path();
  if (!path) return fail("no config dir");
  // The record is parsed so that it nests as JSON rather than as a quoted string; a parse error is
  // returned as is.
  auto parsed = parse_json_or_error(record);
  if (!parsed) return std::unexpected(parsed.error());
  nlohmann::json content;
  content["origin"] = std::string(origin);
  content["registration"] = std::move(*parsed);
  const std::string plain = json_text(content);

  // The data folder is created before sealing, and its failure is returned unchanged.
  if (auto made = create_user_data_dir(); !made) return made;
  auto sealed = dpapi_transform(plain, ProtectDirection::Protect);
  if (!sealed) return std::unexpected(sealed.error());
  auto temp = *path;
  // registration.dat becomes registration.dat.tmp for the temporary file.
  temp.replace_extension("dat.tmp");
  return replace_file(*path, temp, *sealed, reached);
}

}  // namespace orvane
