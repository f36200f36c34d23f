#include "platform/print/internal/ordered_worker.h"

namespace print {

OrderedWorker::OrderedWorker(size_t backlog) : backlog_(backlog ? backlog : 1), thread_([this] { Run(); }) {}

OrderedWorker::~OrderedWorker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_one();
  thread_.join();
}

void OrderedWorker::Post(std::function<void()> task) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (tasks_.size() >= backlog_) {
    if (idle_) work_.notify_one();
    ++waiting_;
    done_.wait(lock, [this] { return tasks_.size() < backlog_; });
    --waiting_;
  }
  tasks_.push_back(std::move(task));
  // Waking a thread costs two switches of the processor: an idle thread is
  // woken once two tasks wait (Drain and the end wake it for fewer).
  const bool wake = idle_ && tasks_.size() >= 2;
  lock.unlock();
  if (wake) work_.notify_one();
}

void OrderedWorker::Drain(size_t unfinished) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (tasks_.size() + (busy_ ? 1 : 0) <= unfinished) return;
  if (idle_) work_.notify_one();
  ++waiting_;
  done_.wait(lock, [&] { return tasks_.size() + (busy_ ? 1 : 0) <= unfinished; });
  --waiting_;
}

void OrderedWorker::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (tasks_.empty() && !stopping_) {
      idle_ = true;
      work_.wait(lock, [this] { return !tasks_.empty() || stopping_; });
      idle_ = false;
    }
    if (tasks_.empty()) return;  // stopping, and nothing left to run
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    busy_ = true;
    bool wake = waiting_ > 0;  // room for a Post that waits
    lock.unlock();
    if (wake) done_.notify_all();
    task();
    lock.lock();
    busy_ = false;
    if (waiting_ > 0) {
      // Woken under the lock, a waiter would only wait again for it.
      lock.unlock();
      done_.notify_all();
      lock.lock();
    }
  }
}

}  // namespace print
