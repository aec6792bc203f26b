// Management reports read straight from the ledger (occupancy and arrears, landlord statement, work
// orders, tenant statement of account), the standalone report page and the unit roll CSV.
#include <fstream>
#include <stdexcept>
#include <string>

#include "documents/html_template.h"
#include "documents/ureceipt.h"

using rmd::docs::FillTemplate;
using rmd::docs::FirstChars;
using rmd::docs::FixedPoint;
using rmd::docs::Trim;

namespace {

// This page frame is shared by every report kind. The crest, body and stamp slots are inserted raw
// because they arrive as markup. Every settings field, title and figure is escaped by
// FillTemplate.
constexpr std::string_view kReportPage = R"~(<div class="jr-paper">
  <div class="jr-hdr">
    <div class="jr-brand">{{&crest}}<div>
      <h2 class="jr-title">{{agencyName}}</h2>
      <div class="jr-sub">{{addressLine}} &bull; {{phoneEmail}}</div>
      <div class="jr-sub">{{regInfo}}</div>
    </div></div>
    <div class="jr-docbox">
      <span class="jr-badge">OFFICIAL PROPERTY REPORT</span>
      <div style="font-size:12.5px;font-weight:900;margin-top:6px">{{title}}</div>
      <div class="jr-sub">Generated: {{today}}</div>
    </div>
  </div>
  <div class="jr-grid">
    <div class="jr-kv"><strong>Portfolio Occupancy:</strong> {{occupancy}}</div>
    <div class="jr-kv"><strong>Rent Collected vs Arrears:</strong> {{collected}}</div>
    <div class="jr-kv"><strong>Refundable Deposit Escrow:</strong> {{escrow}}</div>
    <div class="jr-kv"><strong>Landlord Payable vs Remitted:</strong> {{payable}}</div>
  </div>
  {{&body}}
  <div class="jr-signs">
    <div class="jr-sign-line">{{sign1}}</div>
    <div class="jr-sign-line">{{sign2}}</div>
    <div class="jr-sign-line">{{sign3}}</div>
  </div>
  <div class="jr-foot">
    <div><div class="jr-sub">{{receiptFooter}}</div></div>
    <div>{{&stamp}}</div>
  </div>
</div>)~";

// Closes the wrapper div, the table and the tbody that each of the four table heads opens.
constexpr std::string_view kTableEnd = "</tbody></table></div>";

// A secondary line inside a cell.
constexpr std::string_view kSubLine = R"~(<br><span style="font-size:11px;color:#64748b">{{text}}</span>)~";

// A single centred cell that spans the whole table, used when a query returns no rows. The span
// must equal the column count of the head it follows.
constexpr std::string_view kEmptyRow =
    R"~(<tr><td colspan="{{span}}" style="text-align:center;color:#64748b">{{text}}</td></tr>)~";

// --- Occupancy, rent roll and arrears schedule ---
constexpr std::string_view kOccupancyTitle = "PROPERTY OCCUPANCY, RENT ROLL & TENANT ARREARS SCHEDULE";
// Uses the same ordering as the unit roll CSV export, so the two list units identically.
constexpr std::string_view kOccupancySql = "SELECT * FROM units ORDER BY property_name ASC, unit_code ASC;";
constexpr std::string_view kOccupancyHead =
    R"~(<div class="jr-table-wrap"><table class="jr-tbl"><thead><tr><th>Unit &amp; Property</th><th>Tenant</th><th>Status</th><th class="jr-num">Monthly Charge</th><th class="jr-num">Deposit Escrow</th><th class="jr-num">Rent Paid</th><th class="jr-num">Arrears KES</th></tr></thead><tbody>)~";
constexpr std::string_view kOccupancyRow =
    R"~(<tr><td><strong>{{unitCode}}</strong>{{&property}}</td><td>{{tenant}}{{&phone}}</td><td><strong>{{status}}</strong></td><td class="jr-num">{{charge}}</td><td class="jr-num">{{deposit}}</td><td class="jr-num">{{paid}}</td><td class="jr-num"><strong>{{arrears}}</strong></td></tr>)~";

