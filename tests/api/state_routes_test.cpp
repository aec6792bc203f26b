// GET /api/state over real HTTP: member order and types, KPIs, progress, and every list with its order and limit.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ledger/udb.h"
#include "tests/support/ledger_invariants.h"
#include "tests/support/test_support.h"

namespace rmd::test {
namespace {

// Member name and JSON type: s text, i integer, n number (floating point), b boolean, a array, o object.
using Shape = std::vector<std::pair<std::string, char>>;

// Checks GET /api/state end to end: the member order and JSON type of every object in the
// snapshot, the seeded settings, KPI sums, the progress block, and the order and size limit of
// each list. Each Shape lists members in the order the reply must have them, with a one-letter
// type, and HasShape checks both. The fixture seeds data through the database object directly, and
// some tests write rows with raw SQL where only the snapshot's reading of them matters. A final
// test breaks a table to show that a failing query yields only the error envelope.
const Shape kTopShape = {{"settings", 'o'},         {"kpis", 'o'},           {"progress", 'o'},
                         {"units", 'a'},            {"recentPayments", 'a'}, {"recentBillings", 'a'},
                         {"maintenanceOrders", 'a'}, {"landlordPayouts", 'a'}, {"unmatchedMpesa", 'a'},
                         {"utilityReadings", 'a'},  {"depositRefunds", 'a'}};

// There are eighteen members; the two numeric defaults are 'n', so they must be sent as floating
// point even when whole.
const Shape kSettingsShape = {
    {"agencyName", 's'},    {"agencyPreset", 's'},         {"tagline", 's'},
    {"addressLine", 's'},   {"phoneEmail", 's'},           {"agencyRegInfo", 's'},
    {"paybillBankInfo", 's'}, {"propertyLabel", 's'},      {"unitLabel", 's'},
    {"serviceChargeLabel", 's'}, {"defaultCommissionPct", 'n'}, {"defaultGarbageServiceKES", 'n'},
    {"receiptFooter", 's'}, {"logoDataURI", 's'},          {"brandColor", 's'},
    {"sign1Title", 's'},    {"sign2Title", 's'},           {"sign3Title", 's'}};

// Counts are 'i' and KES totals are 'n', so even a zero total must come out as a float such as
// 0.0.
const Shape kKpiShape = {{"unitCount", 'i'},
                         {"occupiedCount", 'i'},
                         {"vacantCount", 'i'},
                         {"monthlyRentRollKES", 'n'},
                         {"totalBilledKES", 'n'},
                         {"totalRentCollectedKES", 'n'},
                         {"totalTenantArrearsKES", 'n'},
                         {"totalDepositsHeldKES", 'n'},
                         {"totalCommissionEarnedKES", 'n'},
                         {"totalMaintenanceKES", 'n'},
                         {"totalLandlordPayableKES", 'n'},
                         {"totalLandlordDisbursedKES", 'n'},
                         {"billingInvoiceCount", 'i'},
                         {"paymentCount", 'i'},
                         {"maintenanceCount", 'i'},
                         {"payoutCount", 'i'},
                         {"unmatchedMpesaCount", 'i'}};

// tenantArrearsKES can be negative when a tenant has paid ahead, as the APT-A1 row in the scripted
// month shows.
const Shape kUnitShape = {{"id", 'i'},
                          {"unitCode", 's'},
                          {"propertyName", 's'},
                          {"landlordName", 's'},
                          {"landlordPhone", 's'},
                          {"tenantName", 's'},
                          {"tenantPhone", 's'},
                          {"occupancyStatus", 's'},
                          {"monthlyRentKES", 'n'},
                          {"garbageServiceKES", 'n'},
                          {"securityDepositHeldKES", 'n'},
                          {"commissionPct", 'n'},
                          {"tenantArrearsKES", 'n'},
                          {"totalBilledKES", 'n'},
                          {"totalRentPaidKES", 'n'},
                          {"totalCommissionKES", 'n'},
                          {"totalLandlordRepairsKES", 'n'},
                          {"landlordPayableKES", 'n'},
                          {"lastBilledMonth", 's'}};

// isSecurityDeposit is the only boolean in any list row.
const Shape kPaymentShape = {{"receiptNo", 's'},     {"unitId", 'i'},         {"unitCode", 's'},
                             {"propertyName", 's'},  {"tenantName", 's'},     {"paymentMode", 's'},
                             {"refCode", 's'},       {"amountKES", 'n'},      {"isSecurityDeposit", 'b'},
                             {"commissionKES", 'n'}, {"netLandlordKES", 'n'}, {"arrearsAfterKES", 'n'},
                             {"createdAt", 's'}};

const Shape kBillingShape = {{"invoiceNo", 's'},    {"unitCode", 's'},          {"propertyName", 's'},
                             {"tenantName", 's'},   {"billingMonth", 's'},      {"rentKES", 'n'},
                             {"garbageServiceKES", 'n'}, {"totalChargeKES", 'n'}, {"arrearsAfterKES", 'n'},
                             {"createdAt", 's'}};

const Shape kMaintenanceShape = {{"workOrderNo", 's'}, {"unitCode", 's'}, {"propertyName", 's'},
                                 {"issueTitle", 's'},  {"artisanName", 's'}, {"costKES", 'n'},
                                 {"chargeTo", 's'},    {"createdAt", 's'}};

const Shape kPayoutShape = {{"voucherNo", 's'},          {"unitCode", 's'},      {"propertyName", 's'},
                            {"landlordName", 's'},       {"paymentMode", 's'},   {"refCode", 's'},
                            {"availableBeforeKES", 'n'}, {"amountPaidKES", 'n'}, {"payableAfterKES", 'n'},
                            {"createdAt", 's'}};

const Shape kUnmatchedShape = {{"id", 'i'},         {"refCode", 's'},  {"senderPhone", 's'},
                               {"senderName", 's'}, {"acctHint", 's'}, {"amountKES", 'n'}};

// Readings, like refunds, carry both the unitId and copies of the unit's columns.
const Shape kReadingShape = {{"id", 'i'},          {"readingDate", 's'}, {"unitId", 'i'},      {"unitCode", 's'},
                             {"propertyName", 's'}, {"tenantName", 's'},  {"tenantPhone", 's'}, {"utilityType", 's'},
                             {"prevReading", 'n'},  {"currReading", 'n'}, {"unitsUsed", 'n'},   {"ratePerUnit", 'n'},
                             {"billAmountKES", 'n'}};

const Shape kRefundShape = {{"id", 'i'},           {"refundDate", 's'},     {"unitId", 'i'},
                            {"unitCode", 's'},     {"propertyName", 's'},   {"tenantName", 's'},
                            {"depositHeldKES", 'n'}, {"rentArrearsKES", 'n'}, {"damageDeductionKES", 'n'},
                            {"netRefundKES", 'n'}, {"notes", 's'}};

// 'i' and 'n' exclude each other here: an integer fails 'n' and a float fails 'i'. An unknown
// letter is always false.
bool HasType(const Json& v, char type) {
  switch (type) {
    case 's':
      return v.is_string();
    case 'i':
      return v.is_number_integer();
    case 'n':
      return v.is_number_float();
    case 'b':
      return v.is_boolean();
    case 'a':
      return v.is_array();
    case 'o':
      return v.is_object();
  }
  return false;
}

::testing::AssertionResult HasShape(const Json& object, const Shape& shape) {
  if (!object.is_object()) return ::testing::AssertionFailure() << "not an object: " << object.dump();
  std::vector<std::string> keys;
  // Keys are read in the object's own iteration order and compared as a list. A missing, extra or
  // reordered member therefore fails, and the actual key list is printed.
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  std::vector<std::string> want;
  for (const auto& [name, type] : shape) want.push_back(name);
  if (keys != want) {
    auto failure = ::testing::AssertionFailure() << "members in the wrong order or set:";
    for (const auto& k : keys) failure << " " << k;
    return failure;
  }
  // Types are checked only after the names match, so at() cannot throw here.
  for (const auto& [name, type] : shape) {
    if (!HasType(object.at(name), type)) {
      return ::testing::AssertionFailure() << name << " should be of type " << type << " but is "
                                           << object.at(name).dump();
    }
  }
  return ::testing::AssertionSuccess();
}

class StateRoutesTest : public ServerTest {
 protected:
  // These are EXPECTs, not ASSERTs: a bad status is recorded, but the body is still parsed and
  // returned.
  Json State() {
    HttpResult r = Get("/api/state");
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.contentType, "application/json; charset=utf-8");
    return r.json();
  }
  // Every unit gets the same landlord and commission 8. A tenant phone is sent only with a tenant
  // name, so an empty tenant gives a vacant unit with no phone. On failure the id stays 0 and the
  // test goes on.
  int32_t AddUnit(const std::string& code, const std::string& property, const std::string& tenant, double rent,
                  double serviceCharge = 0, double deposit = 0) {
    int32_t id = 0;
    std::string message;
    EXPECT_TRUE(Db().SaveUnit(code, property, "Jane Landlord", "0722000111", tenant,
                              tenant.empty() ? "" : "0711222333", rent, serviceCharge, deposit, 8, id, message))
        << message;
    return id;
  }
  // Only success is checked; the billed, skipped and total outputs are not.
  void Bill(const std::string& period) {
    int32_t billed = 0, skipped = 0;
    double total = 0;
    std::string message;
    ASSERT_TRUE(Db().RunMonthlyBilling(period, "", billed, skipped, total, message)) << message;
  }
  // The receipt record filled in by RecordPayment is discarded.
  void Pay(int32_t unitId, const std::string& mode, const std::string& ref, double amount, bool deposit = false) {
    TRentPaymentRecord r;
    std::string message;
    ASSERT_TRUE(Db().RecordPayment(unitId, mode, ref, amount, deposit, "", r, message)) << message;
  }
  // The lock is held for the whole SQL batch, so multi-statement strings run under one lock.
  void Exec(const std::string& sql) {
    TRentalErpDB::Lock lock(Db());
    Db().Exec(sql);
  }
  // One flag per milestone, in reply order.
  static std::vector<bool> Unlocked(const Json& state) {
    std::vector<bool> out;
    for (const Json& m : state["progress"]["milestones"]) out.push_back(m["unlocked"].get<bool>());
    return out;
  }
};

TEST_F(StateRoutesTest, NewLedgerGivesTheFullStructureWithSeededSettingsAndEmptyLists) {
  HttpResult r = Get("/api/state");
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.contentType, "application/json; charset=utf-8");
  // rfind at position 0 is a prefix test: the body must begin with settings and, inside it,
  // agencyName with the seeded name.
  EXPECT_EQ(r.body.rfind("{\"settings\":{\"agencyName\":\"Our Property Management & Estates Agency\"", 0), 0u)
      << r.body.substr(0, 120);
  Json state = r.json();
  EXPECT_TRUE(HasShape(state, kTopShape));
  EXPECT_TRUE(HasShape(state["settings"], kSettingsShape));
  EXPECT_TRUE(HasShape(state["kpis"], kKpiShape));

