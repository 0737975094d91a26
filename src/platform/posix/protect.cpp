#include "platform/protect.h"
#include "platform/posix/eintr.h"
#include "platform/posix/fd.h"
#include "platform/posix/write_all.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "platform/data_dir.h"

namespace orvane {
namespace {

using posix::errno_text;
using posix::Fd;
using posix::retry_on_eintr;

namespace fs = std::filesystem;

constexpr std::size_t kKeySize = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr std::size_t kNonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr const char* kUnprotectable = "cannot be unprotected";

// Wipes the key from memory however the holder leaves.
struct Key {
  std::array<unsigned char, kKeySize> bytes{};
  ~Key() { sodium_memzero(bytes.data(), bytes.size()); }
};

Status make_private_dirs(const fs::path& dir) {
  fs::path partial;
  for (const auto& part : dir) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return fail(errno_text(errno));
  }
  return {};
}

// Reads the key file; the error carries errno so that a missing key can be told apart.
std::optional<int> read_key(const fs::path& file, Key& key) {
  Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0) return errno;
  std::array<unsigned char, kKeySize + 1> buffer{};
  std::size_t got = 0;
  while (got < buffer.size()) {
    const ssize_t n = retry_on_eintr(::read, fd.get(), buffer.data() + got, buffer.size() - got);
    if (n < 0) return errno;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  const bool whole = got == kKeySize;
  if (whole) std::copy_n(buffer.begin(), kKeySize, key.bytes.begin());
  sodium_memzero(buffer.data(), buffer.size());
  if (!whole) return EILSEQ;
  return std::nullopt;
}

// Writes a fresh key to a private temporary file and links it into place. link() never
// replaces an existing name, so of two processes racing here exactly one key wins, and no
// reader ever sees a half-written key file.
Status create_key(const fs::path& dir, const fs::path& file) {
  std::array<unsigned char, 8> tag{};
  randombytes_buf(tag.data(), tag.size());
  std::string name = "protect.key." + std::to_string(::getpid()) + ".";
  for (unsigned char b : tag) {
    static constexpr char hex[] = "0123456789abcdef";
    name += hex[b >> 4];
    name += hex[b & 15];
  }
  const fs::path temp = dir / name;
  {
    Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.get() < 0) return fail(errno_text(errno));
    Key key;
    randombytes_buf(key.bytes.data(), key.bytes.size());
    const std::string_view bytes(reinterpret_cast<const char*>(key.bytes.data()),
                                 key.bytes.size());
    Status written = posix::write_all(fd.get(), bytes);
    if (written && ::fsync(fd.get()) != 0) written = fail(errno_text(errno));
    if (!written) {
      ::unlink(temp.c_str());
      return written;
    }
  }
  const int linked = ::link(temp.c_str(), file.c_str());
  const int link_error = errno;
  ::unlink(temp.c_str());
  if (linked != 0 && link_error != EEXIST) return fail(errno_text(link_error));
  Fd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) ::fsync(folder.get());
  return {};
}

bool is_hex_tag(std::string_view text) {
  return text.size() == 16 &&
         text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// A process killed while it made the key leaves its temporary file, key bytes included.
// Files of processes that no longer run are removed; ours and those of live processes are
// left to their makers.
void remove_leftover_keys(const fs::path& dir) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    const std::string name = entry.path().filename().string();
    constexpr std::string_view prefix = "protect.key.";
    if (!name.starts_with(prefix)) continue;
    const std::string_view rest = std::string_view(name).substr(prefix.size());
    const auto dot = rest.find('.');
    if (dot == std::string_view::npos || !is_hex_tag(rest.substr(dot + 1))) continue;
    pid_t pid = 0;
    const auto digits = rest.substr(0, dot);
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (ec != std::errc() || end != digits.data() + digits.size() || pid <= 0) continue;
    if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
    ::unlink(entry.path().c_str());
  }
}

Status load_key(Key& key, bool create) {
  const auto dir = user_secret_dir();
  if (!dir) return fail("no data dir for the protection key");
  remove_leftover_keys(*dir);
  const fs::path file = *dir / "protect.key";
  auto error = read_key(file, key);
  if (error && *error == ENOENT && create) {
    if (auto made = make_private_dirs(*dir); !made) return made;
    if (auto made = create_key(*dir, file); !made) return made;
    error = read_key(file, key);
  }
  if (!error) return {};
  if (*error == EILSEQ) return fail("the protection key is damaged");
  return fail("no protection key: " + errno_text(*error));
}

}  // namespace

Result<std::string> dpapi_transform(std::string_view bytes, ProtectDirection direction) {
  if (sodium_init() < 0) return fail("the crypto library could not start");
  const bool protect = direction == ProtectDirection::Protect;
  Key key;
  if (auto loaded = load_key(key, protect); !loaded) {
    if (protect) return std::unexpected(loaded.error());
    return fail(kUnprotectable);
  }
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());

  if (protect) {
    std::string out(kNonceSize + bytes.size() + kTagSize, '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    randombytes_buf(nonce, kNonceSize);
    unsigned long long sealed = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(nonce + kNonceSize, &sealed, in, bytes.size(),
                                               nullptr, 0, nullptr, nonce, key.bytes.data());
    out.resize(kNonceSize + sealed);
    return out;
  }

  if (bytes.size() < kNonceSize + kTagSize) return fail(kUnprotectable);
  std::string out(bytes.size() - kNonceSize - kTagSize, '\0');
  unsigned long long opened = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(
          reinterpret_cast<unsigned char*>(out.data()), &opened, nullptr, in + kNonceSize,
          bytes.size() - kNonceSize, nullptr, 0, in, key.bytes.data()) != 0) {
    return fail(kUnprotectable);
  }
  out.resize(opened);
  return out;
}

}  // namespace orvane
