// SIGINT and SIGTERM turned into an orderly stop request.
#include "host/stop_signal.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>

namespace rmd {

void StopSignal::Install() {
  // Without a pipe, ReadFd() returns -1 and poll loops rely on their timeout instead.
  if (pipe(pipe_) != 0) pipe_[0] = pipe_[1] = -1;
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  // Signals blocked here are taken synchronously by sigwait, so Request runs on an ordinary thread
  // and never inside a signal handler.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  waiter_ = std::thread([this, set] {
    int sig = 0;
    while (sigwait(&set, &sig) == 0) {
      if (sig == SIGINT || sig == SIGTERM) {
        Request();
        return;
      }
    }
  });
  waiter_.detach();
}

StopSignal::~StopSignal() {
  if (pipe_[0] >= 0) close(pipe_[0]);
  if (pipe_[1] >= 0) close(pipe_[1]);
}

void StopSignal::Request() {
  std::vector<std::function<void()>> callbacks;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The exchange under the lock lets only the first request through; every later call returns at
    // once.
    if (requested_.exchange(true)) return;
    callbacks.swap(callbacks_);
  }
  if (pipe_[1] >= 0) {
    char c = 1;
    // Nothing reads this byte, so the pipe stays readable for every later poll.
    ssize_t ignored = write(pipe_[1], &c, 1);
    (void)ignored;
  }
  cv_.notify_all();
  // Callbacks run outside the lock, so a callback may call OnStop or Requested without deadlock.
  for (auto& callback : callbacks) callback();
}

bool StopSignal::WaitFor(int milliseconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  return cv_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return requested_.load(); });
}

void StopSignal::WaitForever() {
  std::unique_lock<std::mutex> lock(mutex_);
  cv_.wait(lock, [this] { return requested_.load(); });
}

void StopSignal::OnStop(std::function<void()> callback) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // This check uses the same lock as Request, so each callback is either queued before the swap
    // or run below, never lost and never run twice.
    if (!requested_) {
      callbacks_.push_back(std::move(callback));
      return;
    }
  }
  callback();
}

}  // namespace rmd