  const Json& s = state["settings"];
  EXPECT_EQ(s["agencyPreset"], "property_agency");
  EXPECT_EQ(s["tagline"], "Multi-Landlord Leases, Automated Rent Roll, Deposit Escrow & Remittances");
  EXPECT_EQ(s["addressLine"], "P.O. Box 100, Nairobi, Kenya");
  EXPECT_EQ(s["phoneEmail"].get<std::string>().rfind("+254 700 000 000 | ", 0), 0u);
  EXPECT_EQ(s["agencyRegInfo"], "EARB Reg: EA/0000 | KRA PIN: P000000000A");
  EXPECT_EQ(s["paybillBankInfo"], "Rent Paybill: Account = UnitCode (Rent) or UnitCode-DEP (Deposit Escrow)");
  EXPECT_EQ(s["propertyLabel"], "Property / Building Name");
  EXPECT_EQ(s["unitLabel"], "Unit / House Code");
  EXPECT_EQ(s["serviceChargeLabel"], "Garbage & Common Service Fee");
  EXPECT_EQ(s["receiptFooter"], "Official Property Office Receipt \xE2\x80\x94 Retain for Lease & Deposit Escrow Audit");
  EXPECT_EQ(s["logoDataURI"], "");
  EXPECT_EQ(s["brandColor"], "#0d9488");
  EXPECT_EQ(s["sign1Title"], "Property Lettings Officer");
  EXPECT_EQ(s["sign2Title"], "Senior Property Manager");
  EXPECT_EQ(s["sign3Title"], "Principal Estate Agent");
  // Parsed 8.0 and 8 compare equal, so the raw text is searched to pin the decimal form and that
  // the two defaults are adjacent.
  EXPECT_NE(r.body.find("\"defaultCommissionPct\":8.0,\"defaultGarbageServiceKES\":500.0,"), std::string::npos);

