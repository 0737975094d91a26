#include "terminal/startup/server_waiter.h"

#include <gtest/gtest.h>

#include <thread>

namespace orvane {
namespace {

using namespace std::chrono_literals;

const Url kServer = *Url::parse("http://pos:5199/");

// A probe that says yes from its `yes_from`-th call on (0: never), after `takes` each.
struct CountingProbe {
  int yes_from = 0;
  std::chrono::milliseconds takes{0};
  std::shared_ptr<int> calls = std::make_shared<int>(0);
  std::shared_ptr<std::string> seen = std::make_shared<std::string>();

  ServerProbe probe() const {
    return [*this](const Url& url) {
      *seen = url.href();
      std::this_thread::sleep_for(takes);
      ++*calls;
      return yes_from > 0 && *calls >= yes_from;
    };
  }
};

TEST(ProbeUntilLimit, ProbesAtOnceAndAfterEachPauseUntilAYes) {
  const struct {
    const char* name;
    int yes_from;
    std::chrono::nanoseconds limit;
    bool answer;
    int probes;
  } cases[] = {
      {"a server that answers at once", 1, 60s, true, 1},
      {"a server that answers the third probe", 3, 60s, true, 3},
      // The limit is only looked at after a failed probe: even a zero limit probes once.
      {"no time at all", 0, 0s, false, 1},
      {"a yes on the only probe of a zero limit counts", 1, 0s, true, 1},
  };
  for (const auto& c : cases) {
    CountingProbe counter{c.yes_from};
    EXPECT_EQ(probe_until_limit(kServer, counter.probe(), c.limit, 1ms), c.answer) << c.name;
    EXPECT_EQ(*counter.calls, c.probes) << c.name;
    EXPECT_EQ(*counter.seen, "http://pos:5199/") << c.name;
  }
}

// A probe that starts after the limit because the pause carried it there still counts.
TEST(ProbeUntilLimit, TheProbeAfterThePauseCountsEvenPastTheLimit) {
  CountingProbe counter{2};
  EXPECT_TRUE(probe_until_limit(kServer, counter.probe(), 300ms, 900ms));
  EXPECT_EQ(*counter.calls, 2);
}

// A failed probe that outlasts the limit ends the wait without another one.
TEST(ProbeUntilLimit, ASlowFailedProbePastTheLimitEndsTheWait) {
  CountingProbe counter{0, 400ms};
  EXPECT_FALSE(probe_until_limit(kServer, counter.probe(), 100ms, 1ms));
  EXPECT_EQ(*counter.calls, 1);
}

}  // namespace
}  // namespace orvane
