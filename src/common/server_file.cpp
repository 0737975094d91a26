#include "common/server_file.h"

#include <string>

#include "base/text.h"
#include "common/server_address.h"
#include "platform/data_dir.h"
#include "platform/plain_file.h"

namespace orvane {

std::optional<std::filesystem::path> server_file_path() {
  auto dir = user_data_dir();
  if (!dir) return std::nullopt;
  return *dir / "server.txt";
}

std::optional<Url> load_saved_server_url() {
  const auto path = server_file_path();
  if (!path) return std::nullopt;
  const auto text = read_private_file(*path);
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  return normalize_server_url(*text);
}

Status save_server_url(std::string_view address_text) {
  const auto path = server_file_path();
  if (!path) return fail("no config dir");
  if (auto created = create_user_data_dir(); !created) return created;
  // A FIFO or a device named server.txt must not hold up the start: reading counts it as
  // unreadable, and writing refuses it.
  return write_whole_file(*path, address_text);
}

Status forget_saved_server_url() {
  const auto path = server_file_path();
  if (!path) return {};
  return remove_file(*path);
}

}  // namespace orvane