  // get<double> reads integer counts too, so one loop checks that every KPI is zero.
  for (auto it = state["kpis"].begin(); it != state["kpis"].end(); ++it) {
    SCOPED_TRACE(it.key());
    EXPECT_EQ(it.value().get<double>(), 0);
  }

  const Json& progress = state["progress"];
  ASSERT_TRUE(HasShape(progress, {{"healthPct", 'i'}, {"statusLabel", 's'}, {"milestones", 'a'}}));
  // On a new ledger only escrow_split is unlocked, and health is 15.
  EXPECT_EQ(progress["healthPct"], 15);
  EXPECT_EQ(progress["statusLabel"], "Ready for Units");
  const Json expectedMilestones = Json::parse(R"([
    {"code":"dup_billing_shield","title":"Duplicate Month Billing Shield",
     "desc":"Bills occupied leases for YYYY-MM and blocks double-billing any unit in the same month",
     "icon":"fa-calendar-check","unlocked":false},
    {"code":"escrow_split","title":"Deposit Escrow Isolation",
     "desc":"Separates refundable tenant security deposits from commissionable landlord rent income",
     "icon":"fa-shield-halved","unlocked":true},
    {"code":"comm_waterfall","title":"Auto Commission Split",
     "desc":"Deducts management commission % automatically and credits verified net landlord payable",
     "icon":"fa-receipt","unlocked":false},
    {"code":"mpesa_clean","title":"Paybill Unit Code Matched",
     "desc":"Matches UnitCode (Rent) & UnitCode-DEP (Escrow) with zero unmatched M-Pesa items",
     "icon":"fa-bolt","unlocked":false},
    {"code":"payout_shield","title":"Over-Payout & Repair Guard",
     "desc":"Deducts landlord repairs and blocks remitting above verified net landlord balance",
     "icon":"fa-sack-dollar","unlocked":false}
  ])");
  // Comparing dumps checks the key order inside each milestone as well as the values.
  EXPECT_EQ(progress["milestones"].dump(), expectedMilestones.dump());

  for (const char* list : {"units", "recentPayments", "recentBillings", "maintenanceOrders", "landlordPayouts",
                           "unmatchedMpesa", "utilityReadings", "depositRefunds"}) {
    SCOPED_TRACE(list);
    // Each list must be an empty array, not null or missing.
    EXPECT_EQ(state[list].dump(), "[]");
  }
}

