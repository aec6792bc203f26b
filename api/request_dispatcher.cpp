// One request through the dispatch: suite router first, then the UI files, then the application routes.
#include <exception>

#include "api/json_io.h"
#include "api/uapi.h"

namespace rmd {

namespace {

// Route groups in dispatch order; adding an endpoint file adds one line here.
using RouteGroup = std::span<const Route> (*)();
const RouteGroup kRouteGroups[] = {
    &StateRoutes, &SettingsRoutes, &BillingRoutes, &PostingRoutes, &StatementRoutes,
};

const Route* FindRoute(const std::string& method, const std::string& path) {
  for (auto group : kRouteGroups) {
    for (const Route& route : group()) {
      if (route.method == method && route.path == path) return &route;
    }
  }
  return nullptr;
}

class InsideCounter {
 public:
  InsideCounter(std::atomic<int>& counter, std::atomic<int>& most) : counter_(counter) {
    int now = ++counter_;
    int seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
  }
  ~InsideCounter() { --counter_; }

 private:
  std::atomic<int>& counter_;
};

}  // namespace

RequestDispatcher::RequestDispatcher(TRentalErpDB& db, std::filesystem::path programFolder)
    : context_{db, std::move(programFolder)} {}

ApiReply RequestDispatcher::HandleRequest(const ApiRequest& request) {
  if (suiteRouter_) {
    if (auto suite = suiteRouter_(request.method, request.path, request.query, request.body)) {
      ApiReply reply;
      reply.status = suite->status;
      reply.contentType = suite->contentType;
      reply.body = std::move(suite->body);
      reply.headers = {{"Connection", "close"}, {"Cache-Control", "no-cache"}};
      return reply;
    }
  }
  ApiRequest effective = request;
  if (effective.path.empty()) effective.path.push_back('/');
  try {
    // The UI files are served without the request lock, and only these two names:
    // no part of the request ever becomes part of a file path.
    if (effective.method == "GET" && (effective.path == "/" || effective.path == "/index.html")) {
      return ServeFile(context_.programFolder / "ui" / "index.html", "text/html; charset=utf-8");
    }
    if (effective.method == "GET" && effective.path == "/fonts/fontawesome.ttf") {
      return ServeFile(context_.programFolder / "ui" / "fontawesome.ttf", "font/ttf");
    }
    ApiReply reply = HandleApplication(effective);
    if (reply.finish) {
      auto finish = std::move(reply.finish);
      reply.finish = nullptr;
      finish(reply);
    }
    return reply;
  } catch (const std::exception& e) {
    return ErrorReply(e.what(), 500);
  } catch (...) {
    return ErrorReply("Unexpected error.", 500);
  }
}

ApiReply RequestDispatcher::HandleApplication(const ApiRequest& request) {
  std::lock_guard<std::mutex> lock(requestLock_);
  InsideCounter inside(inside_, maxInside_);
  const Route* route = FindRoute(request.method, request.path);
  if (!route) return ErrorReply("Requested action is not available.", 404);
  return route->handler(context_, request);
}

}  // namespace rmd
