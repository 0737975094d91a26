/*
 * Starts NativeThread with a stack size, a callable and an optional name, then checks from inside
 * the thread what the system gave it, that a detached thread still runs, and that a refused stack
 * size comes back as a failure without running the callable.
 */
#include "platform/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <future>

namespace orvane {
namespace {

TEST(NativeThread, RunsWithTheChosenStackAndName) {
  std::size_t stack = 0;
  char name[32] = "";
  auto thread = NativeThread::start(
      8 * 1024 * 1024,
      [&] {
        pthread_attr_t attributes;
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &stack);
        pthread_attr_destroy(&attributes);
        pthread_getname_np(pthread_self(), name, sizeof name);
      },
      "orvane-context-builder");
  ASSERT_TRUE(thread.has_value()) << thread.error().message;
  thread->join();
  // At least rather than equal, so a larger stack than the one asked for still passes.
  EXPECT_GE(stack, 8u * 1024 * 1024);
  EXPECT_STREQ(name, "orvane-context-");  // cut to the 15 bytes the system keeps
}

TEST(NativeThread, DetachedThreadRunsToItsEnd) {
  std::promise<void> ran;
  auto thread = NativeThread::start(2 * 1024 * 1024, [&] { ran.set_value(); });
  ASSERT_TRUE(thread.has_value());
  thread->detach();
  ran.get_future().wait();
}

TEST(NativeThread, AStackTheSystemRefusesIsAFailureValue) {
  bool ran = false;
  const auto thread = NativeThread::start(1, [&] { ran = true; });
  ASSERT_FALSE(thread.has_value());
  EXPECT_EQ(thread.error().message, "Invalid argument");
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace orvane
