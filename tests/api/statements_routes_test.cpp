// Statement upload, assignment, template, report preview and export endpoints, through real HTTP on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ledger_invariants.h"
#include "tests/support/test_support.h"

namespace rmd::test {
namespace {

bool Has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// Opens the file in binary mode so CR bytes reach the caller unchanged, which the line-end checks
// below rely on.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Receipts for APT-B4 (rent, then a deposit), one for no unit, and one repeated.
const char kStatement[] =
    "ReceiptNo,CompletionTime,MSISDN,SenderName,AccountReference,AmountKES\n"
    "QKA0000001,2026-11-01 08:00:00,0712345678,Peter Otieno,APT-B4,\"12,000.00\"\n"
    "QKA0000002,2026-11-01 09:00:00,0712345678,Peter Otieno,apt b4-deposit,20000\n"
    "QKA0000003,2026-11-02 10:00:00,0799888777,Mystery Payer,FLAT 9,4500\n"
    "QKA0000001,2026-11-01 08:00:00,0712345678,Peter Otieno,APT-B4,12000\n";

// Each test talks to the server that ServerTest provides, and uses the fixture's helpers to seed
// units and send statements.
class StatementRoutesTest : public ServerTest {
 protected:
  // Runs after every test body, including refusal and failure cases, so each test must also leave
  // the ledger's invariants true.
  void TearDown() override { EXPECT_TRUE(LedgerInvariantsHold(Db())); }

  // Saves a unit under one fixed property and landlord, with tenant phone 0712345678, the MSISDN
  // used in the statements. It returns the new id. If the save fails, the message is recorded as a
  // test failure and 0 is returned. The zeros passed after rent are left as the saver's defaults.
  int32_t AddUnit(const std::string& code, const std::string& tenant, double rent, double commission) {
    int32_t id = 0;
    std::string message;
    EXPECT_TRUE(Db().SaveUnit(code, "Riverside Court", "Jane Wanjiru", "0711222333", tenant, "0712345678", rent, 0,
                              0, commission, id, message))
        << message;
    return id;
  }

  // Wraps the raw CSV as the csvContent string of a JSON object, so control bytes and NULs travel
  // as JSON escapes rather than raw body bytes.
  HttpResult Upload(const std::string& csv) {
    Json body = Json::object();
    body["csvContent"] = csv;
    return PostJson("/api/import-mpesa", body);
  }

