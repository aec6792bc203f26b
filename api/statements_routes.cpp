// Endpoints of the statements group: Paybill statement upload, assigning parked receipts, the statement
// template, report preview and the export pack. Every file they write has a fixed name under imports/
// or exports/ beside the program: no part of a request ever becomes part of a path.
#include <charconv>
#include <fstream>
#include <stdexcept>

#include "api/json_io.h"
#include "api/uapi.h"
#include "documents/ureceipt.h"
#include "ledger/paybill_csv.h"
#include "ledger/udb.h"

namespace rmd {

namespace {

// std::filesystem::absolute resolves a relative programFolder against the process's current
// working directory.
std::filesystem::path ProgramPath(const ApiContext& ctx) { return std::filesystem::absolute(ctx.programFolder); }

// The upload is kept as the last statement received, every line ended with CR LF.
void SaveStatementCopy(const std::filesystem::path& path, std::string_view text) {
  // trunc means each upload replaces the previous copy completely.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("Cannot write the statement copy " + path.string() + ".");
  // Every piece SplitLines yields gets CR LF appended, the last line included, whatever line
  // endings the upload used.
  for (std::string_view line : paybill::SplitLines(text)) {
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    out.write("\r\n", 2);
  }
  // Some write errors only appear when the buffer is flushed, so the stream state is checked again
  // after close.
  out.close();
  if (!out) throw std::runtime_error("Cannot write the statement copy " + path.string() + ".");
}

ApiReply PostImportMpesa(ApiContext& ctx, const ApiRequest& req) {
  std::optional<Json> body = ParseJsonObject(req.body);
  if (!body) return ErrorReply("Invalid statement upload.", 400);
  // Static so that the reference below has something to bind to when csvContent is missing or is
  // not a string.
  static const std::string kNone;
  auto it = body->find("csvContent");
  // Read in place: an upload can be tens of megabytes.
  const std::string& text = (it != body->end() && it->is_string()) ? it->get_ref<const std::string&>() : kNone;
  // Whitespace-only content is refused the same way as missing content, before anything is written
  // to disk.
  if (paybill::TrimBlanks(text).empty()) return ErrorReply("Selected statement file is empty.", 400);

  const std::filesystem::path folder = ProgramPath(ctx) / "imports";
  std::filesystem::create_directories(folder);
  const std::filesystem::path path = folder / "mpesa_rent_upload.csv";
  // The ledger imports from the saved file, not from the request text, so the copy has to be
  // written first.
  SaveStatementCopy(path, text);

  int32_t matched = 0, parked = 0, skipped = 0;
  std::string message;
  // The three counters are filled by ImportPaybillCsv. In the reply, parked is sent as
  // unmatchedCount and skipped as skippedDupes.
  if (!ctx.db.ImportPaybillCsv(path, matched, parked, skipped, message)) return ErrorReply(message, 400);
  Json reply = OkObject();
  reply["matchedCount"] = matched;
  reply["unmatchedCount"] = parked;
  reply["skippedDupes"] = skipped;
  return SendJson(reply);
}

ApiReply PostAssignUnmatched(ApiContext& ctx, const ApiRequest& req) {
  std::optional<Json> body = ParseJsonObject(req.body);
  if (!body) return BadBodyReply();
  const bool isDeposit = JsonBool(*body, "isSecurityDeposit");
  const int32_t unitId = JsonInt(*body, "unitId");
  // No checks on the ids here: AssignUnmatchedPayment decides, and its message is returned with
  // status 400.
  const int32_t unmatchedId = JsonInt(*body, "unmatchedId");

  TRentPaymentRecord payment;
  std::string summary, message;
  if (!ctx.db.AssignUnmatchedPayment(unmatchedId, unitId, isDeposit, payment, summary, message)) {
    return ErrorReply(message, 400);
  }
  // Settings are loaded after the posting succeeds. They supply the agency details for both
  // receipt formats.
  const TRentalSettings settings = ctx.db.LoadSettings();
  Json reply = OkObject();
  reply["receiptNo"] = payment.receipt_no;
  reply["info"] = summary;
  reply["receiptHTML"] = TReceiptFormatter::RentReceiptHtml(payment, settings);
  reply["thermal80mm"] = TReceiptFormatter::ThermalReceiptText(payment, settings);
  return SendJson(reply);
}

ApiReply PostTemplate(ApiContext& ctx, const ApiRequest&) {
  const std::filesystem::path path = ProgramPath(ctx) / "exports" / "rental_paybill_template.csv";
  bool written = false;
  try {
    written = ctx.db.WritePaybillTemplate(path);
  } catch (const std::exception&) {
    written = false;  // the user gets the one plain message for any reason the file could not be saved
  }
  if (!written) return ErrorReply("Could not save statement template.", 500);
  Json reply = OkObject();
  reply["filePath"] = path.string();
  return SendJson(reply);
}

// A decimal integer (optional sign) that fits 32 bits; anything else is 0.
int32_t QueryInt(const std::string& text) {
  std::string_view s = text;
  // std::from_chars does not accept a leading '+', so it is removed first.
  if (s.starts_with('+')) s.remove_prefix(1);
  int32_t value = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // "+12" gives 12 and "-5" gives -5. "12abc", "" and "99999999999" (out of range) all give 0.
  if (ec != std::errc() || ptr != s.data() + s.size() || s.empty()) return 0;
  return value;
}

ApiReply GetReportPreview(ApiContext& ctx, const ApiRequest& req) {
  std::string kind = req.Param("kind");
  // A request without kind previews the arrears report.
  if (kind.empty()) kind = "arrears";
  const int32_t unitId = QueryInt(req.Param("unitId"));
  Json reply = OkObject();
  reply["html"] = TReceiptFormatter::ReportHtml(ctx.db, kind, unitId);
  return SendJson(reply);
}

ApiReply PostExportReports(ApiContext& ctx, const ApiRequest& req) {
  int32_t unitId = 0;
  // A missing or unparsable body is not an error; unitId simply stays 0.
  if (std::optional<Json> body = ParseJsonObject(req.body)) unitId = JsonInt(*body, "unitId");

  // The trailing empty element makes the folder path end in a separator, and exportDir is reported
  // in that form.
  const std::filesystem::path folder = ProgramPath(ctx) / "exports" / "";
  std::filesystem::create_directories(folder);
  struct Report {
    const char* file;
    const char* kind;
  };
  static constexpr Report kReports[] = {
      {"1_occupancy_arrears_schedule.html", "arrears"},
      {"2_landlord_remittance_statement.html", "landlords"},
      {"3_maintenance_work_orders.html", "maintenance"},
      {"4_tenant_statement.html", "tenant"},
  };
  // The same unitId goes to all four reports. Each file name is fixed, so every export overwrites
  // the previous pack.
  for (const Report& report : kReports) {
    TReceiptFormatter::SaveReportHtml(ctx.db, report.kind, folder / report.file, unitId);
  }
  TReceiptFormatter::ExportRollCsv(ctx.db, folder / "rental_roll_audit.csv");
  Json reply = OkObject();
  reply["exportDir"] = folder.string();
  return SendJson(reply);
}

const Route kRoutes[] = {
    {"POST", "/api/import-mpesa", &PostImportMpesa},
    {"POST", "/api/assign-unmatched", &PostAssignUnmatched},
    {"POST", "/api/template", &PostTemplate},
    {"GET", "/api/report-preview", &GetReportPreview},
    {"POST", "/api/export-reports", &PostExportReports},
};

}  // namespace

std::span<const Route> StatementRoutes() { return kRoutes; }

}  // namespace rmd