TEST_F(StateRoutesTest, AfterAScriptedMonthTheFiguresAndListsMatchTheLedger) {
  // APT-B4 and APT-A1 carry a 500 service charge. SHOP-01 has no tenant, so it stays vacant and is
  // not billed.
  int32_t b4 = AddUnit("APT-B4", "Riverside Court", "Alice Wanjiru", 10000, 500);
  int32_t a1 = AddUnit("APT-A1", "Riverside Court", "Brian Otieno", 8000, 500, 8000);
  AddUnit("SHOP-01", "Acacia Plaza", "", 30000, 3500);
  int32_t a2 = AddUnit("APT-A2", "Acacia Plaza", "Carol Njeri", 12000);
  Bill("2026-11");
  Pay(b4, "M-Pesa Paybill", "QK51XY7Z9A", 10000);
  Pay(a1, "CASH", "", 9000);
  Pay(a2, "Bank EFT", "FT-DEP-1", 24000, true);

  Json state = State();
  const Json& k = state["kpis"];
  EXPECT_TRUE(HasShape(k, kKpiShape));
  EXPECT_EQ(k["unitCount"], 4);
  EXPECT_EQ(k["occupiedCount"], 3);
  EXPECT_EQ(k["vacantCount"], 1);
  // 10,000 + 500 + 8,000 + 500 + 12,000 = 31,000: the roll of occupied units includes their
  // service charge, and one month's billing gives the same total.
  EXPECT_EQ(k["monthlyRentRollKES"], 31000.0);
  EXPECT_EQ(k["totalBilledKES"], 31000.0);
  // 10,000 + 9,000; the 24,000 deposit is not rent.
  EXPECT_EQ(k["totalRentCollectedKES"], 19000.0);
  EXPECT_EQ(k["totalTenantArrearsKES"], 12500.0);  // 500 + 12,000; the 500 credit on APT-A1 is not netted
  // APT-A1's seeded 8,000 deposit plus APT-A2's 24,000 deposit payment.
  EXPECT_EQ(k["totalDepositsHeldKES"], 32000.0);
  // 8% of 10,000 is 800 and 8% of 9,000 is 720; the deposit earns no commission.
  EXPECT_EQ(k["totalCommissionEarnedKES"], 1520.0);
  EXPECT_EQ(k["totalMaintenanceKES"], 0.0);
  // (10,000 − 800) + (9,000 − 720) = 9,200 + 8,280.
  EXPECT_EQ(k["totalLandlordPayableKES"], 17480.0);
  EXPECT_EQ(k["totalLandlordDisbursedKES"], 0.0);
  EXPECT_EQ(k["billingInvoiceCount"], 3);
  EXPECT_EQ(k["paymentCount"], 3);
  EXPECT_EQ(k["maintenanceCount"], 0);
  EXPECT_EQ(k["payoutCount"], 0);
  EXPECT_EQ(k["unmatchedMpesaCount"], 0);

  EXPECT_EQ(state["progress"]["healthPct"], 85);
  EXPECT_EQ(state["progress"]["statusLabel"], "Portfolio Active");
  // Only payout_shield stays locked, since no remittance was made.
  EXPECT_EQ(Unlocked(state), (std::vector<bool>{true, true, true, true, false}));

  // The register by property, then code.
  std::vector<std::string> codes;
  for (const Json& u : state["units"]) {
    EXPECT_TRUE(HasShape(u, kUnitShape));
    codes.push_back(u["unitCode"]);
  }
  // Acacia Plaza sorts before Riverside Court, then codes sort within each property.
  EXPECT_EQ(codes, (std::vector<std::string>{"APT-A2", "SHOP-01", "APT-A1", "APT-B4"}));
  const Json& unit = state["units"][2];
  // APT-A1 was billed 8,000 + 500 = 8,500 against 9,000 paid, which leaves −500. Commission is 720
  // on the 9,000 and the payable 8,280. Both phones come back in +254 form.
  EXPECT_EQ(unit.dump(),
            Json::parse(R"({"id":)" + std::to_string(a1) + R"(,"unitCode":"APT-A1","propertyName":"Riverside Court",
                "landlordName":"Jane Landlord","landlordPhone":"+254722000111","tenantName":"Brian Otieno",
                "tenantPhone":"+254711222333","occupancyStatus":"OCCUPIED","monthlyRentKES":8000.0,
                "garbageServiceKES":500.0,"securityDepositHeldKES":8000.0,"commissionPct":8.0,
                "tenantArrearsKES":-500.0,"totalBilledKES":8500.0,"totalRentPaidKES":9000.0,
                "totalCommissionKES":720.0,"totalLandlordRepairsKES":0.0,"landlordPayableKES":8280.0,
                "lastBilledMonth":"2026-11"})")
                .dump());

  // Journals newest first.
  ASSERT_EQ(state["recentPayments"].size(), 3u);
  for (const Json& p : state["recentPayments"]) EXPECT_TRUE(HasShape(p, kPaymentShape));
  // The deposit payment is the newest. Its commission and net landlord are 0, and arrearsAfter
  // stays 12,000 because a deposit does not settle rent.
  EXPECT_EQ(state["recentPayments"][0].dump(),
            Json::parse(R"({"receiptNo":"RNT-2026-0003","unitId":)" + std::to_string(a2) +
                        R"(,"unitCode":"APT-A2","propertyName":"Acacia Plaza","tenantName":"Carol Njeri",
                "paymentMode":"Bank EFT","refCode":"FT-DEP-1","amountKES":24000.0,"isSecurityDeposit":true,
                "commissionKES":0.0,"netLandlordKES":0.0,"arrearsAfterKES":12000.0,
                "createdAt":"2026-11-05 14:03:09"})")
                .dump());
  // The cash payment had no reference and is expected to carry its own receipt number as its
  // refCode.
  EXPECT_EQ(state["recentPayments"][1]["refCode"], "RNT-2026-0002");
  EXPECT_EQ(state["recentPayments"][2]["isSecurityDeposit"], false);

  ASSERT_EQ(state["recentBillings"].size(), 3u);
  for (const Json& b : state["recentBillings"]) EXPECT_TRUE(HasShape(b, kBillingShape));
  // The oldest invoice, APT-B4's, comes last: 10,000 + 500 = 10,500 charged, with nothing yet
  // paid.
  EXPECT_EQ(state["recentBillings"][2].dump(),
            Json::parse(R"({"invoiceNo":"INV-2026-0001","unitCode":"APT-B4","propertyName":"Riverside Court",
                "tenantName":"Alice Wanjiru","billingMonth":"2026-11","rentKES":10000.0,"garbageServiceKES":500.0,
                "totalChargeKES":10500.0,"arrearsAfterKES":10500.0,"createdAt":"2026-11-05 14:03:09"})")
                .dump());
  EXPECT_EQ(state["recentBillings"][0]["invoiceNo"], "INV-2026-0003");

  EXPECT_TRUE(LedgerInvariantsHold(Db()));
}

