#include "platform/print/internal/ordered_worker.h"

namespace print {

OrderedWorker::OrderedWorker(size_t backlog) : backlog_(backlog ? backlog : 1), thread_([this] { Run(); }) {}

OrderedWorker::~OrderedWorker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void OrderedWorker::Post(std::function<void()> task) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return tasks_.size() < backlog_; });
  tasks_.push_back(std::move(task));
  lock.unlock();
  changed_.notify_all();
}

void OrderedWorker::Drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return tasks_.empty() && !busy_; });
}

void OrderedWorker::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !tasks_.empty() || stopping_; });
    if (tasks_.empty()) return;  // stopping, and nothing left to run
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    busy_ = true;
    lock.unlock();
    changed_.notify_all();  // room for the next Post
    task();
    lock.lock();
    busy_ = false;
    changed_.notify_all();  // for Drain
  }
}

}  // namespace print
