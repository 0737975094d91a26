#pragma once
// A test process that is about to be ended by ctest's time-out first prints the stacks of
// its threads: a hang then says where it hangs instead of only that it did. Linking the
// object library orvane_test_timeout_watch is all a test program does for it; ctest hands
// each test its time-out in ORVANE_TEST_TIMEOUT (seconds), and without it nothing is watched.
