// Management reports and the roll CSV, read from a real ledger seeded through its own operations.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "documents/ureceipt.h"
#include "ledger/udb.h"
#include "tests/support/document_fixtures.h"
#include "tests/support/ledger_invariants.h"
#include "tests/support/test_support.h"

namespace rmd::test {
namespace {

// Reads the file in binary mode, so the CRLF line ends written by the exporters are compared byte
// for byte.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs on the ledger supplied by LedgerTest. TearDown checks the ledger invariants after every
// test, including tests that only read reports.
class ManagementReportsTest : public LedgerTest {
 protected:
  void TearDown() override { EXPECT_TRUE(LedgerInvariantsHold(Db())); }

  // Saves a unit with a fixed landlord phone, and a tenant phone only when a tenant is named; an
  // empty tenant makes the unit vacant. The argument between service and commission is passed as
  // 0. Returns the new id, or 0 after recording a failure when saving fails.
  int32_t AddUnit(const std::string& code, const std::string& property, const std::string& landlord,
                  const std::string& tenant, double rent, double service, double commission) {
    int32_t id = 0;
    std::string message;
    EXPECT_TRUE(Db().SaveUnit(code, property, landlord, "0722000111", tenant, tenant.empty() ? "" : "0711222333",
                              rent, service, 0, commission, id, message))
        << message;
    return id;
  }

  // One agency month on two units, each step a second apart so the statement's order is fixed.
  void SeedMonth() {
    // The property name carries <, >, & and quotes, so every report row that shows it also shows
    // its escaping.
    apt_ = AddUnit("APT-B4", "Sunrise <Court> & \"Annex\"", "Jane Landlord", "Tom Tenant", 12500, 500, 7.5);
    shop_ = AddUnit("SHOP-02", "Market Plaza", "Ali Owner", "", 30000, 0, 10);
    std::string message;
    int32_t billed = 0, skipped = 0;
    double total = 0;
    // The test clock fixes each entry's timestamp. Reports print these times and order entries by
    // them.
    clock_.Set("2026-11-05 08:00:00");
    // Bills October for the occupied unit: 12,500 rent + 500 service = 13,000 (INV-2026-0001).
    ASSERT_TRUE(Db().RunMonthlyBilling("2026-10", "", billed, skipped, total, message)) << message;
    TRentPaymentRecord payment;
    clock_.Set("2026-11-05 09:00:00");
    // Pays 10,000 of the 13,000 bill, leaving 3,000 owed.
    ASSERT_TRUE(Db().RecordPayment(apt_, "M-Pesa Paybill", "QK1", 10000, false, "", payment, message)) << message;
    clock_.Set("2026-11-05 10:00:00");
    // The true flag books this 20,000 as deposit escrow. It shows as DEPOSIT ESCROW and is not
    // counted as rent collected.
    ASSERT_TRUE(Db().RecordPayment(apt_, "Bank EFT", "DEP1", 20000, true, "", payment, message)) << message;
    TMaintenanceOrderRecord order;
    clock_.Set("2026-11-05 11:00:00");
    // Charged to the tenant, so it adds 1,500 to the tenant's arrears.
    ASSERT_TRUE(Db().CreateMaintenanceOrder(apt_, "Leaking <sink>", "Fundi Joe", "", 1500, "TENANT", "", "", order,
                                            message))
        << message;
    clock_.Set("2026-11-05 12:00:00");
    // Charged to the landlord, so it comes off the landlord's payable and never appears on the
    // tenant statement.
    ASSERT_TRUE(Db().CreateMaintenanceOrder(apt_, "Roof gutter", "Roofer & Sons", "", 2000, "LANDLORD", "", "", order,
                                            message))
        << message;
    TLandlordPayoutRecord voucher;
    clock_.Set("2026-11-05 13:00:00");
    ASSERT_TRUE(Db().RecordLandlordPayout(apt_, "Bank EFT", "LP1", 5000, "", voucher, message)) << message;
    int32_t readingId = 0;
    double used = 0, bill = 0, arrearsAfter = 0;
    clock_.Set("2026-11-05 14:03:09");
    // The reading goes from 100 to 110.5 at 100 a unit: 10.5 units billed as 1,050, dated
    // 2026-11-04 rather than by the clock.
    ASSERT_TRUE(Db().RecordUtilityReading(apt_, "2026-11-04", "Water", 100, 110.5, 100, readingId, used, bill,
                                          arrearsAfter, message))
        << message;
  }

