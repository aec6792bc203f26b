// The postings endpoints through real HTTP requests: keys, defaults, replies, refusals and documents.
#include <httplib.h>

#include <gtest/gtest.h>

#include "tests/support/ledger_invariants.h"
#include "tests/support/posting_fixtures.h"
#include "tests/support/test_support.h"

namespace rmd::test {
namespace {

// After each test, TearDown checks the ledger invariants, so every test here must leave the ledger
// consistent, refusal cases included.
class PostingRoutesTest : public ServerTest {
 protected:
  // Uses EXPECT, so a broken invariant is reported without stopping the other checks of the test.
  void TearDown() override { EXPECT_TRUE(LedgerInvariantsHold(Db())); }

  // APT-B4 (id 1): rent 25,000.00 at commission 8, a rent payment of 10,000.00 (landlord payable 9,200.00,
  // arrears -10,000.00) and a deposit of 20,000.00.
  int32_t SeedUnit() {
    // Every field except rent keeps the UnitInput default, which gives commission 8. The landlord
    // payable then follows as 10,000 × (1 − 0.08) = 9,200.
    UnitInput input;
    input.rent = 25000;
    int32_t unit = AddUnit(Db(), input);
    // Keeps the rent payment's reference so that the payout refusals can reuse it across tables.
    rentRef_ = PayRent(Db(), unit, 10000).ref_code;
    PayDeposit(Db(), unit, 20000);
    return unit;
  }

  // Empty until SeedUnit runs.
  std::string rentRef_;

  // Lowers only the bytes A to Z and leaves every other byte as it is; for example "RNT-QK12"
  // becomes "rnt-qk12".
  static std::string LowerAscii(std::string text) {
    for (char& ch : text) {
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return text;
  }

  // Joins the member names in the order the reply object gives them, each followed by a comma, for
  // example "ok,voucherNo,voucherHTML,". Comparing this string pins both the set of members and
  // their order.
  static std::string Members(const Json& reply) {
    std::string names;
    for (const auto& [key, value] : reply.items()) names += key + ",";
    return names;
  }
};

// The same five malformed bodies are sent to all five posting routes. Blank, whitespace-only,
// array and bare-string bodies give the generic 400. An unfinished object gives a 500 whose parser
// message is not compared.
TEST_F(PostingRoutesTest, BodyProblemsAreRefusedTheSameWayOnEveryPosting) {
  struct Case {
    const char* body;
    int status;
    const char* error;  // empty: the parser's own message, not checked word for word
  };
  const Case cases[] = {
      {.body = "", .status = 400, .error = "Please check the entered details and try again."},
      {.body = "  \r\n ", .status = 400, .error = "Please check the entered details and try again."},
      {.body = "[1,2]", .status = 400, .error = "Please check the entered details and try again."},
      {.body = "\"text\"", .status = 400, .error = "Please check the entered details and try again."},
      {.body = "{", .status = 500, .error = ""},
  };
  for (const char* path :
       {"/api/maintenance", "/api/landlord-payout", "/api/utility-reading", "/api/deposit-refund", "/api/escalate-rent"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(path) + " <" + c.body + ">");
      HttpResult r = Post(path, c.body);
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(r.contentType, "application/json; charset=utf-8");
      EXPECT_EQ(r.json()["ok"], false);
      // An empty error string means only ok:false and the status are checked.
      if (*c.error) {
        EXPECT_EQ(r.body, std::string(R"({"ok":false,"error":")") + c.error + "\"}");
      }
    }
  }
}

// With no chargeTo, the repair is charged to the landlord: 9,200 − 3,000 = 6,200 net payable. The
// phone "0733 000 111" appears as +254733000111.
TEST_F(PostingRoutesTest, MaintenanceChargesTheLandlordByDefault) {
  SeedUnit();
  HttpResult r = Post("/api/maintenance",
                      R"({"unitId":1,"issueTitle":"Burst kitchen pipe","artisanName":"Peter Mwangi",)"
                      R"("artisanPhone":"0733 000 111","costKES":3000,"notes":"Replaced 2m of pipe"})");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.Header("Connection"), "close");
  Json reply = r.json();
  EXPECT_EQ(Members(reply), "ok,workOrderNo,workOrderHTML,");
  EXPECT_EQ(reply["ok"], true);
  EXPECT_EQ(reply["workOrderNo"], "MNT-2026-0001");
  const std::string html = reply["workOrderHTML"];
  EXPECT_NE(html.find("MAINTENANCE WORK ORDER"), std::string::npos);
  EXPECT_NE(html.find("LANDLORD PAYABLE DEDUCTION"), std::string::npos);
  EXPECT_NE(html.find("Net Landlord Payable After Repair: KES 6,200.00"), std::string::npos);
  EXPECT_NE(html.find("KES 3,000.00"), std::string::npos);
  EXPECT_NE(html.find("Kenya Shillings Three Thousand Only"), std::string::npos);
  EXPECT_NE(html.find("+254733000111"), std::string::npos);
  // With no refCode given, the stored ref_code equals the work order number.
  EXPECT_EQ(Scalar("SELECT charge_to || ' ' || ref_code || ' ' || landlord_payable_kes AS v "
                   "FROM maintenance_orders JOIN units ON units.id = unit_id;"),
            "LANDLORD MNT-2026-0001 6200.0");