// --- Landlord commission, repairs and net remittance ---
constexpr std::string_view kLandlordsTitle = "LANDLORD COMMISSION, REPAIRS & NET REMITTANCE STATEMENT";
// Adds each unit's total landlord payouts as remitted_kes. COALESCE turns a unit with no payouts
// into 0 rather than NULL.
constexpr std::string_view kLandlordsSql =
    "SELECT u.*, COALESCE((SELECT SUM(p.amount_paid_kes) FROM landlord_payouts p WHERE p.unit_id = u.id), 0) AS "
    "remitted_kes FROM units u ORDER BY u.property_name ASC, u.unit_code ASC;";
constexpr std::string_view kLandlordsHead =
    R"~(<div class="jr-table-wrap"><table class="jr-tbl"><thead><tr><th>Unit &amp; Property</th><th>Landlord</th><th class="jr-num">Comm %</th><th class="jr-num">Rent Collected</th><th class="jr-num">Agency Comm</th><th class="jr-num">Repairs Ded.</th><th class="jr-num">Remitted</th><th class="jr-num">Net Payable</th></tr></thead><tbody>)~";
// The commission and repairs cells put a minus sign before the formatted amount, because both are
// deductions from rent collected.
constexpr std::string_view kLandlordsRow =
    R"~(<tr><td><strong>{{unitCode}}</strong>{{&property}}</td><td>{{landlord}}{{&phone}}</td><td class="jr-num">{{commissionPct}}%</td><td class="jr-num">{{collected}}</td><td class="jr-num">-{{commission}}</td><td class="jr-num">-{{repairs}}</td><td class="jr-num">{{remitted}}</td><td class="jr-num"><strong>{{payable}}</strong></td></tr>)~";

// --- Maintenance work-order register ---
constexpr std::string_view kMaintenanceTitle = "PROPERTY MAINTENANCE & ARTISAN WORK-ORDER REGISTER";
// The inner join keeps only the work orders whose unit_id matches a row in units, newest order id
// first.
constexpr std::string_view kMaintenanceSql =
    "SELECT m.*, u.unit_code, u.property_name FROM maintenance_orders m JOIN units u ON u.id = m.unit_id ORDER BY "
    "m.id DESC;";
constexpr std::string_view kMaintenanceHead =
    R"~(<div class="jr-table-wrap"><table class="jr-tbl"><thead><tr><th>Work Order</th><th>Unit &amp; Property</th><th>Repair Issue</th><th>Artisan</th><th>Charge To</th><th class="jr-num">Cost KES</th><th>Date</th></tr></thead><tbody>)~";
constexpr std::string_view kMaintenanceRow =
    R"~(<tr><td><strong>{{workOrderNo}}</strong></td><td>{{unitCode}} &mdash; {{propertyName}}</td><td>{{issue}}</td><td>{{artisan}}</td><td><strong>{{chargeTo}}</strong></td><td class="jr-num"><strong>{{cost}}</strong></td><td>{{date}}</td></tr>)~";

// --- Tenant statement of account ---
constexpr std::string_view kTenantTitle = "INDIVIDUAL TENANT LEASE, DEPOSIT & STATEMENT OF ACCOUNT";
// Holds the plain-text summary built in TenantBody, which is escaped here and spans two grid
// columns above the ledger table.
constexpr std::string_view kTenantTop =
    R"~(<div class="jr-grid"><div class="jr-kv" style="grid-column:span 2"><strong>{{summary}}</strong></div></div>)~";
constexpr std::string_view kTenantHead =
    R"~(<div class="jr-table-wrap"><table class="jr-tbl"><thead><tr><th>Document No</th><th>Entry Type</th><th>Particulars</th><th class="jr-num">Billed / Charged</th><th class="jr-num">Paid / Escrow</th><th>Date</th></tr></thead><tbody>)~";
constexpr std::string_view kTenantRow =
    R"~(<tr><td><strong>{{docNo}}</strong></td><td>{{kind}}</td><td>{{descr}}</td><td class="jr-num">{{debit}}</td><td class="jr-num"><strong>{{credit}}</strong></td><td>{{date}}</td></tr>)~";