  std::string Report(std::string_view kind, int32_t unitId = 0) {
    return TReceiptFormatter::ReportHtml(Db(), kind, unitId);
  }

  int32_t apt_ = 0;
  int32_t shop_ = 0;
};

// The smaller grey second line inside a cell, used under unit codes and tenant or landlord names.
constexpr std::string_view kSub = R"(<br><span style="font-size:11px;color:#64748b">)";

// Figures worked from SeedMonth. The roll of 13,000 counts only the occupied unit. Arrears are
// 13,000 − 10,000 + 1,500 + 1,050 = 5,550. Commission is 7.5% of 10,000 = 750. Payable is 10,000 −
// 750 − 2,000 − 5,000 = 2,250 due.
TEST_F(ManagementReportsTest, HeaderCarriesThePortfolioFigures) {
  SeedMonth();
  // The generated date is the date part of the clock's last setting, 2026-11-05 14:03:09.
  const std::string html = Report("arrears");
  EXPECT_TRUE(html.starts_with("<style>")) << html.substr(0, 40);
  const std::string_view expected[] = {
      R"(<span class="jr-badge">OFFICIAL PROPERTY REPORT</span>)",
      R"(<div style="font-size:12.5px;font-weight:900;margin-top:6px">PROPERTY OCCUPANCY, RENT ROLL &amp; TENANT ARREARS SCHEDULE</div>)",
      R"(<div class="jr-sub">Generated: 2026-11-05</div>)",
      "<strong>Portfolio Occupancy:</strong> 1 Occupied / 2 Total Units (Roll: KES 13,000.00/mo)",
      "<strong>Rent Collected vs Arrears:</strong> KES 10,000.00 Collected | KES 5,550.00 Arrears",
      "<strong>Refundable Deposit Escrow:</strong> KES 20,000.00 | Agency Comm: KES 750.00",
      "<strong>Landlord Payable vs Remitted:</strong> KES 2,250.00 Due | KES 5,000.00 Paid",
      "CERTIFIED",
      R"(<svg width="56" height="56")",
  };
  for (std::string_view piece : expected) {
    SCOPED_TRACE(std::string(piece));
    EXPECT_NE(html.find(piece), std::string::npos);
  }
  // Reports have neither a total box nor a bar pattern.
  EXPECT_EQ(html.find("<div class=\"jr-tot\""), std::string::npos);
  EXPECT_EQ(html.find("font-family=\"monospace\""), std::string::npos);
}

// SHOP-02 (Market Plaza) must come before APT-B4 (Sunrise…), following property-name order. The
// vacant row still shows its 30,000 monthly charge with zero balances. The tenant phone 0711222333
// is shown as +254711222333.
TEST_F(ManagementReportsTest, OccupancyScheduleRowsInPropertyOrder) {
  SeedMonth();
  const std::string html = Report("arrears");
  const std::string shopRow =
      "<tr><td><strong>SHOP-02</strong>" + std::string(kSub) + "Market Plaza</span></td><td>\xE2\x80\x94 Vacant \xE2\x80\x94" +
      std::string(kSub) + "</span></td><td><strong>VACANT</strong></td><td class=\"jr-num\">KES 30,000.00</td>"
      "<td class=\"jr-num\">KES 0.00</td><td class=\"jr-num\">KES 0.00</td><td class=\"jr-num\"><strong>KES 0.00</strong></td></tr>";
  const std::string aptRow =
      "<tr><td><strong>APT-B4</strong>" + std::string(kSub) +
      "Sunrise &lt;Court&gt; &amp; &quot;Annex&quot;</span></td><td>Tom Tenant" + std::string(kSub) +
      "+254711222333</span></td><td><strong>OCCUPIED</strong></td><td class=\"jr-num\">KES 13,000.00</td>"
      "<td class=\"jr-num\">KES 20,000.00</td><td class=\"jr-num\">KES 10,000.00</td>"
      "<td class=\"jr-num\"><strong>KES 5,550.00</strong></td></tr>";
  size_t shopAt = html.find(shopRow);
  size_t aptAt = html.find(aptRow);
  ASSERT_NE(shopAt, std::string::npos) << html;
  ASSERT_NE(aptAt, std::string::npos) << html;
  EXPECT_LT(shopAt, aptAt);
  EXPECT_NE(html.find("<th>Unit &amp; Property</th><th>Tenant</th><th>Status</th><th class=\"jr-num\">Monthly Charge</th>"),
            std::string::npos);
}

// The kind " Landlords " is trimmed and matched without regard to case. The row reads 7.5%
// commission, 10,000 collected, -750 commission, -2,000 landlord repair, 5,000 remitted and 2,250
// payable. The shop's rate prints with one decimal, as 10.0%.
TEST_F(ManagementReportsTest, LandlordStatementShowsCommissionRepairsAndRemittances) {
  SeedMonth();
  const std::string html = Report(" Landlords ");
  EXPECT_NE(html.find("LANDLORD COMMISSION, REPAIRS &amp; NET REMITTANCE STATEMENT"), std::string::npos);
  const std::string aptRow =
      "<tr><td><strong>APT-B4</strong>" + std::string(kSub) +
      "Sunrise &lt;Court&gt; &amp; &quot;Annex&quot;</span></td><td>Jane Landlord" + std::string(kSub) +
      "+254722000111</span></td><td class=\"jr-num\">7.5%</td><td class=\"jr-num\">KES 10,000.00</td>"
      "<td class=\"jr-num\">-KES 750.00</td><td class=\"jr-num\">-KES 2,000.00</td><td class=\"jr-num\">KES 5,000.00</td>"
      "<td class=\"jr-num\"><strong>KES 2,250.00</strong></td></tr>";
  EXPECT_NE(html.find(aptRow), std::string::npos) << html;
  EXPECT_NE(html.find("<td class=\"jr-num\">10.0%</td>"), std::string::npos);
}

// Newest first: MNT-2026-0002, created at 12:00, must come before MNT-2026-0001, created at 11:00.
// Times are shown to the minute.
TEST_F(ManagementReportsTest, MaintenanceRegisterNewestFirst) {
  SeedMonth();
  const std::string html = Report("MAINTENANCE");
  EXPECT_NE(html.find("PROPERTY MAINTENANCE &amp; ARTISAN WORK-ORDER REGISTER"), std::string::npos);
  const std::string tenantRow =
      "<tr><td><strong>MNT-2026-0001</strong></td><td>APT-B4 &mdash; Sunrise &lt;Court&gt; &amp; &quot;Annex&quot;</td>"
      "<td>Leaking &lt;sink&gt;</td><td>Fundi Joe</td><td><strong>TENANT</strong></td>"
      "<td class=\"jr-num\"><strong>KES 1,500.00</strong></td><td>2026-11-05 11:00</td></tr>";
  size_t first = html.find("MNT-2026-0002");
  size_t second = html.find(tenantRow);
  ASSERT_NE(second, std::string::npos) << html;
  EXPECT_LT(first, second);
  EXPECT_NE(html.find("<td>Roofer &amp; Sons</td>"), std::string::npos);
}

// Entries run newest first by their dates. The meter reading sorts last because it carries its
// reading date, 2026-11-04. Each row fills either the charge column or the payment column and puts
// a dash in the other.
TEST_F(ManagementReportsTest, TenantStatementListsEveryEntryOfTheUnitNewestFirst) {
  SeedMonth();
  const std::string html = Report("tenant", apt_);
  EXPECT_NE(html.find("INDIVIDUAL TENANT LEASE, DEPOSIT &amp; STATEMENT OF ACCOUNT"), std::string::npos);
  EXPECT_NE(html.find("<div class=\"jr-grid\"><div class=\"jr-kv\" style=\"grid-column:span 2\"><strong>"
                      "APT-B4 (Sunrise &lt;Court&gt; &amp; &quot;Annex&quot;) | Tenant: Tom Tenant (+254711222333) | "
                      "Monthly Rent + Service: KES 13,000.00 | Deposit Escrow Held: KES 20,000.00 | "
                      "Current Arrears: KES 5,550.00</strong></div></div>"),
            std::string::npos)
      << html;
  const std::string dash = "\xE2\x80\x94";
  const std::string rows[] = {
      "<tr><td><strong>MNT-2026-0001</strong></td><td>TENANT REPAIR</td><td>Leaking &lt;sink&gt;</td>"
      "<td class=\"jr-num\">KES 1,500.00</td><td class=\"jr-num\"><strong>" + dash + "</strong></td><td>2026-11-05 11:00</td></tr>",
      "<tr><td><strong>RNT-2026-0002</strong></td><td>DEPOSIT ESCROW</td><td>Bank EFT Ref DEP1</td>"
      "<td class=\"jr-num\">" + dash + "</td><td class=\"jr-num\"><strong>KES 20,000.00</strong></td><td>2026-11-05 10:00</td></tr>",
      "<tr><td><strong>RNT-2026-0001</strong></td><td>RENT RECEIPT</td><td>M-Pesa Paybill Ref QK1</td>"
      "<td class=\"jr-num\">" + dash + "</td><td class=\"jr-num\"><strong>KES 10,000.00</strong></td><td>2026-11-05 09:00</td></tr>",
      "<tr><td><strong>INV-2026-0001</strong></td><td>MONTHLY BILL</td><td>Billing Period 2026-10</td>"
      "<td class=\"jr-num\">KES 13,000.00</td><td class=\"jr-num\"><strong>" + dash + "</strong></td><td>2026-11-05 08:00</td></tr>",
      "<tr><td><strong>MTR-1</strong></td><td>UTILITY METER</td><td>Water (10.5 units)</td>"
      "<td class=\"jr-num\">KES 1,050.00</td><td class=\"jr-num\"><strong>" + dash + "</strong></td><td>2026-11-04</td></tr>",
  };
  size_t previous = 0;
  for (const std::string& row : rows) {
    SCOPED_TRACE(row);
    size_t at = html.find(row);
    ASSERT_NE(at, std::string::npos) << html;
    EXPECT_GT(at, previous);
    previous = at;
  }
  // A repair charged to the landlord is not the tenant's.
  EXPECT_EQ(html.find("MNT-2026-0002"), std::string::npos);

  // Unit 0 means the first unit by id.
  EXPECT_EQ(Report("tenant", 0), html);
  // The vacant unit's statement says so and has no entries.
  const std::string shop = Report("tenant", shop_);
  EXPECT_NE(shop.find("SHOP-02 (Market Plaza) | Tenant: VACANT () | Monthly Rent + Service: KES 30,000.00"),
            std::string::npos);
  EXPECT_NE(shop.find("<td colspan=\"6\" style=\"text-align:center;color:#64748b\">No billing or payment entries "
                      "recorded for this unit yet.</td>"),
            std::string::npos);
  // A unit that does not exist: the empty summary and no rows.
  EXPECT_NE(Report("tenant", 999).find("<strong>No rental unit registered yet.</strong>"), std::string::npos);
}

// In every kind, the header figures read zero and the table shows one placeholder row whose
// colspan matches that kind's columns: 7, 8, 7 and 6. An empty kind gives the arrears schedule.
// "occupancy" and the unknown "xyz" also give a report titled PROPERTY OCCUPANCY.
TEST_F(ManagementReportsTest, EmptyLedgerGivesEachKindsEmptyRowAndZeros) {
  struct Case {
    std::string_view kind;
    std::string_view title;
    std::string_view emptyRow;
  };
  const Case cases[] = {
      {.kind = "arrears",
       .title = "PROPERTY OCCUPANCY, RENT ROLL &amp; TENANT ARREARS SCHEDULE",
       .emptyRow = R"(<tr><td colspan="7" style="text-align:center;color:#64748b">No rental units registered yet.</td></tr>)"},
      {.kind = "",
       .title = "PROPERTY OCCUPANCY, RENT ROLL &amp; TENANT ARREARS SCHEDULE",
       .emptyRow = "No rental units registered yet."},
      {.kind = "occupancy", .title = "PROPERTY OCCUPANCY", .emptyRow = "No rental units registered yet."},
      {.kind = "xyz", .title = "PROPERTY OCCUPANCY", .emptyRow = "No rental units registered yet."},
      {.kind = "landlords",
       .title = "LANDLORD COMMISSION",
       .emptyRow = R"(<tr><td colspan="8" style="text-align:center;color:#64748b">No units or landlord accounts registered yet.</td></tr>)"},
      {.kind = "Maintenance",
       .title = "PROPERTY MAINTENANCE",
       .emptyRow = R"(<tr><td colspan="7" style="text-align:center;color:#64748b">No maintenance work orders logged yet.</td></tr>)"},
      {.kind = "tenant",
       .title = "INDIVIDUAL TENANT LEASE",
       .emptyRow = R"(<tr><td colspan="6" style="text-align:center;color:#64748b">No billing or payment entries recorded for this unit yet.</td></tr>)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind));
    const std::string html = Report(c.kind);
    EXPECT_NE(html.find(c.title), std::string::npos);
    EXPECT_NE(html.find(c.emptyRow), std::string::npos);
    EXPECT_NE(html.find("0 Occupied / 0 Total Units (Roll: KES 0.00/mo)"), std::string::npos);
    EXPECT_NE(html.find("KES 0.00 Collected | KES 0.00 Arrears"), std::string::npos);
    EXPECT_TRUE(html.ends_with("</div>"));
  }
  EXPECT_NE(Report("tenant").find("<strong>No rental unit registered yet.</strong>"), std::string::npos);
}

// The hostile fixture settings are saved through the ledger. The report must contain none of their
// raw tags, must contain their escaped form, and must stay valid UTF-8.
TEST_F(ManagementReportsTest, EverySettingsTextIsEscaped) {
  std::string message;
  ASSERT_TRUE(Db().SaveSettings(HostileSettings(), message)) << message;
  const std::string html = Report("arrears");
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  EXPECT_NE(html.find(std::string(kHostileEscaped)), std::string::npos);
  EXPECT_TRUE(IsValidUtf8(html));
}

// SaveReportHtml creates missing parent folders, wraps the same markup that ReportHtml returns in
// a full page, and ends the page with CRLF.
TEST_F(ManagementReportsTest, StandalonePageWrapsTheReport) {
  SeedMonth();
  const auto path = dir_.Path() / "new" / "folder" / "report.html";
  ASSERT_TRUE(TReceiptFormatter::SaveReportHtml(Db(), "landlords", path, 0));
  const std::string page = ReadFile(path);
  EXPECT_EQ(page,
            "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Rental Management Official Report"
            "</title></head><body style=\"background:#f1f5f9;padding:24px\">" +
                Report("landlords") + "</body></html>\r\n");
  // Saving again replaces the file.
  ASSERT_TRUE(TReceiptFormatter::SaveReportHtml(Db(), "maintenance", path, 0));
  EXPECT_NE(ReadFile(path).find("PROPERTY MAINTENANCE"), std::string::npos);
  EXPECT_EQ(ReadFile(path).find("LANDLORD COMMISSION"), std::string::npos);

  // A plain file stands where a folder is needed, so saving beneath it cannot create its parent.
  // SaveReportHtml throws in that case instead of returning false.
  std::ofstream(dir_.Path() / "blocker") << "x";
  EXPECT_ANY_THROW(TReceiptFormatter::SaveReportHtml(Db(), "arrears", dir_.Path() / "blocker" / "r.html", 0));
}

// Every text cell is quoted, and double quotes become single quotes instead of being doubled. A
// cell whose first character is =, +, -, @, tab or CR gets a leading apostrophe, so a spreadsheet
// reads it as text. Only the first character is checked, so "A=1" and " =1" pass through
// unchanged.
TEST(RollCsvTextCell, QuotesAndGuardsAgainstFormulas) {
  struct Case {
    std::string_view text;
    std::string_view want;
  };
  const Case cases[] = {
      {.text = "Market Plaza", .want = "\"Market Plaza\""},
      {.text = "", .want = "\"\""},
      {.text = "Plaza \"North\", Block 2", .want = "\"Plaza 'North', Block 2\""},
      {.text = "=HYPERLINK(\"http://x\")", .want = "\"'=HYPERLINK('http://x')\""},
      {.text = "+254 Towers", .want = "\"'+254 Towers\""},
      {.text = "-2+3", .want = "\"'-2+3\""},
      {.text = "@SUM(A1)", .want = "\"'@SUM(A1)\""},
      {.text = "\t=1", .want = "\"'\t=1\""},
      {.text = "\r=1", .want = "\"'\r=1\""},
      {.text = "A=1", .want = "\"A=1\""},
      {.text = " =1", .want = "\" =1\""},
      {.text = "\"=1\"", .want = "\"'=1'\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(TReceiptFormatter::RollCsvTextCell(c.text), c.want);
  }
}

TEST_F(ManagementReportsTest, RollCsvKeepsItsFormatAndGuardsTextCells) {
  // Names chosen to hit the quote rule and three different formula guards.
  AddUnit("APT-B4", "Plaza \"North\", Block 2", "@Landlord", "=HYPERLINK(\"http://x\")", 12500, 500, 7.5);
  AddUnit("SHOP-02", "+254 Towers", "-Ali", "", 30000, 0, 10);
  std::string message;
  TRentPaymentRecord payment;
  // Unit 1 is APT-B4, the first unit saved. No bill has been run, so the whole 14,500.50 shows as
  // a credit.
  ASSERT_TRUE(Db().RecordPayment(1, "M-Pesa Paybill", "QK1", 14500.5, false, "", payment, message)) << message;

  const auto path = dir_.Path() / "exports" / "rental_roll_audit.csv";
  ASSERT_TRUE(TReceiptFormatter::ExportRollCsv(Db(), path));
  // Rows are sorted by property name, and "+254 Towers" sorts before "Plaza" because '+' comes
  // before 'P'. Numbers use two decimals with no grouping, and lines end in CRLF. APT-B4's arrears
  // are -14,500.50, and its payable is 14,500.50 × (1 − 0.075) = 13,412.9625, written as 13412.96.
  EXPECT_EQ(ReadFile(path),
            "UnitCode,PropertyName,OccupancyStatus,LandlordName,TenantName,MonthlyRentKES,GarbageServiceKES,"
            "DepositEscrowKES,CommissionPct,TenantArrearsKES,TotalRentPaidKES,LandlordPayableKES\r\n"
            "SHOP-02,\"'+254 Towers\",VACANT,\"'-Ali\",\"\",30000.00,0.00,0.00,10.00,0.00,0.00,0.00\r\n"
            "APT-B4,\"Plaza 'North', Block 2\",OCCUPIED,\"'@Landlord\",\"'=HYPERLINK('http://x')\",12500.00,500.00,"
            "0.00,7.50,-14500.50,14500.50,13412.96\r\n");

  // An empty register: the header line alone.
  TempDir other;
  // A fresh database at its own path holds no units. The export still creates the missing "x"
  // folder and writes the header line alone.
  TRentalErpDB empty(other.Path() / "data" / "rental_erp.sqlite3");
  ASSERT_TRUE(TReceiptFormatter::ExportRollCsv(empty, other.Path() / "x" / "roll.csv"));
  EXPECT_EQ(ReadFile(other.Path() / "x" / "roll.csv"),
            "UnitCode,PropertyName,OccupancyStatus,LandlordName,TenantName,MonthlyRentKES,GarbageServiceKES,"
            "DepositEscrowKES,CommissionPct,TenantArrearsKES,TotalRentPaidKES,LandlordPayableKES\r\n");
}

}  // namespace
}  // namespace rmd::test
