// The local API: the HTTP server thread, the request dispatcher and the route tables.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

class TRentalErpDB;
namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace rmd {

struct ApiRequest {
  std::string method;
  std::string path;
  std::string query;                               // raw query string
  std::multimap<std::string, std::string> params;  // decoded query fields
  std::string body;

  // First value of a query field, or the fallback.
  std::string Param(const std::string& name, const std::string& fallback = "") const;
};

struct ApiReply {
  int status = 200;
  std::string contentType = "application/json; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // Pure formatting from records already read, run after the request lock is released so that one
  // client's documents are built while the next client's posting runs.
  std::function<void(ApiReply&)> finish;
};

// What an endpoint can reach: the ledger and the program folder.
struct ApiContext {
  TRentalErpDB& db;
  std::filesystem::path programFolder;
};

using RouteHandler = ApiReply (*)(ApiContext&, const ApiRequest&);

struct Route {
  std::string_view method;
  std::string_view path;
  RouteHandler handler;
};

// Route groups, one per endpoint file; the dispatcher walks them in this order.
std::span<const Route> StateRoutes();
std::span<const Route> SettingsRoutes();
std::span<const Route> BillingRoutes();
std::span<const Route> PostingRoutes();
std::span<const Route> StatementRoutes();

// Answers requests before the application routes; returns nothing when it declines the path.
struct SuiteReply {
  int status = 200;
  std::string contentType;
  std::string body;
};
using SuiteRouter = std::function<std::optional<SuiteReply>(const std::string& method, const std::string& path,
                                                            const std::string& query, const std::string& body)>;

// Runs one request through the whole dispatch (suite router, UI files, application routes).
// Exposed so tests and fuzzers can drive it without sockets.
class RequestDispatcher {
 public:
  RequestDispatcher(TRentalErpDB& db, std::filesystem::path programFolder);
  ApiReply HandleRequest(const ApiRequest& request);
  void SetSuiteRouter(SuiteRouter router) { suiteRouter_ = std::move(router); }

  // Test hook: the most requests ever seen inside the request lock at once (must stay 1).
  int MaxInsideLock() const { return maxInside_.load(); }

 private:
  ApiReply HandleApplication(const ApiRequest& request);

  ApiContext context_;
  std::mutex requestLock_;
  std::atomic<int> inside_{0};
  std::atomic<int> maxInside_{0};
  SuiteRouter suiteRouter_;
};

// The HTTP server thread: binds 19020 or the next free port up to 15 above, serves until stopped.
class TRentalErpApiThread {
 public:
  TRentalErpApiThread(TRentalErpDB& db, const std::filesystem::path& programFolder, uint16_t port,
                      std::string bindAddress = "0.0.0.0");
  ~TRentalErpApiThread();
  TRentalErpApiThread(const TRentalErpApiThread&) = delete;
  TRentalErpApiThread& operator=(const TRentalErpApiThread&) = delete;

  void Start();
  void StopServer();
  void WaitFor();
  // Port of the current (or next) bind attempt.
  uint16_t Port() const { return port_.load(); }
  // True once the server accepts connections.
  bool IsListening() const;
  // Blocks until listening or the bind loop gave up; returns IsListening().
  bool WaitUntilListening(int timeoutMs) const;

  RequestDispatcher& Dispatcher() { return dispatcher_; }

 private:
  void Run();
  std::unique_ptr<httplib::Server> MakeServer();

  RequestDispatcher dispatcher_;
  std::string bindAddress_;
  std::atomic<uint16_t> port_;
  std::atomic<bool> finished_{false};
  int listenSocket_ = -1;  // set while binding, on the server thread
  std::atomic<bool> stopRequested_{false};
  mutable std::mutex serverMutex_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
};

}  // namespace rmd