// Every bill, meter reading, tenant-charged repair and payment of one unit, newest first. The unit id
// is an integer the program formats in; no request text reaches this SQL.
constexpr std::string_view kTenantSqlTemplate =
    "SELECT invoice_no AS doc_no, 'MONTHLY BILL' AS doc_kind,   ('Billing Period ' || billing_month) AS descr, "
    "total_charge_kes AS debit_kes, 0.0 AS credit_kes, created_at FROM monthly_billings WHERE unit_id = {uid} "
    "UNION ALL SELECT ('MTR-' || id) AS doc_no, 'UTILITY METER' AS doc_kind,   (utility_type || ' (' || "
    "printf('%.1f', units_used) || ' units)') AS descr, bill_amount_kes AS debit_kes, 0.0 AS credit_kes, "
    "reading_date AS created_at FROM utility_readings WHERE unit_id = {uid} "
    "UNION ALL SELECT work_order_no AS doc_no, 'TENANT REPAIR' AS doc_kind,   issue_title AS descr, cost_kes AS "
    "debit_kes, 0.0 AS credit_kes, created_at FROM maintenance_orders WHERE unit_id = {uid} AND charge_to = 'TENANT' "
    "UNION ALL SELECT receipt_no AS doc_no,   CASE WHEN is_security_deposit <> 0 THEN 'DEPOSIT ESCROW' ELSE "
    "'RENT RECEIPT' END AS doc_kind,   (payment_mode || ' Ref ' || ref_code) AS descr, 0.0 AS debit_kes, amount_kes "
    "AS credit_kes, created_at FROM rent_payments WHERE unit_id = {uid} ORDER BY created_at DESC;";

constexpr std::string_view kNoEntry = "\xE2\x80\x94";                                        // —
constexpr std::string_view kVacantTenant = "\xE2\x80\x94 Vacant \xE2\x80\x94";              // — Vacant —

std::string Money(double amount) { return TRentalErpDB::FormatKes(amount); }

// The text is escaped inside this call, so callers insert the result through a raw {{&...}} slot.
// An escaped slot would show the span tags as text.
std::string SubLine(std::string_view text) { return FillTemplate(kSubLine, {{"text", text}}); }

std::string EmptyRow(int span, std::string_view text) {
  return FillTemplate(kEmptyRow, {{"span", std::to_string(span)}, {"text", text}});
}

// ASCII-only lower-casing used to normalise the report kind. All other bytes pass unchanged.
std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Builds one row per unit, ordered by property and then unit code, closed by kTableEnd. An empty
// units table yields the single placeholder row instead.
std::string OccupancyBody(TRentalErpDB& db) {
  std::string body(kOccupancyHead);
  bool any = false;
  for (auto q = db.OpenQuery(std::string(kOccupancySql)); !q->Eof(); q->Next()) {
    any = true;
    // The name is held once because it is both tested and printed. A name that is blank after
    // trimming shows the vacant marker; otherwise the untrimmed name is printed.
    const std::string tenant = q->Text("tenant_name");
    // The monthly charge is rent plus the garbage service, rounded by RoundKes after the two are
    // added.
    body += FillTemplate(
        kOccupancyRow,
        {
            {"unitCode", q->Text("unit_code")},
            {"property", SubLine(q->Text("property_name"))},
            {"tenant", Trim(tenant).empty() ? std::string(kVacantTenant) : tenant},
            {"phone", SubLine(q->Text("tenant_phone"))},
            {"status", q->Text("occupancy_status")},
            {"charge", Money(TRentalErpDB::RoundKes(q->Double("monthly_rent_kes") + q->Double("garbage_service_kes")))},
            {"deposit", Money(q->Double("security_deposit_held_kes"))},
            {"paid", Money(q->Double("total_rent_paid_kes"))},
            {"arrears", Money(q->Double("tenant_arrears_kes"))},
        });
  }
  // Seven equals the column count of kOccupancyHead.
  if (!any) body += EmptyRow(7, "No rental units registered yet.");
  return body + std::string(kTableEnd);
}

