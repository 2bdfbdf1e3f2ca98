// A test program run as one share of its tests (GTEST_TOTAL_SHARDS and
// GTEST_SHARD_INDEX in its environment) has chosen its tests by the time the
// program starts running them. Tests that start this same program again to
// run one named test in a second process must not pass the share on: the
// child would run only its share of that one test, usually nothing, and
// report success with no output. So the share is dropped from the
// environment once it has been applied.
#include <gtest/gtest.h>
#include <stdlib.h>

namespace {

class ShardEnvironment : public testing::EmptyTestEventListener {
 public:
  void OnTestProgramStart(const testing::UnitTest&) override {
    unsetenv("GTEST_TOTAL_SHARDS");
    unsetenv("GTEST_SHARD_INDEX");
  }
};

// Registered before main runs the tests; the listener list owns it.
const bool registered = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new ShardEnvironment);
  return true;
}();

}  // namespace
