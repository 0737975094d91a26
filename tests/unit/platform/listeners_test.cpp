/*
 * Tests listening_tcp_pids, which lists the TCP listeners of one address family on a port together
 * with the pid that holds each, and process_user, which names the user a pid runs as. owners()
 * turns one listing into a sorted list of pids, so comparisons ignore order; a failed listing
 * counts as a test failure and gives an empty list. LocalListener opens a listener in this process
 * and ListeningChild opens one in a child process.
 */
#include "platform/listeners.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "support/listening_sockets.h"

namespace orvane {
namespace {

using test::ListeningChild;
using test::LocalListener;

std::vector<std::optional<int32_t>> owners(AddressFamily family, uint16_t port) {
  const auto table = listening_tcp_pids(family, port);
  EXPECT_TRUE(table);
  std::vector<std::optional<int32_t>> pids;
  if (table) {
    for (const auto& listener : *table) pids.push_back(listener.owner_pid);
  }
  // std::optional orders an empty value before any pid, so a listener with no known holder sorts
  // first.
  std::sort(pids.begin(), pids.end());
  return pids;
}

TEST(ListeningTcpPids, FindsTheProcessThatHoldsEachListener) {
  LocalListener ours(AF_INET, 0);
  ASSERT_TRUE(ours.ok());
  const uint16_t port = ours.port();
  // The child listens on the same port number in the other family, so each family's listing must
  // hold only its own holder.
  ListeningChild theirs(AF_INET6, port);
  ASSERT_TRUE(theirs.ok());

  using Pids = std::vector<std::optional<int32_t>>;
  EXPECT_EQ(owners(AddressFamily::ipv4, port), Pids{::getpid()});
  EXPECT_EQ(owners(AddressFamily::ipv6, port), Pids{theirs.pid()});
}

TEST(ListeningTcpPids, ASharedSocketCountsOncePerHolder) {
  LocalListener ours(AF_INET, 0);
  ASSERT_TRUE(ours.ok());
  ListeningChild sharer(ours);
  ASSERT_TRUE(sharer.ok());
  // Both processes hold the one socket, so it is listed once for each; the expected pair is built
  // in ascending order to match the sorted result.
  const std::vector<std::optional<int32_t>> expected = {std::min(::getpid(), sharer.pid()),
                                                        std::max(::getpid(), sharer.pid())};
  EXPECT_EQ(owners(AddressFamily::ipv4, ours.port()), expected);
}

TEST(ListeningTcpPids, OnlyListeningSocketsOnThePortCount) {
  LocalListener listener(AF_INET, 0);
  ASSERT_TRUE(listener.ok());
  // A connection to the port and the accepted socket share its port number but do not listen.
  const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(listener.port());
  ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Three sockets now use the port: the listener, the client's connection and the accepted socket.
  const int accepted = ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(accepted, 0);

  // Of those three, only the listener counts, and nothing shows up under IPv6.
  EXPECT_EQ(owners(AddressFamily::ipv4, listener.port()).size(), 1u);
  EXPECT_TRUE(owners(AddressFamily::ipv6, listener.port()).empty());
  ::close(accepted);
  ::close(client);

  uint16_t closed = 0;
  {
    LocalListener gone(AF_INET, 0);
    // The listener closes at the end of this block, so afterwards its port has no holder to list.
    closed = gone.port();
  }
  EXPECT_TRUE(owners(AddressFamily::ipv4, closed).empty());
}

TEST(ProcessUser, IsTheEffectiveUserAndAnEndedProcessSaysWhy) {
  const auto own = process_user(static_cast<uint32_t>(::getpid()));
  ASSERT_TRUE(own) << own.error().message;
  // The process's own pid must map to the same user that own_user reports.
  EXPECT_EQ(*own, own_user());

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  // Collecting the child removes its /proc entry, so the lookup below must fail.
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const auto ended = process_user(static_cast<uint32_t>(child));
  ASSERT_FALSE(ended);
  // The message is the status file's path followed by the system's text for the error.
  EXPECT_EQ(ended.error().message,
            "/proc/" + std::to_string(child) + "/status: No such file or directory");
}

}  // namespace
}  // namespace orvane