// Follows the same shape as the occupancy table but has eight columns. Commission percent is
// printed with one decimal, for example 7.5%.
std::string LandlordsBody(TRentalErpDB& db) {
  std::string body(kLandlordsHead);
  bool any = false;
  for (auto q = db.OpenQuery(std::string(kLandlordsSql)); !q->Eof(); q->Next()) {
    any = true;
    body += FillTemplate(kLandlordsRow, {
                                            {"unitCode", q->Text("unit_code")},
                                            {"property", SubLine(q->Text("property_name"))},
                                            {"landlord", q->Text("landlord_name")},
                                            {"phone", SubLine(q->Text("landlord_phone"))},
                                            {"commissionPct", FixedPoint(q->Double("commission_pct"), 1)},
                                            {"collected", Money(q->Double("total_rent_paid_kes"))},
                                            {"commission", Money(q->Double("total_commission_kes"))},
                                            {"repairs", Money(q->Double("total_landlord_repairs_kes"))},
                                            {"remitted", Money(q->Double("remitted_kes"))},
                                            {"payable", Money(q->Double("landlord_payable_kes"))},
                                        });
  }
  // Eight equals the column count of kLandlordsHead.
  if (!any) body += EmptyRow(8, "No units or landlord accounts registered yet.");
  return body + std::string(kTableEnd);
}

std::string MaintenanceBody(TRentalErpDB& db) {
  std::string body(kMaintenanceHead);
  bool any = false;
  for (auto q = db.OpenQuery(std::string(kMaintenanceSql)); !q->Eof(); q->Next()) {
    any = true;
    // FirstChars returns a view into this string and keeps at most 16 characters, cut on UTF-8
    // character boundaries.
    const std::string createdAt = q->Text("created_at");
    body += FillTemplate(kMaintenanceRow, {
                                              {"workOrderNo", q->Text("work_order_no")},
                                              {"unitCode", q->Text("unit_code")},
                                              {"propertyName", q->Text("property_name")},
                                              {"issue", q->Text("issue_title")},
                                              {"artisan", q->Text("artisan_name")},
                                              {"chargeTo", q->Text("charge_to")},
                                              {"cost", Money(q->Double("cost_kes"))},
                                              {"date", FirstChars(createdAt, 16)},
                                          });
  }
  // Seven equals the column count of kMaintenanceHead.
  if (!any) body += EmptyRow(7, "No maintenance work orders logged yet.");
  return body + std::string(kTableEnd);
}

// Replaces every {uid} in the ledger query with the decimal unit id. For example, unitId 42 turns
// all four occurrences, one per UNION branch, into 42. Only an integer is formatted in.
std::string TenantSql(int32_t unitId) {
  std::string sql(kTenantSqlTemplate);
  const std::string id = std::to_string(unitId);
  // Each search resumes just past the inserted digits, so the scan only moves forward and stops
  // after the last placeholder.
  for (size_t at = sql.find("{uid}"); at != std::string::npos; at = sql.find("{uid}", at + id.size())) {
    sql.replace(at, 5, id);
  }
  return sql;
}

