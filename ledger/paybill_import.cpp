// Paybill statements: importing a statement file, assigning parked receipts by hand, the blank template.
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "ledger/paybill_csv.h"
#include "ledger/udb.h"

namespace {

constexpr const char* kPaybillMode = "M-Pesa Paybill";

std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot read the statement file " + path.string() + ".");
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) throw std::runtime_error("Cannot read the statement file " + path.string() + ".");
  return std::move(bytes).str();
}

}  // namespace

// The whole statement is imported as one transaction, each posted receipt a savepoint inside it
// (RecordPayment's own guard nests). So the import is all or nothing: a crash or a database error
// part-way leaves the ledger exactly as before the import, never half a line and never part of a
// statement whose counts the user was not shown; importing the file again then starts clean, and a
// completed import re-run posts nothing twice because every receipt's reference is looked up first.
// One commit for the file is also what keeps a large statement quick.
bool TRentalErpDB::ImportPaybillCsv(const std::filesystem::path& path, int32_t& matched, int32_t& parked,
                                    int32_t& skipped, std::string& message) {
  Lock lock(*this);
  matched = 0;
  parked = 0;
  skipped = 0;
  message.clear();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    message = "Selected CSV file does not exist.";
    return false;
  }
  const std::string content = ReadWholeFile(path);
  const std::vector<std::string_view> lines = rmd::paybill::SplitLines(rmd::paybill::StripByteOrderMark(content));

  int32_t postedCount = 0, parkedCount = 0, skippedCount = 0;
  Transaction tx(*this);
  for (size_t lineNo = 0; lineNo < lines.size(); ++lineNo) {
    std::optional<rmd::paybill::StatementLine> line = rmd::paybill::ParseStatementLine(lines[lineNo], lineNo == 0);
    if (!line) continue;

    std::string place;
    if (FindReferenceUse(line->reference, place)) {
      ++skippedCount;
      continue;
    }
    // A receipt parked once and since assigned is no longer an open reference, but its row keeps the
    // reference unique in the parked table; its payment is found above, this only guards that row.
    {
      auto seen = Sql("SELECT id FROM mpesa_unmatched WHERE ref_code = :rc LIMIT 1;");
      seen->Bind("rc", line->reference);
      if (seen->Step()) {
        ++skippedCount;
        continue;
      }
    }

    rmd::paybill::AccountReference account = rmd::paybill::SplitAccountReference(line->account);
    std::string unitCode = NormalizeUnitCode(account.unitName);
    std::string compactCode = CompactUnitCode(account.unitName);
    int32_t unitId = 0;
    if (!compactCode.empty()) {
      auto unit = Sql("SELECT id FROM units WHERE unit_code = :uc OR REPLACE(unit_code, '-', '') = :al LIMIT 1;");
      unit->Bind("uc", unitCode);
      unit->Bind("al", compactCode);
      if (unit->Step()) unitId = unit->Int("id");
    }

    if (unitId == 0) {
      auto park = Sql(
          "INSERT INTO mpesa_unmatched (ref_code, sender_phone, sender_name, acct_hint, amount_kes, tx_time, status) "
          "VALUES (:rc, :sp, :sn, :ah, :am, :tt, 'OPEN');");
      park->Bind("rc", line->reference);
      park->Bind("sp", line->phone);
      park->Bind("sn", line->name);
      park->Bind("ah", line->account);
      park->Bind("am", RoundKes(line->amount));
      park->Bind("tt", line->time);
      park->Run();
      ++parkedCount;
      continue;
    }

    TRentPaymentRecord payment;
    std::string refusal;
    if (RecordPayment(unitId, kPaybillMode, line->reference, line->amount, account.isDeposit,
                      "Paybill CSV Auto-Match (" + line->name + ")", payment, refusal)) {
      ++postedCount;
    } else {
      ++skippedCount;
    }
  }
  tx.Commit();
  matched = postedCount;
  parked = parkedCount;
  skipped = skippedCount;
  return true;
}

// The entry is marked MATCHED and its payment posted in one transaction: the mark comes first so the
// reference shield no longer sees the entry as open, and if the posting is refused or the database
// fails, the guard undoes the mark with everything else. The entry is then OPEN again exactly as it
// was, whatever stopped the posting, and no MATCHED entry can ever stand without its payment.
bool TRentalErpDB::AssignUnmatchedPayment(int32_t parkedId, int32_t unitId, bool isSecurityDeposit,
                                          TRentPaymentRecord& payment, std::string& summary, std::string& message) {
  Lock lock(*this);
  payment = TRentPaymentRecord{};
  summary.clear();
  message.clear();

  double amount = 0;
  std::string reference, senderName;
  {
    auto entry = Sql("SELECT * FROM mpesa_unmatched WHERE id = :id AND status = 'OPEN' LIMIT 1;");
    entry->Bind("id", parkedId);
    if (!entry->Step()) {
      message = "Unmatched Paybill payment was not found or is already matched.";
      return false;
    }
    amount = entry->Double("amount_kes");
    reference = entry->Text("ref_code");
    senderName = entry->Text("sender_name");
  }
  {
    auto unit = Sql("SELECT id FROM units WHERE id = :id LIMIT 1;");
    unit->Bind("id", unitId);
    if (!unit->Step()) {
      message = "Selected rental unit was not found.";
      return false;
    }
  }

  Transaction tx(*this);
  {
    auto mark = Sql("UPDATE mpesa_unmatched SET status = 'MATCHED' WHERE id = :id;");
    mark->Bind("id", parkedId);
    mark->Run();
  }
  TRentPaymentRecord posted;
  std::string refusal;
  if (!RecordPayment(unitId, kPaybillMode, reference, amount, isSecurityDeposit,
                     "Assigned Unmatched Paybill (" + senderName + ")", posted, refusal)) {
    message = refusal;
    return false;  // the guard puts the entry back to OPEN
  }
  tx.Commit();

  payment = posted;
  summary = reference + " -> " + payment.unit_code + " (" + FormatKes(amount) +
            (isSecurityDeposit ? " Deposit Escrow, " : " Rent Credited, ") + payment.receipt_no + ")";
  return true;
}

bool TRentalErpDB::WritePaybillTemplate(const std::filesystem::path& path) {
  Lock lock(*this);
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("Cannot write the statement template " + path.string() + ".");
  out << rmd::paybill::kTemplateHeader << "\r\n";
  out.close();
  if (!out) throw std::runtime_error("Cannot write the statement template " + path.string() + ".");
  return true;
}
