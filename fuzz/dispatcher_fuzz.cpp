// libFuzzer target: any bytes as the body of any application route, through the whole dispatcher.
// Every reply must be well-formed JSON; an error reply must be the {"ok":false,"error":...} envelope.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "api/uapi.h"
#include "ledger/udb.h"

namespace {

// Built once per process through the static in LLVMFuzzerTestOneInput, so every input runs against
// the same database and whatever earlier inputs posted to it. The folder name includes the process
// id, so parallel processes get separate databases. remove_all clears whatever an earlier process
// with the same id left there.
struct Fixture {
  std::filesystem::path folder;
  std::unique_ptr<TRentalErpDB> db;
  std::unique_ptr<rmd::RequestDispatcher> dispatcher;

  Fixture() {
    folder = std::filesystem::temp_directory_path() / ("rmd-fuzz-dispatcher-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    db = std::make_unique<TRentalErpDB>(folder / "data" / "rental_erp.sqlite3");
    int32_t id = 0;
    std::string message;
    // Seeds one unit with landlord and tenant details and one with blank contacts, so unit-based
    // routes meet both cases. The id and message outputs are not checked.
    db->SaveUnit("APT-1", "Court", "Owner", "0722000111", "Tenant", "0711000222", 10000, 500, 5000, 8, id, message);
    db->SaveUnit("APT-2", "Court", "Owner", "", "", "", 8000, 0, 0, 10, id, message);
    dispatcher = std::make_unique<rmd::RequestDispatcher>(*db, folder);
  }
};

struct RouteName {
  const char* method;
  const char* path;
};

const RouteName kRoutes[] = {
    {"GET", "/api/state"},          {"POST", "/api/preset"},          {"POST", "/api/settings"},
    {"POST", "/api/unit"},          {"POST", "/api/run-billing"},     {"POST", "/api/payment"},
    {"GET", "/api/payment-view"},   {"POST", "/api/maintenance"},     {"GET", "/api/maintenance-view"},
    {"POST", "/api/landlord-payout"}, {"GET", "/api/landlord-payout-view"}, {"POST", "/api/utility-reading"},
    {"POST", "/api/deposit-refund"}, {"POST", "/api/deposit-refund-view"}, {"POST", "/api/escalate-rent"},
    {"POST", "/api/import-mpesa"},  {"POST", "/api/assign-unmatched"}, {"GET", "/api/report-preview"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture fixture;
  if (size == 0) return 0;
  // The first byte picks the route modulo the 18 entries, so byte 20 selects entry 2, POST
  // /api/settings. The remaining bytes become the body.
  const RouteName& route = kRoutes[data[0] % (sizeof kRoutes / sizeof kRoutes[0])];
  rmd::ApiRequest request;
  request.method = route.method;
  request.path = route.path;
  request.body.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  if (request.method == "GET") {
    // The same bytes as query values.
    request.params.emplace("no", request.body);
    request.params.emplace("id", request.body);
    request.params.emplace("kind", request.body);
    request.params.emplace("unitId", request.body);
  }
  rmd::ApiReply reply = fixture.dispatcher->HandleRequest(request);
  // Every reply must have a content type that starts with application/json and a body that parses.
  // parse with exceptions turned off returns a discarded value instead of throwing.
  if (reply.contentType.rfind("application/json", 0) != 0) std::abort();
  auto parsed = nlohmann::json::parse(reply.body, nullptr, false);
  if (parsed.is_discarded()) std::abort();
  if (reply.status != 200) {
    // value("ok", true) makes a reply with no ok field fail this check, just like one whose ok is
    // true.
    if (!parsed.is_object() || parsed.value("ok", true) || !parsed.contains("error")) std::abort();
    if (reply.status != 400 && reply.status != 404 && reply.status != 500) std::abort();
  }
  return 0;
}