  // Viewing it again gives the same document.
  HttpResult view = Get("/api/maintenance-view?no=MNT-2026-0001");
  ASSERT_EQ(view.status, 200);
  EXPECT_EQ(view.body, r.body);
}

// Charged to the tenant, the arrears go from −10,000 by +1,500 to −8,500. The reference is
// upper-cased.
TEST_F(PostingRoutesTest, MaintenanceChargedToTheTenantAndItsRefusals) {
  SeedUnit();
  HttpResult tenant = Post("/api/maintenance", R"({"unitId":1,"issueTitle":"Broken window","artisanName":"Peter",)"
                                               R"("costKES":1500,"chargeTo":"tenant","refCode":"qk7rt55"})");
  ASSERT_EQ(tenant.status, 200) << tenant.body;
  const std::string html = tenant.json()["workOrderHTML"];
  EXPECT_NE(html.find("TENANT DAMAGE / ARREARS CHARGE"), std::string::npos);
  EXPECT_NE(html.find("Updated Tenant Arrears: KES -8,500.00"), std::string::npos);
  EXPECT_NE(html.find("<code>QK7RT55</code>"), std::string::npos);

  struct Case {
    const char* name;
    const char* body;
    const char* error;
  };
  // Checked order, as the expected messages show: the issue text comes before the cost, and the
  // cost before the unit. 10,000 exceeds the 9,200 still payable, which the tenant charge does not
  // reduce. The trimmed, upper-cased reference collides with the tenant order. Cost "500" counts
  // as absent. A string unitId gives not found. An unknown chargeTo is refused.
  const Case cases[] = {
      {.name = "over-deduction", .body = R"({"unitId":1,"issueTitle":"Roof","artisanName":"Peter","costKES":10000})",
       .error = "OVER-DEDUCTION SHIELD: Landlord repair cost (KES 10,000.00) exceeds available net landlord payable "
                "(KES 9,200.00)."},
      {.name = "reference used", .body = R"({"unitId":1,"issueTitle":"Roof","artisanName":"Peter","costKES":10,)"
                                         R"("refCode":" QK7RT55 "})",
       .error = R"(DUPLICATE REF SHIELD: Reference \"QK7RT55\" was already used on MNT-2026-0001.)"},
      {.name = "numbers sent as strings count as absent",
       .body = R"({"unitId":"1","issueTitle":"Roof","artisanName":"Peter","costKES":"500"})",
       .error = "Work order cost must be greater than KES 0.00."},
      {.name = "unit id as a string", .body = R"({"unitId":"1","issueTitle":"Roof","artisanName":"Peter","costKES":5})",
       .error = "Selected rental unit was not found."},
      {.name = "unknown target", .body = R"({"unitId":1,"issueTitle":"Roof","artisanName":"Peter","costKES":5,)"
                                         R"("chargeTo":"AGENCY"})",
       .error = "Charge target must be LANDLORD or TENANT."},
      {.name = "empty object", .body = "{}", .error = "Please describe the maintenance issue or repair task."},
  };
  // The fingerprint is taken once and compared after every refusal, which proves that none of them
  // wrote to the ledger.
  const std::string before = LedgerFingerprint(Db());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpResult r = Post("/api/maintenance", c.body);
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.body, std::string(R"({"ok":false,"error":")") + c.error + "\"}");
    EXPECT_EQ(LedgerFingerprint(Db()), before);
  }

  // An unknown number and a missing "no" parameter give the same 404 body.
  HttpResult missing = Get("/api/maintenance-view?no=MNT-2026-0099");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, R"({"ok":false,"error":"Maintenance work order not found."})");
  EXPECT_EQ(Get("/api/maintenance-view").body, R"({"ok":false,"error":"Maintenance work order not found."})");
}

