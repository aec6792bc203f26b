// Bad input on every route, and many clients at once: clear envelopes, nothing changed, nothing doubled.
#include <httplib.h>

#include <atomic>
#include <thread>

#include "tests/support/ledger_fingerprint.h"
#include "tests/support/ledger_invariants.h"
#include "tests/support/test_support.h"

namespace rmd::test {
namespace {

// Drives the server with malformed, oversized and concurrent requests and checks that each reply
// is a JSON envelope and that the ledger stays untouched. The first fixture seeds one vacant unit.
// Its main test sends every body in a fixed list to every POST route in kRoutes, and one hostile
// query string to each GET route, comparing a ledger fingerprint after every request. Narrower
// tests pin the exact refusal text for non-object, out-of-range and unparsable bodies, and the 413
// for a body over the size limit. The concurrency test has sixteen threads post payments in pairs
// that share a refCode, then counts winners, duplicate refusals and stored rows.
struct RouteUnderTest {
  const char* method;
  const char* path;
};

// Every application route.
const RouteUnderTest kRoutes[] = {
    {"GET", "/api/state"},
    {"POST", "/api/preset"},
    {"POST", "/api/settings"},
    {"POST", "/api/unit"},
    {"POST", "/api/run-billing"},
    {"POST", "/api/payment"},
    {"GET", "/api/payment-view"},
    {"POST", "/api/maintenance"},
    {"GET", "/api/maintenance-view"},
    {"POST", "/api/landlord-payout"},
    {"GET", "/api/landlord-payout-view"},
    {"POST", "/api/utility-reading"},
    {"POST", "/api/deposit-refund"},
    {"GET", "/api/deposit-refund-view"},
    {"POST", "/api/deposit-refund-view"},
    {"POST", "/api/escalate-rent"},
    {"POST", "/api/import-mpesa"},
    {"POST", "/api/assign-unmatched"},
    {"POST", "/api/template"},
    {"GET", "/api/report-preview"},
    {"POST", "/api/export-reports"},
};

// 10 * 1024 * 1024 = 10,485,760 copies of fill; three of these go into one body below, so that
// body is over 30 MiB.
std::string TenMegabytes(char fill) { return std::string(10 * 1024 * 1024, fill); }

class BadInputTest : public ServerTest {
 protected:
  // An ASSERT failure here ends the test before its body runs, so no route is ever tested against
  // a ledger without the unit.
  void SetUp() override {
    // A vacant unit: nothing can be billed, and every posting needs keys the bad bodies do not give.
    auto r = PostJson("/api/unit", Json{{"unitCode", "APT-1"},
                                        {"propertyName", "Court"},
                                        {"landlordName", "Owner"},
                                        {"monthlyRentKES", 10000}});
    ASSERT_EQ(r.status, 200) << r.body;
  }
};

TEST_F(BadInputTest, EveryRouteAnswersMalformedInputWithAnEnvelopeAndChangesNothing) {
  const std::string bigText = TenMegabytes('a');
  const std::vector<std::pair<std::string, std::string>> bodies = {
      {"not json", "this is not json"},
      {"lone brace", "{"},
      {"array", "[1,2,3]"},
      {"string", "\"hello\""},
      {"null", "null"},
      {"empty", ""},
      {"blank", "   \r\n\t "},
      {"wrong types",
       R"({"unitId":"1","amountKES":"5000","isSecurityDeposit":"yes","unitCode":7,"percentage":"10","costKES":[1],
           "agencyName":false,"defaultCommissionPct":"8","monthlyRentKES":{"v":1},"damageDeductionKES":null})"},
      {"huge numbers", R"({"unitId":1,"amountKES":1e300,"costKES":1e300,"percentage":1e300,"monthlyRentKES":1e300})"},
      {"overflowing number", R"({"amountKES":1e400})"},
      {"negative amounts",
       R"({"unitId":1,"amountKES":-5000,"costKES":-1,"percentage":-10,"damageDeductionKES":-1,"ratePerUnit":-1,
           "defaultCommissionPct":-1,"monthlyRentKES":-1,"unitCode":"APT-1","propertyName":"C","landlordName":"O"})"},
      {"NaN-like strings", R"({"unitId":1,"amountKES":"NaN","costKES":"Infinity","percentage":"-Infinity"})"},
      {"invalid UTF-8", "{\"unitCode\":\"\xff\xfe\xc3\",\"refCode\":\"\x80\"}"},
      {"unknown keys", R"({"drop":"table units","__proto__":{"x":1},"unitId":999999})"},
      {"10 MB strings", "{\"unitCode\":\"" + bigText + "\",\"refCode\":\"" + bigText + "\",\"csvText\":\"" + bigText +
                            "\"}"},
      {"deep nesting", std::string(100000, '[') + std::string(100000, ']')},
  };
  const auto file = dbPath_;
  // Taken once and compared after every single request, so the SCOPED_TRACE names the first route
  // and body that changed anything.
  std::string before = LedgerFingerprint(file);
  for (const auto& route : kRoutes) {
    for (const auto& [name, body] : bodies) {
      SCOPED_TRACE(std::string(route.method) + " " + route.path + " with " + name);
      HttpResult r;
      if (std::string(route.method) == "GET") {
        // GET routes ignore the body list and get one query string instead: a percent-encoded 0xFF
        // and NUL byte, escaped angle brackets, a non-numeric id and a negative unitId.
        r = Get(std::string(route.path) + "?no=%FF%00junk&id=abc&kind=%3Cscript%3E&unitId=-1");
      } else {
        r = Post(route.path, body);
      }
      // A status of 0 is treated as no reply at all, so a handler that dropped the connection
      // fails here before the status check.
      ASSERT_NE(r.status, 0) << "no reply";
      // A 200 is allowed here; the fingerprint check below is what shows that such a reply changed
      // nothing.
      EXPECT_TRUE(r.status == 200 || r.status == 400 || r.status == 404 || r.status == 500) << r.status;
      // With false as the third argument, parse returns a discarded value instead of throwing. A
      // reply that is not JSON, even one with status 200, therefore fails the assertion and shows
      // its first 200 characters.
      Json reply = Json::parse(r.body, nullptr, false);
      ASSERT_FALSE(reply.is_discarded()) << r.body.substr(0, 200);
      if (r.status != 200) {
        ASSERT_TRUE(reply.is_object());
        // value("ok", true) defaults to true, so a reply with no ok member fails just as one with
        // ok:true would.
        EXPECT_EQ(reply.value("ok", true), false);
        EXPECT_FALSE(reply.value("error", std::string()).empty());
      }
      EXPECT_EQ(LedgerFingerprint(file), before);
      // Breaking after the first body gives each GET route exactly one request.
      if (std::string(route.method) == "GET") break;  // a body means nothing to a GET
    }
  }
  // After every route has had its requests, the ledger's cross-table invariants must still hold.
  EXPECT_TRUE(LedgerInvariantsHold(Db()));
}

