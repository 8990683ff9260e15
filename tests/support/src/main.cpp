// The test programs' main: gtest's, except that a run in which every case
// that ran was skipped exits with 77, which CTest reports as skipped. A run
// of a whole suite can then skip without hiding a failure, as a pattern
// matched in its output would.
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  const testing::UnitTest& run = *testing::UnitTest::GetInstance();
  if (result == 0 && run.test_to_run_count() > 0 && run.skipped_test_count() == run.test_to_run_count()) return 77;
  return result;
}