TEST_F(StateRoutesTest, ProgressFollowsThePortfolio) {
  AddUnit("APT-A1", "Court", "Alice", 10000);
  Json registered = State();
  // One occupied but unbilled unit scores 40, with the escrow and paybill milestones unlocked.
  EXPECT_EQ(registered["progress"]["healthPct"], 40);
  EXPECT_EQ(registered["progress"]["statusLabel"], "Ready to Bill Rent");
  EXPECT_EQ(Unlocked(registered), (std::vector<bool>{false, true, false, true, false}));

  Exec("INSERT INTO mpesa_unmatched (ref_code, sender_phone, sender_name, acct_hint, amount_kes, tx_time) "
       "VALUES ('QX1', '+254700000001', 'JOHN DOE', 'ZZ9', 500, '2026-11-05 10:00:00');");
  Json open = State();
  // One open unmatched item relocks mpesa_clean and drops health from 40 to 25.
  EXPECT_EQ(open["progress"]["healthPct"], 25);
  EXPECT_EQ(Unlocked(open), (std::vector<bool>{false, true, false, false, false}));
  EXPECT_EQ(open["kpis"]["unmatchedMpesaCount"], 1);

  Bill("2026-11");
  Pay(1, "Cash", "", 10000);
  // Marking the item MATCHED leaves none open, so mpesa_clean unlocks again.
  Exec("UPDATE mpesa_unmatched SET status = 'MATCHED';");
  // A remittance, written directly: only its effect on the progress block is under test here.
  Exec("UPDATE units SET landlord_payable_kes = 0;"
       "INSERT INTO landlord_payouts (voucher_no, unit_id, landlord_name, landlord_phone, payment_mode, ref_code, "
       "available_before_kes, amount_paid_kes, payable_after_kes, notes, created_at) VALUES ('LND-2026-0001', 1, "
       "'Jane Landlord', '', 'Bank EFT', 'FT-OUT-1', 9200, 9200, 0, '', '2026-11-05 14:03:09');");
  Json done = State();
  EXPECT_EQ(done["progress"]["healthPct"], 100);
  EXPECT_EQ(done["progress"]["statusLabel"], "Portfolio Active");
  EXPECT_EQ(Unlocked(done), (std::vector<bool>{true, true, true, true, true}));
  // 9,200 is the 10,000 paid less 8% commission, the unit's whole payable, which is why the unit
  // row was set to 0.
  EXPECT_EQ(done["kpis"]["totalLandlordDisbursedKES"], 9200.0);
}

