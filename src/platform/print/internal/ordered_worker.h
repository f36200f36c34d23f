// Runs tasks one after another on a thread of its own, in the order they
// were posted, while the caller goes on. At most `backlog` tasks wait:
// Post blocks beyond that, so that what waits stays bounded in memory.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace print {

class OrderedWorker {
 public:
  explicit OrderedWorker(size_t backlog);
  // Runs what was posted, then ends the thread.
  ~OrderedWorker();
  OrderedWorker(const OrderedWorker&) = delete;
  OrderedWorker& operator=(const OrderedWorker&) = delete;

  void Post(std::function<void()> task);
  // Returns once every task posted so far has run, but the last `unfinished`.
  void Drain(size_t unfinished = 0);

 private:
  void Run();

  const size_t backlog_;
  std::mutex mutex_;
  std::condition_variable work_;  // the thread waits for tasks
  std::condition_variable done_;  // Post waits for room, Drain for the end
  std::deque<std::function<void()>> tasks_;
  bool idle_ = false;  // the thread waits for work_
  bool busy_ = false;  // a task is running
  int waiting_ = 0;    // callers waiting for done_
  bool stopping_ = false;
  std::thread thread_;  // started last, once the rest is in place
};

}  // namespace print