// With no paymentMode given, the payout is recorded as Bank EFT, and the reference is upper-cased.
// Paying 5,000 out of 9,200 leaves 4,200.
TEST_F(PostingRoutesTest, LandlordPayoutRecordsBankEftByDefault) {
  SeedUnit();
  HttpResult r = Post("/api/landlord-payout", R"({"unitId":1,"amountKES":5000,"refCode":"eft-0042"})");
  ASSERT_EQ(r.status, 200) << r.body;
  Json reply = r.json();
  EXPECT_EQ(Members(reply), "ok,voucherNo,voucherHTML,");
  EXPECT_EQ(reply["voucherNo"], "LND-2026-0001");
  const std::string html = reply["voucherHTML"];
  EXPECT_NE(html.find("LANDLORD REMITTANCE VOUCHER"), std::string::npos);
  EXPECT_NE(html.find("KES 9,200.00"), std::string::npos);
  EXPECT_NE(html.find("KES 5,000.00"), std::string::npos);
  EXPECT_NE(html.find("KES 4,200.00"), std::string::npos);
  EXPECT_NE(html.find("Kenya Shillings Five Thousand Only"), std::string::npos);
  EXPECT_NE(html.find("Verified Net Landlord Disbursement"), std::string::npos);
  EXPECT_EQ(Scalar("SELECT payment_mode || '|' || ref_code AS v FROM landlord_payouts;"), "Bank EFT|EFT-0042");

  // Encoded spaces around the voucher number are trimmed before the lookup.
  HttpResult view = Get("/api/landlord-payout-view?no=%20LND-2026-0001%20");
  ASSERT_EQ(view.status, 200);
  EXPECT_EQ(view.body, r.body);

  // The rest of the balance, sent without an amount, by another channel.
  HttpResult rest = Post("/api/landlord-payout", R"({"unitId":1,"refCode":"B2C-77","paymentMode":"M-Pesa B2C"})");
  ASSERT_EQ(rest.status, 200) << rest.body;
  EXPECT_EQ(Scalar("SELECT amount_paid_kes || '|' || payment_mode AS v FROM landlord_payouts WHERE id = 2;"),
            "4200.0|M-Pesa B2C");
  EXPECT_DOUBLE_EQ(UnitValue(Db(), 1, "landlord_payable_kes"), 0);
}

// The body and the error are std::string because the duplicate-reference case is built at run time
// from rentRef_.
TEST_F(PostingRoutesTest, LandlordPayoutRefusals) {
  SeedUnit();
  struct Case {
    const char* name;
    std::string body;
    std::string error;
  };
  // 9,200.01 goes one cent past the 9,200.00 available. The lower-cased rent reference still
  // collides, naming RNT-2026-0001. A negative amount is refused, and so is a missing unit.
  const Case cases[] = {
      {.name = "above the verified balance", .body = R"({"unitId":1,"amountKES":9200.01,"refCode":"EFT-1"})",
       .error = "OVER-PAYOUT SHIELD: Requested payout (KES 9,200.01) exceeds net landlord balance after commission "
                "& repairs (KES 9,200.00)."},
      {.name = "no reference", .body = R"({"unitId":1,"amountKES":100})",
       .error = "Remittance reference code (Bank EFT / M-Pesa B2C / Cheque Ref) is required."},
      {.name = "reference of a rent payment, in lower case",
       .body = R"({"unitId":1,"amountKES":100,"refCode":")" + LowerAscii(rentRef_) + R"("})",
       .error = R"(DUPLICATE REF SHIELD: Reference \")" + rentRef_ + R"(\" was already recorded on RNT-2026-0001.)"},
      {.name = "negative amount", .body = R"({"unitId":1,"amountKES":-100,"refCode":"EFT-1"})",
       .error = "Remittance amount cannot be negative."},
      {.name = "no unit", .body = R"({"amountKES":100,"refCode":"EFT-1"})",
       .error = "Selected rental unit was not found."},
  };
  const std::string before = LedgerFingerprint(Db());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpResult r = Post("/api/landlord-payout", c.body);
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.body, R"({"ok":false,"error":")" + c.error + "\"}");
    EXPECT_EQ(LedgerFingerprint(Db()), before);
  }
  // The refusals wrote no voucher, so LND-2026-0001 does not exist.
  HttpResult missing = Get("/api/landlord-payout-view?no=LND-2026-0001");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, R"({"ok":false,"error":"Landlord remittance voucher not found."})");
}

