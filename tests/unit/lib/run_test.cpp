/*
 * Checks build_context_on_own_thread from both ends. A builder that succeeds must have run on a
 * thread with a set name and a large enough stack, and its context must reach the caller; a
 * builder that fails must end the process with a fixed status and one line of error text.
 */
#include "lib/run.hpp"

#include <gtest/gtest.h>

#include <pthread.h>

#include <string>

namespace pirsel::app {
namespace {

TEST(ContextThread, BuildsOnANamedThreadWithAnEightMebibyteStack) {
  std::string thread_name;
  std::size_t stack_size = 0;
  const platform::Context context = build_context_on_own_thread([&]() -> Result<platform::Context> {
    // Linux limits a thread name to 16 bytes with its terminating NUL, so this buffer holds any
    // name whole.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    thread_name = name;
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack_size);
    pthread_attr_destroy(&attributes);
    platform::Context built;
    built.product_name = "Pirsel";
    return built;
  });
  EXPECT_EQ(context.product_name, "Pirsel");
  EXPECT_EQ(thread_name, "gen-context");
  EXPECT_GE(stack_size, 8u * 1024 * 1024);
}

TEST(ContextThreadDeathTest, AFailedBuildEndsTheProcessWithStatus101AndOneLine) {
  EXPECT_EXIT(build_context_on_own_thread(
                  []() -> Result<platform::Context> { return make_error("bad version \"x\""); }),
              testing::ExitedWithCode(101),
              "^creating the generated context failed: bad version \"x\"\n$");
}

}  // namespace
}  // namespace pirsel::app