// Returns a summary line followed by the unit's ledger table. When unitId is zero or negative, the
// unit with the lowest id is used instead.
std::string TenantBody(TRentalErpDB& db, int32_t unitId) {
  if (unitId <= 0) {
    auto first = db.OpenQuery("SELECT id FROM units ORDER BY id ASC LIMIT 1;");
    // If units is empty, unitId stays non-positive. The summary then keeps its default text and
    // the table shows only the empty row.
    if (!first->Eof()) unitId = first->Int("id");
  }
  std::string summary = "No rental unit registered yet.";
  if (unitId > 0) {
    // The id is formatted from an integer, so no caller text enters this query.
    auto unit = db.OpenQuery("SELECT * FROM units WHERE id = " + std::to_string(unitId) + ";");
    if (!unit->Eof()) {
      const std::string tenant = unit->Text("tenant_name");
      // The summary is assembled as plain text and is escaped later, when FillTemplate places it
      // in kTenantTop.
      summary = unit->Text("unit_code") + " (" + unit->Text("property_name") + ") | Tenant: " +
                (Trim(tenant).empty() ? std::string("VACANT") : tenant) + " (" + unit->Text("tenant_phone") +
                ") | Monthly Rent + Service: " +
                Money(unit->Double("monthly_rent_kes") + unit->Double("garbage_service_kes")) +
                " | Deposit Escrow Held: " + Money(unit->Double("security_deposit_held_kes")) +
                " | Current Arrears: " + Money(unit->Double("tenant_arrears_kes"));
    }
  }
  std::string rows;
  if (unitId > 0) {
    for (auto q = db.OpenQuery(TenantSql(unitId)); !q->Eof(); q->Next()) {
      const double debit = q->Double("debit_kes");
      const double credit = q->Double("credit_kes");
      const std::string createdAt = q->Text("created_at");
      // An amount at or below 0.009 shows the dash instead of a figure, so bill rows show no
      // credit and receipt rows no debit. For example, a debit of 0.0 gives the dash, while 0.01
      // gives Money(0.01).
      rows += FillTemplate(kTenantRow, {
                                           {"docNo", q->Text("doc_no")},
                                           {"kind", q->Text("doc_kind")},
                                           {"descr", q->Text("descr")},
                                           {"debit", debit > 0.009 ? Money(debit) : std::string(kNoEntry)},
                                           {"credit", credit > 0.009 ? Money(credit) : std::string(kNoEntry)},
                                           {"date", FirstChars(createdAt, 16)},
                                       });
    }
  }
  // The empty row covers both cases: no unit exists at all, or the chosen unit has no ledger
  // entries.
  if (rows.empty()) rows = EmptyRow(6, "No billing or payment entries recorded for this unit yet.");
  return FillTemplate(kTenantTop, {{"summary", summary}}) + std::string(kTenantHead) + rows + std::string(kTableEnd);
}

// Creates any missing parent directories and then overwrites the file. Binary mode writes CRLF
// line ends exactly as built. A failure to open or to finish writing throws runtime_error.
void WriteTextFile(const std::filesystem::path& path, const std::string& text) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("Cannot write " + path.string() + ".");
  out << text;
  out.close();
  // Checked again after close, because buffered bytes are flushed there and a failed flush only
  // shows up at that point.
  if (!out) throw std::runtime_error("Cannot write " + path.string() + ".");
}

// Two decimals, a point, no grouping; a figure that rounds to zero is written 0.00, never -0.00.
std::string CsvNumber(double value) {
  double rounded = TRentalErpDB::RoundKes(value);
  // Negative zero compares equal to 0, so this assignment turns a negative zero left by rounding
  // into positive zero before FixedPoint prints it.
  if (rounded == 0) rounded = 0;
  return FixedPoint(rounded, 2);
}

}  // namespace

// Settings, portfolio totals and today's date fill the shared frame, and kind picks the body. The
// CSS from DocumentStyles for the brand colour comes before the filled frame.
std::string TReceiptFormatter::ReportHtml(TRentalErpDB& db, std::string_view kind, int32_t unitId) {
  const TRentalSettings settings = db.LoadSettings();
  const TPortfolioStats stats = db.GetPortfolioStats();
  const std::string brand = BrandColor(settings);
  // The kind is trimmed and lower-cased, so " Landlords " selects the landlord statement. Any
  // unrecognised kind, including an empty one, gives the occupancy report.
  const std::string key = LowerAscii(Trim(kind));
  const std::string today = db.TodayText();

  std::string_view title;
  std::string body;
  if (key == "landlords") {
    title = kLandlordsTitle;
    body = LandlordsBody(db);
  } else if (key == "maintenance") {
    title = kMaintenanceTitle;
    body = MaintenanceBody(db);
  } else if (key == "tenant") {
    title = kTenantTitle;
    body = TenantBody(db, unitId);
  } else {
    title = kOccupancyTitle;
    body = OccupancyBody(db);
  }

  // For example, 8 occupied out of 10 units gives "8 Occupied / 10 Total Units (Roll: R/mo)",
  // where R is the rent roll as FormatKes prints it.
  const std::string occupancy = std::to_string(stats.occupied_count) + " Occupied / " +
                                std::to_string(stats.unit_count) + " Total Units (Roll: " +
                                Money(stats.rent_roll_kes) + "/mo)";
  return DocumentStyles(brand) +
         FillTemplate(kReportPage,
                      {
                          {"crest", CrestHtml(settings, 56)},
                          {"agencyName", settings.agency_name},
                          {"addressLine", settings.address_line},
                          {"phoneEmail", settings.phone_email},
                          {"regInfo", settings.agency_reg_info},
                          {"title", title},
                          {"today", today},
                          {"occupancy", occupancy},
                          {"collected", Money(stats.total_rent_paid_kes) + " Collected | " +
                                            Money(stats.total_arrears_kes) + " Arrears"},
                          {"escrow", Money(stats.total_deposits_kes) + " | Agency Comm: " +
                                         Money(stats.total_commission_kes)},
                          {"payable", Money(stats.total_landlord_payable_kes) + " Due | " +
                                          Money(stats.total_payouts_kes) + " Paid"},
                          {"body", body},
                          {"sign1", settings.sign1_title},
                          {"sign2", settings.sign2_title},
                          {"sign3", settings.sign3_title},
                          {"receiptFooter", settings.receipt_footer},
                          {"stamp", StampSvg(settings, today, "CERTIFIED")},
                      });
}

