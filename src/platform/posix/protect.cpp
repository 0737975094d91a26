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
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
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

std::string octal_mode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Why the opened key file must not be used, or none. Whoever can read the key can open every
// blob sealed with it, and whoever can write it can choose the key; so it must be a plain
// file of ours that nobody else can touch.
std::optional<std::string> refusal(const fs::path& file, const struct stat& st) {
  const std::string name = file.string() + ": ";
  if (!S_ISREG(st.st_mode)) return name + "not a regular file";
  if (st.st_uid != ::geteuid()) {
    return name + "owned by uid " + std::to_string(st.st_uid) + ", not by us";
  }
  if ((st.st_mode & 077) == 0) return std::nullopt;
  const char* access = (st.st_mode & 044) != 0   ? "readable by others"
                       : (st.st_mode & 022) != 0 ? "writable by others"
                                                 : "open to others";
  return name + access + " (mode " + octal_mode(st.st_mode) + ")";
}

// Reads the key file: true when `key` holds it, false when there is no key file at all.
Result<bool> read_key(const fs::path& file, Key& key) {
  Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) {
    if (errno == ENOENT) return false;
    if (errno == ELOOP) return fail(file.string() + ": a symbolic link, not the key itself");
    return fail("no protection key: " + errno_text(errno));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail("no protection key: " + errno_text(errno));
  if (auto refused = refusal(file, st)) return fail(*refused);
  std::array<unsigned char, kKeySize + 1> buffer{};
  std::size_t got = 0;
  while (got < buffer.size()) {
    const ssize_t n = retry_on_eintr(::read, fd.get(), buffer.data() + got, buffer.size() - got);
    if (n < 0) {
      const int error = errno;
      sodium_memzero(buffer.data(), buffer.size());
      return fail("no protection key: " + errno_text(error));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  const bool whole = got == kKeySize;
  if (whole) std::copy_n(buffer.begin(), kKeySize, key.bytes.begin());
  sodium_memzero(buffer.data(), buffer.size());
  if (!whole) return fail("the protection key is damaged");
  return true;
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

// Loads the key: true when `key` holds it, false when there is none (and `create` did not
// ask for one). A key file that is there but refused is never replaced: a new key would
// orphan every stored blob. A refusal names the key file and says why.
Result<bool> load_key(Key& key, bool create) {
  const auto dir = user_secret_dir();
  if (!dir) return fail("no data dir for the protection key");
  remove_leftover_keys(*dir);
  const fs::path file = *dir / "protect.key";
  auto loaded = read_key(file, key);
  if (loaded && !*loaded && create) {
    if (auto made = make_private_dirs(*dir); !made) return std::unexpected(made.error());
    if (auto made = create_key(*dir, file); !made) return std::unexpected(made.error());
    loaded = read_key(file, key);
    if (loaded && !*loaded) return fail("no protection key: " + errno_text(ENOENT));
  }
  return loaded;
}

}  // namespace

Result<std::string> dpapi_transform(std::string_view bytes, ProtectDirection direction) {
  if (sodium_init() < 0) return fail("the crypto library could not start");
  const bool protect = direction == ProtectDirection::Protect;
  Key key;
  const auto loaded = load_key(key, protect);
  if (!loaded) {
    if (protect) return std::unexpected(loaded.error());
    return fail(std::string(kUnprotectable) + ": " + loaded.error().message);
  }
  if (!*loaded) return fail(kUnprotectable);  // without a key nothing was ever sealed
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
