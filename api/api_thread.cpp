// The HTTP server thread on cpp-httplib: one thread per connection, port fall-back, shutdown.
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>

#include "api/uapi.h"
#include "api/json_io.h"

namespace rmd {

namespace {

constexpr int kPortAttempts = 16;
// Largest request body accepted; a Paybill statement upload is the largest legitimate one.
constexpr size_t kMaxBodyBytes = 64u * 1024u * 1024u;

// Serves every accepted connection on a thread of its own, however many arrive at once. Threads that
// finish a connection wait a while for the next one instead of exiting: starting a thread costs more than
// a small request. At shutdown every connection in progress is finished and every thread joined.
class ThreadPerConnectionQueue : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override {
    std::vector<std::thread> done;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Threads that left their loop are joined outside the lock they still need on their way out.
      for (auto it : finished_) {
        done.push_back(std::move(*it));
        threads_.erase(it);
      }
      finished_.clear();
      pending_.push_back(std::move(fn));
      if (idle_ > 0) {
        --idle_;  // that waiting thread is now claimed for this connection
        wake_.notify_one();
      } else {
        threads_.emplace_back();
        auto self = std::prev(threads_.end());
        *self = std::thread([this, self] { Work(self); });
      }
    }
    for (auto& t : done) t.join();
  }

  void shutdown() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    // Only the accept loop enqueues, and it has ended: the list no longer changes.
    for (auto& t : threads_) {
      if (t.joinable()) t.join();
    }
    threads_.clear();
  }

 private:
  using ThreadList = std::list<std::thread>;
  static constexpr int kMaxIdleThreads = 16;

  void Work(ThreadList::iterator self) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (!pending_.empty()) {
        auto fn = std::move(pending_.front());
        pending_.pop_front();
        lock.unlock();
        try {
          fn();
        } catch (...) {
        }
        lock.lock();
        continue;
      }
      if (stopping_ || idle_ >= kMaxIdleThreads) break;
      ++idle_;
      bool claimed = wake_.wait_for(lock, std::chrono::seconds(30), [this] { return !pending_.empty() || stopping_; });
      if (!claimed || (stopping_ && pending_.empty())) {
        --idle_;
        break;
      }
    }
    finished_.push_back(self);
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> pending_;
  ThreadList threads_;
  std::vector<ThreadList::iterator> finished_;
  int idle_ = 0;
  bool stopping_ = false;
};

ApiRequest ToApiRequest(const httplib::Request& req) {
  ApiRequest out;
  out.method = req.method;
  out.path = req.path;
  auto q = req.target.find('?');
  if (q != std::string::npos) out.query = req.target.substr(q + 1);
  for (const auto& [k, v] : req.params) out.params.emplace(k, v);
  out.body = req.body;
  return out;
}

void WriteReply(const ApiReply& reply, httplib::Response& res) {
  res.status = reply.status;
  // The server itself writes "Connection: close" (one request per connection).
  for (const auto& [name, value] : reply.headers) {
    if (name != "Connection") res.set_header(name, value);
  }
  res.set_content(reply.body, reply.contentType);
}

}  // namespace

TRentalErpApiThread::TRentalErpApiThread(TRentalErpDB& db, const std::filesystem::path& programFolder,
                                         uint16_t port, std::string bindAddress)
    : dispatcher_(db, programFolder), bindAddress_(std::move(bindAddress)), port_(port) {}

TRentalErpApiThread::~TRentalErpApiThread() {
  StopServer();
  WaitFor();
}

std::unique_ptr<httplib::Server> TRentalErpApiThread::MakeServer() {
  auto server = std::make_unique<httplib::Server>();
  server->new_task_queue = [] { return new ThreadPerConnectionQueue(); };
  // One request per connection: the reply says Connection: close and the socket closes.
  server->set_keep_alive_max_count(1);
  // The library's default also sets SO_REUSEPORT, which would let a second copy of the program bind the
  // same port and take half the requests; the fall-back to the next port needs a plain bind.
  server->set_socket_options([this](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // Accepted connections inherit it: a reply's headers and body go out at once instead of the body
    // waiting for the client to acknowledge the headers.
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    listenSocket_ = sock;
  });
  server->set_payload_max_length(kMaxBodyBytes);
  server->set_read_timeout(30, 0);
  server->set_write_timeout(30, 0);
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    WriteReply(dispatcher_.HandleRequest(ToApiRequest(req)), res);
  };
  server->Get(".*", handler);
  server->Post(".*", handler);
  server->Put(".*", handler);
  server->Delete(".*", handler);
  server->Options(".*", handler);
  server->Patch(".*", handler);
  server->set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.status == 413) {
      WriteReply(ErrorReply("The request is too large.", 413), res);
    } else if (res.body.empty()) {
      WriteReply(ErrorReply("Requested action is not available.", res.status == 0 ? 404 : res.status), res);
    }
  });
  return server;
}

void TRentalErpApiThread::Start() { thread_ = std::thread([this] { Run(); }); }

void TRentalErpApiThread::Run() {
  for (int attempt = 0; attempt < kPortAttempts && !stopRequested_; ++attempt) {
    {
      std::lock_guard<std::mutex> lock(serverMutex_);
      server_ = MakeServer();
    }
    bool bound = false;
    if (port_.load() == 0) {
      // Port 0: any free port (tests); the bound one is kept for Port().
      int any = server_->bind_to_any_port(bindAddress_.c_str());
      if (any > 0) port_ = static_cast<uint16_t>(any);
      bound = any > 0;
    } else {
      bound = server_->bind_to_port(bindAddress_.c_str(), port_.load());
    }
    if (bound) {
      // The library listens with a backlog of 5: a burst of clients would have connections dropped and
      // retried a second later. Listening again on the same socket raises the backlog.
      if (listenSocket_ >= 0) ::listen(listenSocket_, SOMAXCONN);
      if (!stopRequested_) server_->listen_after_bind();
      break;
    }
    if (port_.load() == 0) break;
    port_ = static_cast<uint16_t>(port_.load() + 1);
  }
  finished_ = true;
}

bool TRentalErpApiThread::IsListening() const {
  std::lock_guard<std::mutex> lock(serverMutex_);
  return server_ && server_->is_running();
}

bool TRentalErpApiThread::WaitUntilListening(int timeoutMs) const {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (IsListening()) return true;
    if (finished_) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return IsListening();
}

void TRentalErpApiThread::StopServer() {
  stopRequested_ = true;
  // A stop that lands between bind and listen is not seen by the server: repeat until the loop ends.
  while (thread_.joinable() && !finished_) {
    {
      std::lock_guard<std::mutex> lock(serverMutex_);
      if (server_) server_->stop();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void TRentalErpApiThread::WaitFor() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace rmd