TEST_F(BadInputTest, SpecifiedRefusalsForBodiesThatAreNotObjects) {
  // A body that is valid JSON but not an object gets the generic 400 message, not a parser error.
  auto array = Post("/api/payment", "[1]");
  EXPECT_EQ(array.status, 400);
  EXPECT_EQ(array.body, R"({"ok":false,"error":"Please check the entered details and try again."})");
  // 1e300 parses as a finite double, so it reaches validation and is refused there with the same
  // generic 400.
  auto huge = Post("/api/payment", R"({"unitId":1,"amountKES":1e300,"refCode":"QWE1"})");
  EXPECT_EQ(huge.status, 400);
  EXPECT_EQ(huge.body, R"({"ok":false,"error":"Please check the entered details and try again."})");
  // A lone brace fails inside the JSON parser; this route answers 500, and the error carries the
  // parser's own text.
  auto brace = Post("/api/payment", "{");
  EXPECT_EQ(brace.status, 500);
  EXPECT_NE(brace.json()["error"].get<std::string>().find("parse error"), std::string::npos) << brace.body;
}

TEST_F(BadInputTest, OversizedBodyIsRefusedClearly) {
  // 65 * 1024 * 1024 = 68,157,440 spaces.
  std::string body(65 * 1024 * 1024, ' ');
  auto r = Post("/api/payment", body);
  EXPECT_EQ(r.status, 413);
  EXPECT_EQ(r.body, R"({"ok":false,"error":"The request is too large."})");
  // A follow-up GET shows the server still answers after refusing the large body.
  EXPECT_EQ(Get("/api/state").status, 200);
}

