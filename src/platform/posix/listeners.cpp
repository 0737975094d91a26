/*
 * Finds the processes that listen on a TCP port. It reads the kernel's tcp or tcp6 table, keeps
 * the LISTEN rows whose local port matches, then walks every process's descriptor links under
 * /proc to map each row's socket inode to the pids that hold it. A row that no visible process
 * holds is still reported, without a pid, so the listener's owner uid is never lost. process_user
 * and own_user give effective user ids to compare with those owners.
 */
#include "platform/listeners.h"
#include "platform/posix/listen_table.h"
#include "platform/posix/fd.h"
#include "platform/posix/read_all.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace orvane {
namespace {

// The st column is hexadecimal, and the kernel's listening state is 10.
constexpr std::string_view kListenState = "0A";

// `missing` tells a file that is not there from one that cannot be read.
Result<std::string> read_whole(const std::string& path, bool& missing) {
  missing = false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    missing = errno == ENOENT;
    return fail(path + ": " + posix::errno_text(errno));
  }
  const posix::Fd owned(fd);
  auto text = posix::read_all(fd);
  if (!text) return fail(path + ": " + text.error().message);
  return text;
}

// Splits on runs of spaces and tabs and ignores them at either end, so "  a\t b " gives {"a", "b"}
// and a blank line gives nothing.
std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

template <class T>
bool parse_number(std::string_view text, int base, T& value) {
  // Only the whole text counts: "1F90x", an empty text or a value too large for T fails.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

namespace posix {

// Columns: sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ...
std::optional<std::vector<ListeningSocket>> listening_sockets(std::string_view table,
                                                              uint16_t port) {
  std::vector<ListeningSocket> sockets;
  // The first line holds the column names.
  bool header = true;
  while (!table.empty()) {
    const auto end = table.find('\n');
    const std::string_view line = table.substr(0, end);
    // A last line without a newline is taken whole and ends the loop.
    table.remove_prefix(end == std::string_view::npos ? table.size() : end + 1);
    if (header) {
      header = false;
      continue;
    }
    const auto fields = fields_of(line);
    // A blank line, such as one after the final newline, is skipped; a shorter non-blank row makes
    // the whole table unreadable.
    if (fields.empty()) continue;
    if (fields.size() < 10) return std::nullopt;
    if (fields[3] != kListenState) continue;
    // The port follows the last colon, in hexadecimal: "0100007F:1F90" gives 0x1F90, that is 8080.
    const auto colon = fields[1].rfind(':');
    uint16_t local_port = 0;
    ListeningSocket socket;
    if (colon == std::string_view::npos ||
        !parse_number(fields[1].substr(colon + 1), 16, local_port) ||
        !parse_number(fields[7], 10, socket.uid) || !parse_number(fields[9], 10, socket.inode)) {
      return std::nullopt;
    }
    if (local_port == port) sockets.push_back(socket);
  }
  return sockets;
}

}  // namespace posix

namespace {

// Every process that holds one of `wanted` among its descriptors. Processes that end
// meanwhile, or whose descriptors we may not see, hold nothing as far as we can tell.
std::map<uint64_t, std::set<int32_t>> holders_of(const std::set<uint64_t>& wanted) {
  std::map<uint64_t, std::set<int32_t>> holders;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return holders;
  while (const dirent* process = ::readdir(proc)) {
    int32_t pid = 0;
    // Entries such as "self" are not numbers and are skipped; a signed parse of "-1" is caught by
    // the sign test.
    if (!parse_number(process->d_name, 10, pid) || pid <= 0) continue;
    const std::string fd_dir = std::string("/proc/") + process->d_name + "/fd";
    DIR* fds = ::opendir(fd_dir.c_str());
    // Fails for a process that has ended or whose descriptors this user may not list.
    if (fds == nullptr) continue;
    while (const dirent* fd = ::readdir(fds)) {
      if (fd->d_name[0] == '.') continue;
      char target[64];
      const std::string link = fd_dir + "/" + fd->d_name;
      const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
      // A link that fills the buffer may be cut short, so it is skipped rather than misread.
      if (n <= 0 || n >= static_cast<ssize_t>(sizeof target)) continue;
      std::string_view text(target, static_cast<std::size_t>(n));
      if (!text.starts_with("socket:[") || !text.ends_with("]")) continue;
      uint64_t inode = 0;
      // Strips the 8 characters of "socket:[" and the closing bracket: "socket:[4711]" gives
      // "4711".
      if (!parse_number(text.substr(8, text.size() - 9), 10, inode)) continue;
      if (wanted.contains(inode)) holders[inode].insert(pid);
    }
    ::closedir(fds);
  }
  ::closedir(proc);
  return holders;
}

}  // namespace

Result<std::vector<TcpListener>> listening_tcp_pids(AddressFamily family, uint16_t port) {
  const std::string path = family == AddressFamily::ipv4 ? "/proc/net/tcp" : "/proc/net/tcp6";
  bool missing = false;
  const auto table = read_whole(path, missing);
  if (!table) {
    // A kernel without IPv6 has no such table, and so no IPv6 listener either.
    if (family == AddressFamily::ipv6 && missing) return std::vector<TcpListener>{};
    return std::unexpected(table.error());
  }
  const auto sockets = posix::listening_sockets(*table, port);
  if (!sockets) return fail(path + ": a line of the table cannot be read");
  std::vector<TcpListener> listeners;
  // Without a matching row there is nothing to look for, so /proc is not walked.
  if (sockets->empty()) return listeners;

  std::set<uint64_t> inodes;
  for (const auto& socket : *sockets) inodes.insert(socket.inode);
  const auto holders = holders_of(inodes);
  for (const auto& socket : *sockets) {
    const auto found = holders.find(socket.inode);
    if (socket.inode == 0 || found == holders.end()) {
      listeners.push_back({std::nullopt, socket.uid});
      continue;
    }
    // One listener for each holding pid, in ascending order, so a socket shared after a fork gives
    // several entries with the same uid.
    for (const int32_t pid : found->second) listeners.push_back({pid, socket.uid});
  }
  return listeners;
}

Result<uint32_t> process_user(uint32_t pid) {
  bool missing = false;
  const std::string path = "/proc/" + std::to_string(pid) + "/status";
  const auto status = read_whole(path, missing);
  if (!status) return std::unexpected(status.error());
  // "Uid:" real, effective, saved and file-system user ids.
  const auto line = status->find("\nUid:");
  if (line == std::string::npos) return fail(path + ": no Uid line");
  const auto end = status->find('\n', line + 1);
  // Skips the newline and "Uid:". When no newline follows, the count runs past the end and substr
  // stops at the text's end.
  const auto ids = fields_of(std::string_view(*status).substr(line + 5, end - line - 5));
  uint32_t effective = 0;
  if (ids.size() < 2 || !parse_number(ids[1], 10, effective)) {
    return fail(path + ": no effective user id on its Uid line");
  }
  return effective;
}

uint32_t own_user() { return static_cast<uint32_t>(::geteuid()); }

}  // namespace orvane