  // Upload copies and exports are written under the program's folder, never under a path taken
  // from a request.
  std::filesystem::path Imports() const { return ProgramDir() / "imports"; }
  std::filesystem::path Exports() const { return ProgramDir() / "exports"; }
};

// Traces the statement: QKA0000001 posts 12,000 rent to APT-B4 from the quoted "12,000.00",
// QKA0000002 with reference "apt b4-deposit" goes to the deposit, QKA0000003 for "FLAT 9" matches
// no unit and is parked, and the fourth row repeats QKA0000001 and is skipped.
TEST_F(StatementRoutesTest, UploadPostsParksAndSkipsThenPostsNothingTwice) {
  AddUnit("APT-B4", "Peter Otieno", 12000, 10);
  HttpResult first = Upload(kStatement);
  EXPECT_EQ(first.status, 200);
  // Comparing the whole body pins the key order and the exact counts, not only the values.
  EXPECT_EQ(first.body, R"({"ok":true,"matchedCount":2,"unmatchedCount":1,"skippedDupes":1})");
  EXPECT_EQ(first.contentType, "application/json; charset=utf-8");
  // The quoted amount with a thousands comma must parse to 12000, or this total would differ.
  EXPECT_EQ(Scalar("SELECT total_rent_paid_kes AS v FROM units;"), "12000.0");
  EXPECT_EQ(Scalar("SELECT security_deposit_held_kes AS v FROM units;"), "20000.0");

  // The copy of the upload is kept with CR LF line ends.
  std::string copy = ReadFile(Imports() / "mpesa_rent_upload.csv");
  EXPECT_TRUE(copy.starts_with("ReceiptNo,CompletionTime,MSISDN,SenderName,AccountReference,AmountKES\r\n"
                               "QKA0000001,2026-11-01 08:00:00,"));
  EXPECT_TRUE(copy.ends_with("APT-B4,12000\r\n"));
  // Counts every LF and the LFs preceded by CR. Five of each means the header and all four rows
  // were rewritten to CR LF, including the last row, although kStatement uses bare LF.
  size_t lf = 0, crlf = 0;
  for (size_t i = 0; i < copy.size(); ++i) {
    if (copy[i] == '\n') ++lf;
    if (copy[i] == '\n' && i > 0 && copy[i - 1] == '\r') ++crlf;
  }
  EXPECT_EQ(lf, 5u);
  EXPECT_EQ(crlf, 5u);

  // On a repeat upload every row is already known, whether posted, parked or a repeat, so all 4
  // count as dupes and no payment row is added.
  HttpResult again = Upload(kStatement);
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body, R"({"ok":true,"matchedCount":0,"unmatchedCount":0,"skippedDupes":4})");
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS v FROM rent_payments;"), "2");
}

TEST_F(StatementRoutesTest, UploadRefusalsWriteNoFile) {
  struct Case {
    std::string_view name;
    std::string body;
    int status;
    std::string_view reply;
  };
  // A missing or non-string csvContent is treated like blank content, not like a malformed
  // request. Only a missing body or a non-object gets the generic message.
  const Case cases[] = {
      {"no body", "", 400, R"({"ok":false,"error":"Invalid statement upload."})"},
      {"not an object", R"(["a"])", 400, R"({"ok":false,"error":"Invalid statement upload."})"},
      {"only spaces", R"({"csvContent":"   "})", 400, R"({"ok":false,"error":"Selected statement file is empty."})"},
      {"only control characters", R"({"csvContent":" \r\n\t\u0000 "})", 400,
       R"({"ok":false,"error":"Selected statement file is empty."})"},
      {"missing key", R"({})", 400, R"({"ok":false,"error":"Selected statement file is empty."})"},
      {"not a string", R"({"csvContent":42})", 400, R"({"ok":false,"error":"Selected statement file is empty."})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    HttpResult r = Post("/api/import-mpesa", c.body);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, c.reply);
  }
  // The imports folder is checked as absent, not just the copy file, so a refused upload creates
  // nothing on disk.
  EXPECT_FALSE(std::filesystem::exists(Imports()));

  // Broken JSON, and bytes that are not UTF-8, are refused by the parser with its message.
  for (std::string body : {std::string(R"({"csvContent":"QK1,)"), std::string("{\"csvContent\":\"QK1,\xFF\xFE\"}")}) {
    HttpResult r = Post("/api/import-mpesa", body);
    EXPECT_EQ(r.status, 500);
    EXPECT_FALSE(r.json()["ok"].get<bool>());
    EXPECT_FALSE(r.json()["error"].get<std::string>().empty());
  }
  EXPECT_FALSE(std::filesystem::exists(Imports()));
}

// Unreadable statements must still produce a 200 reply with zero counts and no rows in either
// table, rather than a failure.
TEST_F(StatementRoutesTest, HostileStatementsGiveAClearResult) {
  AddUnit("APT-B4", "Peter Otieno", 12000, 10);
  std::string binary;
  // Because 37 and 128 share no factor, each run of 128 steps yields every 7-bit value once, NUL
  // and control bytes included. 4096 steps give 32 full runs.
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 37) % 128);
  struct Case {
    std::string_view name;
    std::string csv;
  };
  const Case cases[] = {
      {"control characters and NULs", binary},
      {"a million commas", std::string(1000000, ',')},
      {"unterminated quotes", "\"QKB1,t,0712345678,Jane,APT-B4,100\n\"\"\"\n\""},
      {"NUL inside a receipt line", std::string("QKB2,t,0712345678,Ja\0ne,APT-B4,100\n", 35)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    HttpResult r = Upload(c.csv);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, R"({"ok":true,"matchedCount":0,"unmatchedCount":0,"skippedDupes":0})");
  }
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS v FROM rent_payments;"), "0");
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS v FROM mpesa_unmatched;"), "0");
}

