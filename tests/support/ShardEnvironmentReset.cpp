// A test program run as one share of its tests (GoogleTest's sharding, as CI
// runs the suite) learns its share from two environment variables. Tests that
// start this same program again as a helper process, to compare two runs or to
// play a peer, would pass them on, and the helper would then run only its own
// share of the tests its filter names: often none. Once GoogleTest has chosen
// this process's share, the variables are dropped so helpers run what they ask.
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class ShardEnvironmentReset : public testing::EmptyTestEventListener {
 public:
  // Called after GoogleTest has filtered the tests by share.
  void OnTestProgramStart(const testing::UnitTest&) override {
    unsetenv("GTEST_TOTAL_SHARDS");
    unsetenv("GTEST_SHARD_INDEX");
  }
};

const bool registered = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new ShardEnvironmentReset);
  return true;
}();

}  // namespace