TEST_F(StateRoutesTest, JournalsAreCutAtTheirLimitsNewestFirstButOpenPaybillItemsAreAllListed) {
  int32_t id = AddUnit("APT-A1", "Court", "Alice", 1000);
  for (int m = 1; m <= 12; ++m) {
    char period[8];
    std::snprintf(period, sizeof period, "2025-%02d", m);
    // Twelve months of 2025 give 12 invoices. %02d pads each month to two digits, and the 8-byte
    // buffer fits the 7 characters plus the NUL.
    Bill(period);
  }
  // 60 receipts of 100 each, numbered up to 0060.
  for (int i = 0; i < 60; ++i) Pay(id, "Cash", "", 100);
  // Rows of the other journals, written directly: the snapshot only reads them.
  const char* const fill[] = {
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 45) "
      "INSERT INTO monthly_billings (invoice_no, unit_id, billing_month, rent_kes, garbage_service_kes, "
      "total_charge_kes, arrears_after_kes, notes, created_at) "
      "SELECT 'INV-X-' || i, 1, 'X' || i, 0, 0, 0, 0, '', '' FROM n;",
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 45) "
      "INSERT INTO maintenance_orders (work_order_no, unit_id, issue_title, artisan_name, artisan_phone, cost_kes, "
      "charge_to, ref_code, landlord_payable_after_kes, tenant_arrears_after_kes, notes, created_at) "
      "SELECT 'MNT-X-' || i, 1, 'Leak ' || i, 'Fundi', '', i, 'TENANT', 'MNT-X-' || i, 0, 0, '', '' FROM n;",
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 45) "
      "INSERT INTO landlord_payouts (voucher_no, unit_id, landlord_name, landlord_phone, payment_mode, ref_code, "
      "available_before_kes, amount_paid_kes, payable_after_kes, notes, created_at) "
      "SELECT 'LND-X-' || i, 1, 'Jane', '', 'Bank EFT', 'FT-X-' || i, 0, i, 0, '', '' FROM n;",
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 70) "
      "INSERT INTO mpesa_unmatched (ref_code, sender_phone, sender_name, acct_hint, amount_kes, tx_time, status) "
      "SELECT 'QM' || i, '', 'Sender', 'HINT', i, '', CASE WHEN i % 7 = 0 THEN 'MATCHED' ELSE 'OPEN' END FROM n;",
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 120) "
      "INSERT INTO utility_readings (reading_date, unit_id, unit_code, tenant_name, utility_type, prev_reading, "
      "curr_reading, units_used, rate_per_unit, bill_amount_kes) "
      "SELECT '2026-11-05', 1, 'APT-A1', 'Alice', 'WATER', i, i + 1, 1, 150, 150 FROM n;",
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 105) "
      "INSERT INTO deposit_refunds (refund_date, unit_id, unit_code, tenant_name, deposit_held_kes, "
      "rent_arrears_kes, damage_deduction_kes, net_refund_kes, notes) "
      "SELECT '2026-11-05', 1, 'APT-A1', 'Alice', 0, 0, 0, 0, 'refund ' || i FROM n;",
  };
  // Each statement counts 1..N with a recursive CTE and inserts N rows. Every seventh unmatched
  // item (10 of 70) is MATCHED, and the other 60 are OPEN.
  for (const char* sql : fill) Exec(sql);

  Json state = State();
  struct Case {
    const char* list;
    const Shape* shape;
    size_t size;
    const char* key;
    Json first;
    Json last;
  };
  // Payments keep 50 of 60 (0060 down to 0011). Billings keep 40 of 12 + 45 = 57, and the inserted
  // rows are newest, so X-45 down to X-6. Maintenance and payouts keep 40 of 45. All 60 open items
  // are listed, and QM70 is matched, so QM69 heads. Readings keep 100 of 120 (ids 120 to 21) and
  // refunds 100 of 105 (105 to 6).
  const Case cases[] = {
      {"recentPayments", &kPaymentShape, 50, "receiptNo", "RNT-2026-0060", "RNT-2026-0011"},
      {"recentBillings", &kBillingShape, 40, "invoiceNo", "INV-X-45", "INV-X-6"},
      {"maintenanceOrders", &kMaintenanceShape, 40, "workOrderNo", "MNT-X-45", "MNT-X-6"},
      {"landlordPayouts", &kPayoutShape, 40, "voucherNo", "LND-X-45", "LND-X-6"},
      {"unmatchedMpesa", &kUnmatchedShape, 60, "refCode", "QM69", "QM1"},
      {"utilityReadings", &kReadingShape, 100, "id", 120, 21},
      {"depositRefunds", &kRefundShape, 100, "id", 105, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    const Json& list = state[c.list];
    ASSERT_EQ(list.size(), c.size);
    for (const Json& row : list) ASSERT_TRUE(HasShape(row, *c.shape));
    EXPECT_EQ(list.front()[c.key], c.first);
    EXPECT_EQ(list.back()[c.key], c.last);
  }
  // The joined unit columns of the readings and refunds come from the unit as it is now.
  EXPECT_EQ(state["utilityReadings"][0]["propertyName"], "Court");
  // The inserted readings store no property or phone, so these values come from the unit's current
  // row.
  EXPECT_EQ(state["utilityReadings"][0]["tenantPhone"], "+254711222333");
  EXPECT_EQ(state["depositRefunds"][0]["notes"], "refund 105");
  // The KPI counts only OPEN items: 70 − 10 = 60.
  EXPECT_EQ(state["kpis"]["unmatchedMpesaCount"], 60);
}

TEST_F(StateRoutesTest, AFailingQueryGivesTheErrorEnvelopeAndNoPartialDocument) {
  // Renaming the table makes the refunds query fail.
  Exec("ALTER TABLE deposit_refunds RENAME TO deposit_refunds_moved;");
  HttpResult r = Get("/api/state");
  EXPECT_EQ(r.status, 500);
  Json body = r.json();
  EXPECT_EQ(body["ok"], false);
  EXPECT_NE(body["error"].get<std::string>().find("deposit_refunds"), std::string::npos) << r.body;
  // The body holds no part of the snapshot, not even the settings that lead it.
  EXPECT_EQ(r.body.find("\"settings\""), std::string::npos);
}

}  // namespace
}  // namespace rmd::test