// Builds a body close to the server's size cap to show it is taken whole. Only every 600th line is
// a valid receipt, and the rest carry the unreadable amount "pending review".
TEST_F(StatementRoutesTest, UploadNearTheBodyLimitIsReadInOnePass) {
  AddUnit("APT-B4", "Peter Otieno", 12000, 10);
  // About 60 MiB: a thousand receipts among lines whose amount is unreadable.
  std::string csv = "ReceiptNo,CompletionTime,MSISDN,SenderName,AccountReference,AmountKES\r\n";
  // Reserving 61 MiB up front avoids repeated regrowth while appending toward 60 MiB.
  csv.reserve(61u << 20);
  char line[160];
  int n = 0;
  // The loop stops at the first size of at least 60 << 20 = 62,914,560 bytes, so the last line may
  // push it slightly past.
  while (csv.size() < (60u << 20)) {
    ++n;
    if (n % 600 == 0) {
      std::snprintf(line, sizeof line, "QKR%07d,2026-11-01 08:00:00,0712345678,Peter Otieno,APT-B4,100\r\n", n);
    } else {
      std::snprintf(line, sizeof line,
                    "QKF%07d,2026-11-01 08:00:00,0712345678,Peter Otieno Wafula Kamau,APT-B4,pending review\r\n", n);
    }
    csv += line;
  }
  // The integer division counts exactly the receipt lines written, for example 1,138 if n stopped
  // at 683,000.
  const int receipts = n / 600;
  HttpResult r = Upload(csv);
  ASSERT_EQ(r.status, 200) << r.body.substr(0, 200);
  EXPECT_EQ(r.json()["matchedCount"].get<int>(), receipts);
  EXPECT_EQ(r.json()["skippedDupes"].get<int>(), 0);
  // The body already uses CR LF, so rewriting line ends leaves the saved copy at the same byte
  // size as the upload.
  EXPECT_EQ(std::filesystem::file_size(Imports() / "mpesa_rent_upload.csv"), csv.size());

  // Over the server's cap: refused before any handler, nothing posted.
  std::string tooBig = csv + std::string(5u << 20, ' ');
  HttpResult over = Upload(tooBig);
  EXPECT_NE(over.status, 200);
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS v FROM rent_payments;"), std::to_string(receipts));
}

// Assigns the parked QKA0000003 to FLAT-09 and checks the reply's keys in the order it sends them,
// its info text with the amount formatted as 4,500.00, and the receipt number in both printable
// forms.
TEST_F(StatementRoutesTest, AssigningAParkedReceiptReturnsTheReceipt) {
  AddUnit("APT-B4", "Peter Otieno", 12000, 10);
  int32_t flat = AddUnit("FLAT-09", "Mary Akinyi", 15000, 10);
  ASSERT_EQ(Upload(kStatement).status, 200);
  const std::string parkedId = Scalar("SELECT id AS v FROM mpesa_unmatched WHERE ref_code = 'QKA0000003';");

  HttpResult r = Post("/api/assign-unmatched", R"({"isSecurityDeposit":false,"unitId":)" + std::to_string(flat) +
                                                   R"(,"unmatchedId":)" + parkedId + "}");
  ASSERT_EQ(r.status, 200) << r.body;
  Json reply = r.json();
  std::vector<std::string> keys;
  for (auto it = reply.begin(); it != reply.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"ok", "receiptNo", "info", "receiptHTML", "thermal80mm"}));
  EXPECT_EQ(reply["receiptNo"], "RNT-2026-0003");
  EXPECT_EQ(reply["info"], "QKA0000003 -> FLAT-09 (KES 4,500.00 Rent Credited, RNT-2026-0003)");
  EXPECT_TRUE(Has(reply["receiptHTML"].get<std::string>(), "RNT-2026-0003"));
  EXPECT_TRUE(Has(reply["receiptHTML"].get<std::string>(), "KES 4,500.00"));
  EXPECT_TRUE(Has(reply["thermal80mm"].get<std::string>(), "RNT-2026-0003"));
  EXPECT_EQ(Scalar("SELECT status AS v FROM mpesa_unmatched WHERE id = " + parkedId + ";"), "MATCHED");

  // The second call omits isSecurityDeposit. It is refused because the entry is now MATCHED, so a
  // receipt cannot be credited twice.
  HttpResult again = Post("/api/assign-unmatched", R"({"unitId":)" + std::to_string(flat) +
                                                       R"(,"unmatchedId":)" + parkedId + "}");
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(again.body, R"({"ok":false,"error":"Unmatched Paybill payment was not found or is already matched."})");
}

