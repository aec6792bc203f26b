// SIGINT and SIGTERM turned into an orderly stop request that any waiting part of the host can see.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace rmd {

class StopSignal {
 public:
  // Blocks SIGINT and SIGTERM in the calling thread (and so in every thread it starts later)
  // and takes them on a thread of its own. Call before starting any other thread.
  void Install();
  ~StopSignal();

  // Requests the stop (also what a signal does).
  void Request();
  bool Requested() const { return requested_; }
  // Waits until a stop is requested or the time has passed; true when requested.
  bool WaitFor(int milliseconds);
  void WaitForever();
  // Runs when a stop is requested (on the requesting thread). Runs at once when already requested.
  void OnStop(std::function<void()> callback);
  // A descriptor that becomes readable when a stop is requested (for poll loops).
  int ReadFd() const { return pipe_[0]; }

 private:
  std::atomic<bool> requested_{false};
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::function<void()>> callbacks_;
  std::thread waiter_;
  int pipe_[2] = {-1, -1};
};

}  // namespace rmd
