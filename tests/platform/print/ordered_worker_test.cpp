// The page thread's queue: tasks run in the order they were posted, a drain
// waits for all but the last few, and nothing posted is dropped at the end.
#include "platform/print/internal/ordered_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace print {
namespace {

TEST(OrderedWorker, RunsInOrderDrainsToTheGivenDepthAndFinishesWhatWasPosted) {
  std::vector<int> ran;
  std::atomic<int> finished = 0;
  {
    OrderedWorker worker(1);
    for (int i = 0; i < 20; ++i)
      worker.Post([&, i] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ran.push_back(i);
        ++finished;
      });
    worker.Drain(3);
    // At most three of the twenty are still queued or running.
    EXPECT_GE(finished.load(), 17);
    worker.Drain();
    EXPECT_EQ(finished.load(), 20);
    for (int i = 20; i < 30; ++i) worker.Post([&, i] { ran.push_back(i), ++finished; });
  }  // the destructor runs what is still queued
  ASSERT_EQ(ran.size(), 30u);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(ran[size_t(i)], i);
}

}  // namespace
}  // namespace print