// All refusals answer 400 and leave the parked entry OPEN. A bad body shape gets the generic
// message, a missing or string-typed id reads as no entry, and unit 77 reads as an unknown unit.
TEST_F(StatementRoutesTest, AssignRefusals) {
  AddUnit("APT-B4", "Peter Otieno", 12000, 10);
  ASSERT_EQ(Upload(kStatement).status, 200);
  const std::string parkedId = Scalar("SELECT id AS v FROM mpesa_unmatched;");
  struct Case {
    std::string_view name;
    std::string body;
    std::string_view reply;
  };
  const Case cases[] = {
      {"no body", "", R"({"ok":false,"error":"Please check the entered details and try again."})"},
      {"not an object", "7", R"({"ok":false,"error":"Please check the entered details and try again."})"},
      {"no entry id", R"({"unitId":1})",
       R"({"ok":false,"error":"Unmatched Paybill payment was not found or is already matched."})"},
      {"id as text is no id", R"({"unitId":1,"unmatchedId":")" + parkedId + R"("})",
       R"({"ok":false,"error":"Unmatched Paybill payment was not found or is already matched."})"},
      {"no such unit", R"({"unitId":77,"unmatchedId":)" + parkedId + "}",
       R"({"ok":false,"error":"Selected rental unit was not found."})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    HttpResult r = Post("/api/assign-unmatched", c.body);
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.body, c.reply);
  }
  EXPECT_EQ(Scalar("SELECT status AS v FROM mpesa_unmatched;"), "OPEN");
}

// The request body is ignored. The expected reply is built through Json so the path string is
// escaped exactly as the server escapes it. The written template holds only the header line,
// ending in CR LF.
TEST_F(StatementRoutesTest, TemplateIsWrittenBesideTheProgram) {
  HttpResult r = Post("/api/template", "this body is not read");
  ASSERT_EQ(r.status, 200) << r.body;
  const auto path = Exports() / "rental_paybill_template.csv";
  Json expected = Json::object();
  expected["ok"] = true;
  expected["filePath"] = path.string();
  EXPECT_EQ(r.body, expected.dump());
  EXPECT_EQ(ReadFile(path), "ReceiptNo,CompletionTime,MSISDN,SenderName,AccountReference,AmountKES\r\n");
}

// A regular file named exports blocks creating the folder, so the save fails. The temporary stream
// writes and closes before the request is sent.
TEST_F(StatementRoutesTest, TemplateThatCannotBeSavedSaysSo) {
  std::ofstream(Exports()) << "a file where the folder should be";
  HttpResult r = Post("/api/template", "");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, R"({"ok":false,"error":"Could not save statement template."})");
}