class ConcurrencyTest : public ServerTest {};

// Eight occupied units are billed for one month before the race, so each payment lands on a unit
// with an open bill.
TEST_F(ConcurrencyTest, SixteenClientsPostAndReadWithoutErrorsOrDoubles) {
  constexpr int kUnits = 8;
  for (int u = 1; u <= kUnits; ++u) {
    auto r = PostJson("/api/unit", Json{{"unitCode", "U-" + std::to_string(u)},
                                        {"propertyName", "Court"},
                                        {"landlordName", "Owner"},
                                        {"tenantName", "Tenant " + std::to_string(u)},
                                        {"monthlyRentKES", 10000},
                                        {"commissionPct", 8}});
    ASSERT_EQ(r.status, 200) << r.body;
  }
  ASSERT_EQ(PostJson("/api/run-billing", Json{{"billingMonth", "2026-11"}}).status, 200);

  // 16 clients × 12 rounds = 192 payment posts.
  constexpr int kClients = 16, kRounds = 12;
  std::atomic<int> ok{0}, duplicateRefusals{0}, unexpected{0}, stateReads{0};
  std::mutex failuresMutex;
  std::vector<std::string> failures;
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      for (int i = 0; i < kRounds; ++i) {
        // Pairs of clients race with the same M-Pesa code in every round: exactly one may win.
        std::string ref = "RACE" + std::to_string(c / 2) + "X" + std::to_string(i);
        // Clients c and c+1, for even c, share a ref. For example, clients 4 and 5 in round 2 both
        // send RACE2X2, but their unitIds are 1 + (4+2)%8 = 7 and 1 + (5+2)%8 = 8, and their
        // amounts differ. A refusal must therefore come from the refCode alone.
        Json body{{"unitId", 1 + (c + i) % kUnits}, {"amountKES", 1000.5 + c}, {"refCode", ref},
                  {"paymentMode", "M-Pesa Paybill"}};
        auto r = HttpPost(Port(), "/api/payment", body.dump());
        if (r.status == 200) {
          ++ok;
        } else if (r.status == 400 && r.body.find("DUPLICATE REF SHIELD") != std::string::npos) {
          ++duplicateRefusals;
        } else {
          ++unexpected;
          // The mutex guards only the failures vector; the counters are atomics and need no lock.
          std::lock_guard<std::mutex> lock(failuresMutex);
          failures.push_back(std::to_string(r.status) + " " + r.body.substr(0, 200));
        }
        // Rounds 0, 3, 6 and 9 also read state: four reads per client, 64 in all, interleaved with
        // other clients' writes.
        if (i % 3 == 0) {
          auto s = HttpGet(Port(), "/api/state");
          if (s.status == 200) {
            ++stateReads;
          } else {
            ++unexpected;
          }
        }
      }
    });
  }
  for (auto& t : clients) t.join();
  // Only the first recorded failure is printed.
  EXPECT_EQ(unexpected.load(), 0) << (failures.empty() ? "" : failures.front());
  // 8 pairs × 12 rounds = 96 distinct refCodes, so there must be exactly 96 wins and 96 duplicate
  // refusals.
  EXPECT_EQ(ok.load(), kClients / 2 * kRounds);
  EXPECT_EQ(duplicateRefusals.load(), kClients / 2 * kRounds);
  // The row count and the distinct refCode count must both be 96, which shows no refCode was
  // stored twice.
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS v FROM rent_payments;"), std::to_string(kClients / 2 * kRounds));
  EXPECT_EQ(Scalar("SELECT COUNT(DISTINCT ref_code) AS v FROM rent_payments;"), std::to_string(kClients / 2 * kRounds));
  EXPECT_EQ(Get("/api/state").status, 200);
  // Even under sixteen-way load, the dispatcher's recorded maximum inside its lock must stay 1,
  // i.e. requests never overlapped there.
  EXPECT_EQ(api_->Dispatcher().MaxInsideLock(), 1);
  EXPECT_TRUE(LedgerInvariantsHold(Db()));
}

}  // namespace
}  // namespace rmd::test
