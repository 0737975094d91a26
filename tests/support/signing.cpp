/*
 * Makes throwaway signing keys for tests in two ways: by running the minisign program on files in
 * a temporary folder, or by generating Ed25519 keys with libsodium and assembling minisign's
 * public-key and signature texts by hand. Both kinds give the public-key file text and its base64,
 * and turn a payload into signature-file text. Any failing tool or library call aborts the test
 * process.
 */
#include "support/signing.h"

#include <fcntl.h>
#include <sodium.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

extern char** environ;

namespace orvane::test {
namespace {

[[noreturn]] void die(const std::string& why) {
  std::fprintf(stderr, "test signing: %s\n", why.c_str());
  std::abort();
}

// Runs a program found on PATH with stdin and stdout on /dev/null, leaving stderr visible, and
// waits for it; a start failure, a signal or a nonzero exit aborts. Both callers pass at least two
// arguments, which the failure message uses.
void run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) die("cannot start " + args[0]);
  int status = 0;
  // A signal that interrupts the wait only makes it wait again.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) die("waitpid failed");
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    die(args[0] + " " + args[1] + " failed");
  }
}

std::string pubkey_file_text(const unsigned char* key_id, const unsigned char* pk) {
  std::string record = "Ed";
  // The key record is the two-byte algorithm tag, the 8-byte key id and the 32-byte public key, 42
  // bytes before base64.
  record.append(reinterpret_cast<const char*>(key_id), 8);
  record.append(reinterpret_cast<const char*>(pk), 32);
  char id_hex[17];
  // The id is written as hex with its bytes in reverse order, so id bytes 01 02 03 04 05 06 07 08
  // print as 0807060504030201.
  for (int i = 0; i < 8; ++i) std::snprintf(id_hex + 2 * i, 3, "%02X", key_id[7 - i]);
  return std::string("untrusted comment: minisign public key ") + id_hex + "\n" +
         base64_encode(record) + "\n";
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  // The encoded length includes the NUL that sodium_bin2base64 writes, hence the byte cut
  // afterwards; 42 input bytes give 56 characters plus that NUL.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

MinisignTool::MinisignTool()
    : public_key_(dir_.path() / "key.pub"), secret_key_(dir_.path() / "key.sec") {
  run({"minisign", "-G", "-W", "-p", public_key_.string(), "-s", secret_key_.string()});
}

MinisignTool::MinisignTool(std::filesystem::path public_key, std::filesystem::path secret_key)
    : public_key_(std::move(public_key)), secret_key_(std::move(secret_key)) {}

std::string MinisignTool::public_key_file() const { return read_text(public_key_); }

std::string MinisignTool::public_key_base64() const { return base64_encode(public_key_file()); }

std::string MinisignTool::sign(std::string_view data, const std::string& trusted_comment,
                               bool legacy) const {
  // Every call rewrites the same payload and signature files in this object's folder.
  const auto file = dir_.path() / "payload";
  const auto sig = dir_.path() / "payload.minisig";
  write_text(file, data);
  std::vector<std::string> args = {
      "minisign", "-S",          "-s", secret_key_.string(),
      "-m",       file.string(), "-x", sig.string()};
  // -l selects the legacy signature form; -t is passed only for a nonempty comment, and otherwise
  // the tool writes its own.
  if (legacy) args.push_back("-l");
  if (!trusted_comment.empty()) {
    args.push_back("-t");
    args.push_back(trusted_comment);
  }
  run(args);
  return read_text(sig);
}

SodiumSigner::SodiumSigner() {
  // libsodium must be initialised before the random and signing calls below.
  if (sodium_init() < 0) die("sodium_init failed");
  randombytes_buf(key_id_, sizeof key_id_);
  crypto_sign_keypair(public_key_, secret_key_);
}

std::string SodiumSigner::public_key_file() const { return pubkey_file_text(key_id_, public_key_); }

std::string SodiumSigner::public_key_base64() const { return base64_encode(public_key_file()); }

std::string SodiumSigner::sign(std::string_view data, std::string_view trusted_comment,
                               std::string_view algorithm) const {
  std::string message(data);
  // "ED" signs the 64-byte BLAKE2b digest of the data instead of the data itself; every other tag
  // signs the raw bytes.
  if (algorithm == "ED") {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()),
                       data.size(), nullptr, 0);
    message.assign(reinterpret_cast<const char*>(digest), sizeof digest);
  }
  unsigned char sig[64];
  crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), secret_key_);
  std::string record(algorithm);
  record.append(reinterpret_cast<const char*>(key_id_), 8);
  record.append(reinterpret_cast<const char*>(sig), 64);

  // The global signature covers the 64-byte data signature followed by the trusted comment, so
  // changing either one breaks it.
  std::string global(reinterpret_cast<const char*>(sig), 64);
  global += trusted_comment;
  unsigned char global_sig[64];
  crypto_sign_detached(global_sig, nullptr, reinterpret_cast<const unsigned char*>(global.data()),
                       global.size(), secret_key_);
  // Four lines: the untrusted comment, the base64 of tag, key id and signature (74 bytes), the
  // trusted comment, and the base64 of the global signature.
  return "untrusted comment: signature from a test key\n" + base64_encode(record) +
         "\ntrusted comment: " + std::string(trusted_comment) + "\n" +
         base64_encode(std::string(reinterpret_cast<const char*>(global_sig), 64)) + "\n";
}

}  // namespace orvane::test