// (135.25 − 120.5) = 14.75 units × 150 = 2,212.50, and the arrears start at 0, so they become
// 2,212.50. With no utilityType given, the type is "Water Sub-Meter".
TEST_F(PostingRoutesTest, UtilityReadingBillsTheTenant) {
  UnitInput input;
  AddUnit(Db(), input);
  HttpResult r = Post("/api/utility-reading", R"({"unitId":1,"prevReading":120.5,"currReading":135.25,)"
                                              R"("ratePerUnit":150,"readingDate":"2026-10-31"})");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body, R"({"ok":true,"id":1,"unitsUsed":14.75,"billAmountKES":2212.5,"arrearsAfterKES":2212.5})");
  EXPECT_EQ(Scalar("SELECT utility_type || '|' || reading_date AS v FROM utility_readings;"),
            "Water Sub-Meter|2026-10-31");
  EXPECT_DOUBLE_EQ(UnitValue(Db(), 1, "total_billed_kes"), 2212.50);

  // (140 − 135.25) = 4.75 × 150 = 712.50, and 2,212.50 + 712.50 = 2,925.00. With no readingDate,
  // the stored date is 2026-11-05.
  HttpResult second = Post("/api/utility-reading", R"({"unitId":1,"prevReading":135.25,"currReading":140,)"
                                                   R"("ratePerUnit":150,"utilityType":"Borehole Water"})");
  ASSERT_EQ(second.status, 200) << second.body;
  EXPECT_EQ(second.body, R"({"ok":true,"id":2,"unitsUsed":4.75,"billAmountKES":712.5,"arrearsAfterKES":2925.0})");
  EXPECT_EQ(Scalar("SELECT utility_type || '|' || reading_date AS v FROM utility_readings WHERE id = 2;"),
            "Borehole Water|2026-11-05");

  // A current reading below the previous one is refused before anything is billed.
  HttpResult lower = Post("/api/utility-reading", R"({"unitId":1,"prevReading":140,"currReading":139,"ratePerUnit":150})");
  EXPECT_EQ(lower.status, 400);
  EXPECT_EQ(lower.body,
            R"({"ok":false,"error":"Current sub-meter reading cannot be lower than previous reading."})");
  HttpResult noUnit = Post("/api/utility-reading", R"({"prevReading":1,"currReading":2,"ratePerUnit":150})");
  EXPECT_EQ(noUnit.status, 400);
  EXPECT_EQ(noUnit.body, R"({"ok":false,"error":"Please select a valid rental unit."})");
}