// Wraps ReportHtml in a minimal standalone HTML page with a UTF-8 charset and writes it to path.
// Whenever it returns, it returns true; failures surface as exceptions from directory creation or
// WriteTextFile.
bool TReceiptFormatter::SaveReportHtml(TRentalErpDB& db, std::string_view kind, const std::filesystem::path& path,
                                       int32_t unitId) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  const std::string page =
      "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Rental Management Official Report"
      "</title></head><body style=\"background:#f1f5f9;padding:24px\">" +
      ReportHtml(db, kind, unitId) + "</body></html>\r\n";
  WriteTextFile(path, page);
  return true;
}

std::string TReceiptFormatter::RollCsvTextCell(std::string_view text) {
  std::string cell(text);
  // Quotes are never doubled in this file: agency spreadsheets read it with the apostrophe in place.
  for (char& c : cell) {
    if (c == '"') c = '\'';
  }
  // A cell a spreadsheet would run as a formula is kept as text by a leading apostrophe.
  if (!cell.empty() && (cell[0] == '=' || cell[0] == '+' || cell[0] == '-' || cell[0] == '@' || cell[0] == '\t' ||
                        cell[0] == '\r')) {
    cell.insert(cell.begin(), '\'');
  }
  // Every text cell is wrapped in double quotes, so commas inside names stay within one cell.
  return "\"" + cell + "\"";
}

// Writes a header row and then one CRLF-ended row per unit, in the occupancy report's order. Names
// go through RollCsvTextCell and amounts through CsvNumber. It returns true or throws, as
// SaveReportHtml does.
bool TReceiptFormatter::ExportRollCsv(TRentalErpDB& db, const std::filesystem::path& path) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::string csv =
      "UnitCode,PropertyName,OccupancyStatus,LandlordName,TenantName,MonthlyRentKES,GarbageServiceKES,"
      "DepositEscrowKES,CommissionPct,TenantArrearsKES,TotalRentPaidKES,LandlordPayableKES\r\n";
  for (auto q = db.OpenQuery("SELECT * FROM units ORDER BY property_name ASC, unit_code ASC;"); !q->Eof(); q->Next()) {
    // Unlike in the landlord report, commission percent is printed here with two decimals by
    // CsvNumber, for example 7.50.
    csv += q->Text("unit_code") + "," + RollCsvTextCell(q->Text("property_name")) + "," +
           q->Text("occupancy_status") + "," + RollCsvTextCell(q->Text("landlord_name")) + "," +
           RollCsvTextCell(q->Text("tenant_name")) + "," + CsvNumber(q->Double("monthly_rent_kes")) + "," +
           CsvNumber(q->Double("garbage_service_kes")) + "," + CsvNumber(q->Double("security_deposit_held_kes")) +
           "," + CsvNumber(q->Double("commission_pct")) + "," + CsvNumber(q->Double("tenant_arrears_kes")) + "," +
           CsvNumber(q->Double("total_rent_paid_kes")) + "," + CsvNumber(q->Double("landlord_payable_kes")) + "\r\n";
  }
  WriteTextFile(path, csv);
  return true;
}