// Covers the kind choices: no kind or an empty kind falls back to the occupancy report, and HTML
// output escapes & as &amp;. For tenant statements, "abc" and 99999999999, which is above the
// int32 maximum of 2,147,483,647, fall back to the first unit. An unknown id 12 shows the no-unit
// text.
TEST_F(StatementRoutesTest, ReportPreviewPicksTheKindAndUnit) {
  AddUnit("APT-B4", "Peter Otieno", 12000, 10);
  AddUnit("FLAT-09", "Mary Akinyi", 15000, 10);
  struct Case {
    std::string target;
    std::string_view shows;
  };
  const Case cases[] = {
      {"/api/report-preview", "PROPERTY OCCUPANCY, RENT ROLL &amp; TENANT ARREARS SCHEDULE"},
      {"/api/report-preview?kind=", "PROPERTY OCCUPANCY"},
      {"/api/report-preview?kind=landlords", "LANDLORD COMMISSION, REPAIRS &amp; NET REMITTANCE STATEMENT"},
      {"/api/report-preview?kind=maintenance", "No maintenance work orders logged yet."},
      {"/api/report-preview?kind=tenant&unitId=abc", "<strong>APT-B4 (Riverside Court) | Tenant: Peter Otieno"},
      {"/api/report-preview?kind=tenant&unitId=2", "<strong>FLAT-09 (Riverside Court) | Tenant: Mary Akinyi"},
      {"/api/report-preview?kind=tenant&unitId=99999999999", "<strong>APT-B4 (Riverside Court)"},
      {"/api/report-preview?kind=tenant&unitId=12", "<strong>No rental unit registered yet.</strong>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    HttpResult r = Get(c.target);
    ASSERT_EQ(r.status, 200);
    Json reply = r.json();
    // The first key of the preview reply must be "ok".
    EXPECT_EQ(reply.begin().key(), "ok");
    EXPECT_TRUE(Has(reply["html"].get<std::string>(), c.shows));
  }
}

// Export writes five fixed file names. The reply's exportDir is the exports path with an empty
// component appended, which gives it a trailing separator.
TEST_F(StatementRoutesTest, ExportWritesTheFiveFilesAndOverwritesThem) {
  AddUnit("APT-B4", "Peter Otieno", 12000, 10);
  AddUnit("FLAT-09", "Mary Akinyi", 15000, 10);
  const char* const files[] = {"1_occupancy_arrears_schedule.html", "2_landlord_remittance_statement.html",
                               "3_maintenance_work_orders.html", "4_tenant_statement.html", "rental_roll_audit.csv"};

  HttpResult r = Post("/api/export-reports", "");
  ASSERT_EQ(r.status, 200) << r.body;
  Json expected = Json::object();
  expected["ok"] = true;
  expected["exportDir"] = (Exports() / "").string();
  EXPECT_EQ(r.body, expected.dump());
  EXPECT_TRUE(r.json()["exportDir"].get<std::string>().ends_with("/"));
  for (const char* file : files) {
    SCOPED_TRACE(file);
    EXPECT_TRUE(std::filesystem::is_regular_file(Exports() / file));
  }
  EXPECT_TRUE(Has(ReadFile(Exports() / "1_occupancy_arrears_schedule.html"), "PROPERTY OCCUPANCY"));
  EXPECT_TRUE(Has(ReadFile(Exports() / "2_landlord_remittance_statement.html"), "LANDLORD COMMISSION"));
  EXPECT_TRUE(Has(ReadFile(Exports() / "3_maintenance_work_orders.html"), "PROPERTY MAINTENANCE"));
  EXPECT_TRUE(Has(ReadFile(Exports() / "4_tenant_statement.html"), "APT-B4 (Riverside Court)"));
  EXPECT_TRUE(ReadFile(Exports() / "rental_roll_audit.csv").starts_with("UnitCode,PropertyName,"));

  // Again, for the second unit's statement: every file is replaced.
  HttpResult second = Post("/api/export-reports", R"({"unitId":2})");
  ASSERT_EQ(second.status, 200);
  const std::string tenant = ReadFile(Exports() / "4_tenant_statement.html");
  EXPECT_TRUE(Has(tenant, "FLAT-09 (Riverside Court)"));
  EXPECT_FALSE(Has(tenant, "APT-B4 (Riverside Court)"));
  EXPECT_TRUE(tenant.starts_with("<!DOCTYPE html>"));

  // Malformed JSON here answers 500 with ok false, matching the import route's parser failures.
  HttpResult broken = Post("/api/export-reports", "{unit");
  EXPECT_EQ(broken.status, 500);
  EXPECT_FALSE(broken.json()["ok"].get<bool>());
}

// The same blocked-folder setup as the template test, checked for the export route.
TEST_F(StatementRoutesTest, ExportIntoAnUnwritablePlaceIsAnError) {
  std::ofstream(Exports()) << "a file where the folder should be";
  HttpResult r = Post("/api/export-reports", "");
  EXPECT_EQ(r.status, 500);
  EXPECT_FALSE(r.json()["ok"].get<bool>());
  EXPECT_FALSE(r.json()["error"].get<std::string>().empty());
}

// Fields named path, exportDir and filePath, and a kind containing ../, are all ignored.
// Afterwards the exports folder holds only the five export names plus the template.
TEST_F(StatementRoutesTest, NoRequestChoosesAPath) {
  // Path-like values in every field land nowhere but the fixed file names.
  AddUnit("APT-B4", "Peter Otieno", 12000, 10);
  ASSERT_EQ(Post("/api/export-reports", R"({"unitId":1,"path":"../../evil","exportDir":"/tmp/evil"})").status, 200);
  ASSERT_EQ(Get("/api/report-preview?kind=../../etc/passwd&unitId=1").status, 200);
  ASSERT_EQ(Post("/api/template", R"({"filePath":"../evil.csv"})").status, 200);
  EXPECT_FALSE(std::filesystem::exists(ProgramDir() / ".." / "evil.csv"));
  EXPECT_FALSE(std::filesystem::exists("/tmp/evil"));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Exports())) names.push_back(entry.path().filename());
  // Directory iteration order is unspecified, so the names are sorted before comparing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"1_occupancy_arrears_schedule.html", "2_landlord_remittance_statement.html",
                                             "3_maintenance_work_orders.html", "4_tenant_statement.html",
                                             "rental_paybill_template.csv", "rental_roll_audit.csv"}));
}

}  // namespace
}  // namespace rmd::test