// SeedUnit leaves arrears of −10,000, and the tenant charge of 13,000 raises them to 3,000. Net
// refund = 20,000 − 3,000 arrears − 2,500 damage = 14,500. Because vacateUnit is true, the unit
// ends VACANT, with the tenant name cleared and the arrears and escrow at 0.
TEST_F(PostingRoutesTest, DepositRefundSettlesAndVacates) {
  SeedUnit();
  TMaintenanceOrderRecord order;
  std::string message;
  // Posted straight through Db(), not over HTTP, so that only the refund request goes through the
  // route.
  ASSERT_TRUE(Db().CreateMaintenanceOrder(1, "Lost keys", "Peter", "", 13000, "TENANT", "", "", order, message));
  // Arrears now 3,000.00; deposit 20,000.00.
  HttpResult r = Post("/api/deposit-refund",
                      R"({"unitId":1,"damageDeductionKES":2500,"vacateUnit":true,"refundDate":"2026-11-30"})");
  ASSERT_EQ(r.status, 200) << r.body;
  Json reply = r.json();
  EXPECT_EQ(Members(reply), "ok,id,netRefundKES,refundHTML,");
  EXPECT_EQ(reply["id"], 1);
  EXPECT_EQ(reply["netRefundKES"], 14500.0);
  // Checks the raw text: the value is written as 14500.0 and is followed by another member.
  EXPECT_NE(r.body.find(R"("netRefundKES":14500.0,)"), std::string::npos);
  const std::string html = reply["refundHTML"];
  EXPECT_NE(html.find("MOVE-OUT DEPOSIT REFUND STATEMENT"), std::string::npos);
  EXPECT_NE(html.find("MVR-2026-0001"), std::string::npos);
  EXPECT_NE(html.find("Settlement Date: 2026-11-30"), std::string::npos);
  EXPECT_NE(html.find("-KES 3,000.00"), std::string::npos);
  EXPECT_NE(html.find("-KES 2,500.00"), std::string::npos);
  EXPECT_NE(html.find("KES 14,500.00"), std::string::npos);
  EXPECT_NE(html.find("Kenya Shillings Fourteen Thousand Five Hundred Only"), std::string::npos);
  EXPECT_EQ(UnitText(Db(), 1, "occupancy_status"), "VACANT");
  EXPECT_EQ(UnitText(Db(), 1, "tenant_name"), "");
  EXPECT_DOUBLE_EQ(UnitValue(Db(), 1, "tenant_arrears_kes"), 0);
  EXPECT_DOUBLE_EQ(UnitValue(Db(), 1, "security_deposit_held_kes"), 0);

  // The statement again, by GET and by POST.
  for (HttpResult view : {Get("/api/deposit-refund-view?id=1"), Post("/api/deposit-refund-view", R"({"id":1})")}) {
    ASSERT_EQ(view.status, 200) << view.body;
    Json again = view.json();
    EXPECT_EQ(Members(again), "ok,id,refundHTML,");
    EXPECT_EQ(again["id"], 1);
    EXPECT_EQ(again["refundHTML"], html);
  }

  // Settled already and not vacating again: nothing left in escrow.
  HttpResult twice = Post("/api/deposit-refund", R"({"unitId":1})");
  EXPECT_EQ(twice.status, 400);
  EXPECT_EQ(twice.body, R"({"ok":false,"error":"Unit APT-B4 currently holds KES 0.00 security deposit in escrow."})");
  HttpResult negative = Post("/api/deposit-refund", R"({"unitId":1,"damageDeductionKES":-1})");
  EXPECT_EQ(negative.body, R"({"ok":false,"error":"Inspection damage deduction cannot be negative."})");
  // A unitId sent as a string counts as no unit selected.
  HttpResult noUnit = Post("/api/deposit-refund", R"({"unitId":"1"})");
  EXPECT_EQ(noUnit.body, R"({"ok":false,"error":"Please select a valid rental unit for move-out settlement."})");
}

