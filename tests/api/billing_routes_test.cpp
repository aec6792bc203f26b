// The billing run, payment posting and receipt view endpoints, through real HTTP on loopback.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/document_fixtures.h"
#include "tests/support/test_support.h"

namespace rmd::test {
namespace {

// Returns true when part occurs anywhere in text; an empty part always counts as found, because
// find returns 0 for it.
bool Has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// Adds one helper to ServerTest: units are written straight through Db(), and everything else in
// these tests goes over HTTP with Post and Get or is read back with Scalar.
class BillingRoutesTest : public ServerTest {
 protected:
  // Saves a unit under fixed property, landlord and phone values, and returns the id that SaveUnit
  // writes back. The numeric arguments go in the order rent, service charge, deposit, commission.
  // A failed save is an EXPECT rather than an ASSERT, so the test goes on with id 0 and the
  // message printed.
  int32_t AddUnit(const std::string& code, const std::string& tenant, double rent, double service, double deposit,
                  double commission) {
    int32_t id = 0;
    std::string message;
    EXPECT_TRUE(Db().SaveUnit(code, "Riverside Court", "Jane Wanjiru", "0711222333", tenant, "0712345678", rent,
                              service, deposit, commission, id, message))
        << message;
    return id;
  }
};

// The billed total is rent plus service charge only, without deposit or commission: 12,000 + 500 +
// 15,000 + 500 = 28,000. The second run bills only the new unit (20,000 + 1,000 = 21,000) and
// counts the two units already billed for 2026-11 as skipped.
TEST_F(BillingRoutesTest, RunBillingBillsOnceAndCountsTheUnitsAlreadyBilled) {
  AddUnit("APT-B4", "Peter Otieno", 12000, 500, 20000, 10);
  AddUnit("APT-B5", "Mary Akinyi", 15000, 500, 30000, 10);

  HttpResult first = Post("/api/run-billing", R"({"notes":"November roll","billingMonth":"2026-11"})");
  EXPECT_EQ(first.status, 200);
  // The whole body is compared, so the member order and the ".0" on the double both matter.
  EXPECT_EQ(first.body, R"({"ok":true,"billedUnitsCount":2,"skippedDuplicateUnits":0,"totalBilledKES":28000.0})");
  EXPECT_EQ(first.contentType, "application/json; charset=utf-8");
  EXPECT_EQ(first.Header("Connection"), "close");

  // This unit is added after the first run, so it is the only one not yet billed for 2026-11.
  AddUnit("SHOP-02", "Kioko Traders", 20000, 1000, 0, 8);
  HttpResult second = Post("/api/run-billing", R"({"billingMonth":"2026-11"})");
  EXPECT_EQ(second.status, 200);
  EXPECT_EQ(second.body, R"({"ok":true,"billedUnitsCount":1,"skippedDuplicateUnits":2,"totalBilledKES":21000.0})");
  // One row per unit and month: three units give three rows, with no second row for the units
  // billed twice.
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS v FROM monthly_billings;"), "3");
}

// Each refusal comes after one successful run for 2026-11. The row count at the end stays at 1,
// which shows that no refusal wrote anything.
TEST_F(BillingRoutesTest, RunBillingRefusals) {
  AddUnit("APT-B4", "Peter Otieno", 12000, 500, 20000, 10);
  ASSERT_EQ(Post("/api/run-billing", R"({"billingMonth":"2026-11"})").status, 200);
  struct Case {
    std::string_view body;
    int status;
    std::string_view reply;
  };
  // An empty body and a JSON array both get the generic 400. Month 13 fails the period check.
  // Repeating a month for which every occupied unit is billed trips the duplicate shield, which
  // names the count (1) and the month.
  const Case cases[] = {
      {"", 400, R"({"ok":false,"error":"Please check the entered details and try again."})"},
      {"[1,2]", 400, R"({"ok":false,"error":"Please check the entered details and try again."})"},
      {R"({"billingMonth":"2026-13"})", 400,
       R"({"ok":false,"error":"Invalid billing period. Use YYYY-MM format (e.g. 2026-11)."})"},
      {R"({"billingMonth":"2026-11"})", 400,
       "{\"ok\":false,\"error\":\"DUPLICATE BILLING SHIELD: All 1 occupied unit(s) have already been billed for "
       "2026-11 \xE2\x80\x94 double-billing blocked.\"}"},
  };
  for (const Case& c : cases) {
    // Labels any failure inside the loop with the body that caused it.
    SCOPED_TRACE(c.body);
    HttpResult r = Post("/api/run-billing", std::string(c.body));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, c.reply);
  }
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS v FROM monthly_billings;"), "1");
}

// Billing 12,000 rent + 500 service gives 12,500 owed. Paying 15,000 leaves arrears of −2,500,
// shown as "Prepaid Credit" in the HTML and as "-KES 2,500.00 Cr" on the thermal slip. The deposit
// of 20,000 is untouched. The reference is trimmed and upper-cased, and the tenant phone
// 0712345678 appears as +254712345678. The timestamp is matched as an exact string, so this
// fixture must give a fixed time.
TEST_F(BillingRoutesTest, PaymentReturnsItsReceiptWithTheAfterBalances) {
  AddUnit("APT-B4", "Peter Otieno", 12000, 500, 20000, 10);
  ASSERT_EQ(Post("/api/run-billing", R"({"billingMonth":"2026-11"})").status, 200);

  // Paying 15,000 against 12,500 billed leaves a credit of 2,500; no mode given means M-Pesa Paybill.
  HttpResult r = Post("/api/payment", R"({"unitId":1,"amountKES":15000,"refCode":" qk12abc345 ","notes":""})");
  ASSERT_EQ(r.status, 200) << r.body;
  // rfind with position 0 is a prefix test: the body must start with ok, then receiptNo, then
  // receiptHTML, in that order.
  EXPECT_EQ(r.body.rfind(R"({"ok":true,"receiptNo":"RNT-2026-0001","receiptHTML":")", 0), 0u);
  const Json reply = r.json();
  const std::string html = reply["receiptHTML"];
  const std::string thermal = reply["thermal80mm"];
  // Fragments are checked as substrings; the HTML writes & as &amp; and uses &mdash; and &bull; as
  // separators.
  const char* const inHtml[] = {
      "<span class=\"jr-badge\">OFFICIAL RENT &amp; ARREARS RECEIPT</span>",
      "<div style=\"font-size:16px;font-weight:900;margin-top:6px\">RNT-2026-0001</div>",
      "<div class=\"jr-sub\">2026-11-05 14:03:09</div>",
      "<strong>Unit / House Code:</strong> APT-B4 &mdash; Riverside Court",
      "<strong>Tenant &amp; Phone:</strong> Peter Otieno (+254712345678)",
      "<strong>Payment Channel &amp; Ref:</strong> M-Pesa Paybill &bull; <code>QK12ABC345</code>",
      "<strong>Ledger Allocation:</strong> Applied to Tenant Rent Roll (Agency Comm 10.0%)",
      "<td class=\"jr-num\"><strong>KES 15,000.00</strong></td><td class=\"jr-num\">KES 2,500.00 (Prepaid "
      "Credit)</td><td class=\"jr-num\">KES 20,000.00</td>",
      "<div style=\"font-weight:800\">Kenya Shillings Fifteen Thousand Only</div>",
      "<div style=\"font-size:22px;font-weight:900\">KES 15,000.00</div>",
      "<text x=\"75\" y=\"85\" text-anchor=\"middle\" fill=\"#0d9488\" font-family=\"Inter,Arial,sans-serif\" "
      "font-size=\"10.0\" font-weight=\"900\">RECEIPTED</text>",
      "font-family=\"monospace\" font-size=\"8.5\" fill=\"#334155\">RNT-2026-0001</text>",
  };
  for (const char* part : inHtml) {
    SCOPED_TRACE(part);
    EXPECT_TRUE(Has(html, part));
  }
  // Each thermal line puts the label on the left and the value right-aligned to one common width,
  // and ends with CRLF.
  const char* const inThermal[] = {
      "     OFFICIAL RENT & SERVICE RECEIPT\r\n",
      "Receipt No:                  RNT-2026-0001\r\n",
      "Channel:                    M-Pesa Paybill\r\n",
      "Ref Code:                       QK12ABC345\r\n",
      "AMOUNT PAID:                 KES 15,000.00\r\n",
      "Arrears After:            -KES 2,500.00 Cr\r\n",
      "Deposit Escrow:              KES 20,000.00\r\n",
  };
  for (const char* part : inThermal) {
    SCOPED_TRACE(part);
    EXPECT_TRUE(Has(thermal, part));
  }
  // The mode was left out of the request, so the stored default is "M-Pesa Paybill"; the amount is
  // stored as a real, 15000.0.
  EXPECT_EQ(Scalar("SELECT payment_mode || '|' || amount_kes AS v FROM rent_payments;"), "M-Pesa Paybill|15000.0");
}

// No billing run here. A deposit of 5,000 goes into escrow, 20,000 + 5,000 = 25,000, and the
// arrears column stays at KES 0.00 because a deposit does not touch the rent roll.
TEST_F(BillingRoutesTest, DepositPaymentGoesToEscrowAndSaysSo) {
  AddUnit("APT-B4", "Peter Otieno", 12000, 500, 20000, 10);
  HttpResult r = Post("/api/payment",
                      R"({"unitId":1,"amountKES":5000,"refCode":"DEP-77","paymentMode":"Cash","isSecurityDeposit":true})");
  ASSERT_EQ(r.status, 200) << r.body;
  const std::string html = r.json()["receiptHTML"];
  const std::string thermal = r.json()["thermal80mm"];
  EXPECT_TRUE(Has(html, "<span class=\"jr-badge\">SECURITY DEPOSIT ESCROW RECEIPT</span>"));
  EXPECT_TRUE(Has(html, "<strong>Ledger Allocation:</strong> Credited to Refundable Deposit Escrow"));
  EXPECT_TRUE(Has(html, "<td class=\"jr-num\">KES 0.00</td><td class=\"jr-num\">KES 25,000.00</td>"));
  EXPECT_TRUE(Has(thermal, "Bucket:                     Deposit Escrow\r\n"));
  EXPECT_TRUE(Has(thermal, "Deposit Escrow:              KES 25,000.00\r\n"));
}

// One payment with reference USED1 is recorded first. Every case after it must fail with 400, and
// the payment count must stay at 1.
TEST_F(BillingRoutesTest, PaymentRefusalsWriteNothing) {
  AddUnit("APT-B4", "Peter Otieno", 12000, 500, 20000, 10);
  ASSERT_EQ(Post("/api/payment", R"({"unitId":1,"amountKES":100,"refCode":"USED1"})").status, 200);
  struct Case {
    std::string_view body;
    std::string_view reply;
  };
  // A body of blanks only gets the generic message. An amount sent as a string counts as not above
  // zero. A missing reference is refused. A missing unitId, or one sent as a string, gives unit
  // not found.
  const Case cases[] = {
      {"  ", R"({"ok":false,"error":"Please check the entered details and try again."})"},
      {R"({"unitId":1,"amountKES":"15000","refCode":"X1"})",
       R"({"ok":false,"error":"Payment amount must be greater than KES 0.00."})"},
      {R"({"unitId":1,"amountKES":15000})",
       R"({"ok":false,"error":"M-Pesa or Bank transaction reference code is required."})"},
      {R"({"amountKES":15000,"refCode":"X2"})", R"({"ok":false,"error":"Selected rental unit was not found."})"},
      {R"({"unitId":"1","amountKES":15000,"refCode":"X3"})",
       R"({"ok":false,"error":"Selected rental unit was not found."})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    HttpResult r = Post("/api/payment", std::string(c.body));
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.body, c.reply);
  }
  // "used1" collides with "USED1" because references are compared upper-cased. Only the prefix of
  // the message is checked, since the rest names the earlier document.
  HttpResult dup = Post("/api/payment", R"({"unitId":1,"amountKES":100,"refCode":"used1"})");
  EXPECT_EQ(dup.status, 400);
  EXPECT_EQ(dup.body.rfind(R"({"ok":false,"error":"DUPLICATE REF SHIELD: Reference \"USED1\" was already used on )", 0),
            0u)
      << dup.body;
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS v FROM rent_payments;"), "1");
}

// A body that starts as JSON but breaks off is a 500 carrying the parser's message. A blank body
// is a 400 instead.
TEST_F(BillingRoutesTest, SyntaxErrorInTheBodyIsA500WithTheParserMessage) {
  HttpResult r = Post("/api/payment", "{\"unitId\":");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.json()["ok"], false);
  EXPECT_FALSE(r.json()["error"].get<std::string>().empty());
}

// The view must repeat the POST reply byte for byte. That holds even after a second payment, so
// the receipt keeps the balances it had when it was posted.
TEST_F(BillingRoutesTest, ViewingAReceiptAgainGivesTheSameDocument) {
  AddUnit("APT-B4", "Peter Otieno", 12000, 500, 20000, 10);
  HttpResult posted = Post("/api/payment", R"({"unitId":1,"amountKES":12500,"refCode":"QK99"})");
  ASSERT_EQ(posted.status, 200);
  // A later payment moves the unit's balances on; the first receipt keeps its own after-balances.
  ASSERT_EQ(Post("/api/payment", R"({"unitId":1,"amountKES":1000,"refCode":"QK100"})").status, 200);

  // The three targets are the plain number, the number with %2D in place of each hyphen, and the
  // number with encoded spaces around it, which are trimmed.
  for (const char* target : {"/api/payment-view?no=RNT-2026-0001", "/api/payment-view?no=RNT%2D2026%2D0001",
                             "/api/payment-view?no=%20RNT-2026-0001%20"}) {
    SCOPED_TRACE(target);
    HttpResult view = Get(target);
    EXPECT_EQ(view.status, 200);
    EXPECT_EQ(view.body, posted.body);
  }
}

// Refused the same way: an unknown number, no "no" parameter, an empty one, and a quoted SQL
// fragment. The last is looked up as a literal receipt number, finds nothing, and gives the same
// 404.
TEST_F(BillingRoutesTest, UnknownReceiptIsRefused) {
  AddUnit("APT-B4", "Peter Otieno", 12000, 500, 20000, 10);
  ASSERT_EQ(Post("/api/payment", R"({"unitId":1,"amountKES":12500,"refCode":"QK99"})").status, 200);
  for (const char* target : {"/api/payment-view?no=RNT-2026-9999", "/api/payment-view", "/api/payment-view?no=",
                             "/api/payment-view?no=%27%20OR%201%3D1%20--"}) {
    SCOPED_TRACE(target);
    HttpResult view = Get(target);
    EXPECT_EQ(view.status, 404);
    EXPECT_EQ(view.body, R"({"ok":false,"error":"Rent receipt not found."})");
  }
}

// Every settings field and unit text holds markup, an ampersand and a quote. The logo data URI
// carries a quote followed by an attribute.
TEST_F(BillingRoutesTest, HostileSettingsAndUnitNamesAreEscapedInTheReceipt) {
  TRentalSettings s = HostileSettings();
  s.logo_data_uri = "data:image/png;base64,AAAA\" onerror=\"alert(1)";
  std::string message;
  ASSERT_TRUE(Db().SaveSettings(s, message)) << message;
  int32_t id = 0;
  ASSERT_TRUE(Db().SaveUnit("APT-B4", "<b>&\"xproperty", "<b>&\"xlandlord", "0711222333", "<b>&\"xtenant",
                            "<b>&\"xphone", 12000, 500, 0, 10, id, message))
      << message;
  HttpResult r = Post("/api/payment", R"({"unitId":1,"amountKES":100,"refCode":"R1","paymentMode":"<b>&\"xmode",)"
                                      R"("notes":"<b>&\"xnotes"})");
  ASSERT_EQ(r.status, 200) << r.body;
  const std::string html = r.json()["receiptHTML"];
  // None of the raw markers may survive: no <b>, no &" pair, and no unescaped quote before
  // onerror.
  EXPECT_FALSE(Has(html, "<b>"));
  EXPECT_FALSE(Has(html, "&\"x"));
  EXPECT_FALSE(Has(html, "\" onerror=\""));
  // Fifteen fields, each of which must appear as the escaped hostile prefix followed by its own
  // name.
  for (const char* field : {"agency", "tagline", "address", "reg", "paybill", "unitLabel", "serviceLabel", "footer",
                            "sign1", "sign2", "property", "tenant", "phone", "mode", "notes"}) {
    SCOPED_TRACE(field);
    EXPECT_TRUE(Has(html, std::string(kHostileEscaped) + field));
  }
  // Inside the src attribute the quotes become &quot;, so the value cannot close the attribute.
  EXPECT_TRUE(Has(html, "src=\"data:image/png;base64,AAAA&quot; onerror=&quot;alert(1)\""));
}

}  // namespace
}  // namespace rmd::test