// The id must be plain decimal; a leading plus sign is accepted. 4294967297 is 2^32 + 1, and
// wrapping it to 32 bits would give id 1 and a 200, so the expected 404 shows that the id is not
// wrapped. Every failed lookup, including a text id in a POST body, is a 404 here and never a 400.
TEST_F(PostingRoutesTest, DepositRefundViewLooksUpByIdOrAnswers404) {
  SeedUnit();
  ASSERT_EQ(Post("/api/deposit-refund", R"({"unitId":1})").status, 200);
  const char* kNotFound = R"({"ok":false,"error":"Move-out deposit refund statement not found."})";
  struct Case {
    const char* name;
    bool post;
    const char* target;
    const char* body;
    int status;
  };
  const Case cases[] = {
      {.name = "GET by id", .post = false, .target = "/api/deposit-refund-view?id=1", .body = "", .status = 200},
      {.name = "GET with a plus sign", .post = false, .target = "/api/deposit-refund-view?id=%2B1", .body = "",
       .status = 200},
      {.name = "GET unknown id", .post = false, .target = "/api/deposit-refund-view?id=2", .body = "", .status = 404},
      {.name = "GET not a number", .post = false, .target = "/api/deposit-refund-view?id=abc", .body = "",
       .status = 404},
      {.name = "GET digits then letters", .post = false, .target = "/api/deposit-refund-view?id=1abc", .body = "",
       .status = 404},
      {.name = "GET hexadecimal", .post = false, .target = "/api/deposit-refund-view?id=0x1", .body = "",
       .status = 404},
      {.name = "GET beyond 32 bits", .post = false, .target = "/api/deposit-refund-view?id=4294967297", .body = "",
       .status = 404},
      {.name = "GET without id", .post = false, .target = "/api/deposit-refund-view", .body = "", .status = 404},
      {.name = "POST by id", .post = true, .target = "/api/deposit-refund-view", .body = R"({"id":1})", .status = 200},
      {.name = "POST empty body", .post = true, .target = "/api/deposit-refund-view", .body = "", .status = 404},
      {.name = "POST array", .post = true, .target = "/api/deposit-refund-view", .body = "[1]", .status = 404},
      {.name = "POST id as text", .post = true, .target = "/api/deposit-refund-view", .body = R"({"id":"1"})",
       .status = 404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpResult r = c.post ? Post(c.target, c.body) : Get(c.target);
    EXPECT_EQ(r.status, c.status);
    if (c.status == 404) {
      EXPECT_EQ(r.body, kNotFound);
    }
  }

  // An unfinished JSON body is still a 500, as on the posting routes.
  HttpResult broken = Post("/api/deposit-refund-view", "{");
  EXPECT_EQ(broken.status, 500);
  EXPECT_EQ(broken.json()["ok"], false);

  // A separate httplib client sends a PUT, which this route answers with 404 "not available".
  httplib::Client client("127.0.0.1", Port());
  auto put = client.Put("/api/deposit-refund-view", R"({"id":1})", "application/json");
  ASSERT_TRUE(put);
  EXPECT_EQ(put->status, 404);
  EXPECT_EQ(put->body, R"({"ok":false,"error":"Requested action is not available."})");
}

// escalationPct is read first, and pct is used only when escalationPct is absent or zero. 25,000 ×
// 1.075 = 26,875. 40,000 × 1.05 = 42,000. With both given, 7 wins: 20,000 × 1.07 = 21,400.
TEST_F(PostingRoutesTest, EscalateRentReadsEscalationPctThenPct) {
  UnitInput input;
  input.rent = 25000;
  AddUnit(Db(), input);
  input.code = "SHOP-02";
  input.rent = 20000;
  AddUnit(Db(), input);
  input.code = "VILLA-3";
  input.rent = 40000;
  AddUnit(Db(), input);

  HttpResult r = Post("/api/escalate-rent", R"({"unitId":1,"escalationPct":7.5})");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body, R"({"ok":true,"unitCode":"APT-B4","oldRentKES":25000.0,"newRentKES":26875.0})");

  HttpResult byPct = Post("/api/escalate-rent", R"({"pct":5,"unitId":3})");
  ASSERT_EQ(byPct.status, 200) << byPct.body;
  EXPECT_EQ(byPct.body, R"({"ok":true,"unitCode":"VILLA-3","oldRentKES":40000.0,"newRentKES":42000.0})");

  HttpResult both = Post("/api/escalate-rent", R"({"pct":5,"escalationPct":7,"unitId":2})");
  ASSERT_EQ(both.status, 200) << both.body;
  EXPECT_EQ(both.body, R"({"ok":true,"unitCode":"SHOP-02","oldRentKES":20000.0,"newRentKES":21400.0})");

  // An escalationPct of 0 falls back to pct 10, applied to the already escalated rent: 21,400 ×
  // 1.10 = 23,540.
  HttpResult zeroFirst = Post("/api/escalate-rent", R"({"escalationPct":0,"pct":10,"unitId":2})");
  ASSERT_EQ(zeroFirst.status, 200) << zeroFirst.body;
  EXPECT_EQ(zeroFirst.json()["newRentKES"], 23540.0);

  // Neither percentage, a percentage sent as text, no unit and an unknown unit must all leave the
  // ledger unchanged.
  const std::string before = LedgerFingerprint(Db());
  HttpResult neither = Post("/api/escalate-rent", R"({"unitId":2})");
  EXPECT_EQ(neither.status, 400);
  EXPECT_EQ(neither.body, R"({"ok":false,"error":"Rent escalation percentage must be between 0.1% and 100%."})");
  HttpResult asText = Post("/api/escalate-rent", R"({"unitId":2,"escalationPct":"7"})");
  EXPECT_EQ(asText.body, R"({"ok":false,"error":"Rent escalation percentage must be between 0.1% and 100%."})");
  HttpResult noUnit = Post("/api/escalate-rent", R"({"escalationPct":7})");
  EXPECT_EQ(noUnit.body, R"({"ok":false,"error":"Please select a valid rental unit to escalate rent."})");
  HttpResult unknown = Post("/api/escalate-rent", R"({"escalationPct":7,"unitId":44})");
  EXPECT_EQ(unknown.body, R"({"ok":false,"error":"Selected rental unit was not found."})");
  EXPECT_EQ(LedgerFingerprint(Db()), before);
}

}  // namespace
}  // namespace rmd::test
