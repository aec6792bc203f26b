// Document numbers (PREFIX-YYYY-NNNN) and the reference shield that lets an outside reference be used once.
#include <sqlite3.h>

#include <cstdio>
#include <stdexcept>

#include "ledger/udb.h"

namespace {

struct DocumentKind {
  std::string_view prefix;
  std::string_view table;
  std::string_view column;
};

// The only table and column names that ever reach the numbering SQL.
constexpr DocumentKind kDocumentKinds[] = {
    {"INV", "monthly_billings", "invoice_no"},
    {"RNT", "rent_payments", "receipt_no"},
    {"MNT", "maintenance_orders", "work_order_no"},
    {"LND", "landlord_payouts", "voucher_no"},
};

const DocumentKind& FindKind(std::string_view prefix, std::string_view table, std::string_view column) {
  for (const auto& kind : kDocumentKinds) {
    if (kind.prefix == prefix && kind.table == table && kind.column == column) return kind;
  }
  throw std::invalid_argument("Unknown document kind: " + std::string(prefix) + " " + std::string(table) + "." +
                              std::string(column));
}

std::string FormatNumber(std::string_view prefix, std::string_view year, int64_t n) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*s-%.*s-%.4lld", static_cast<int>(prefix.size()), prefix.data(),
                static_cast<int>(year.size()), year.data(), static_cast<long long>(n));
  return buf;
}

}  // namespace

void TRentalErpDB::ResetRowCounts() {
  rowCounts_.clear();
  hookChanges_ = 0;
  changesBase_ = db_ ? sqlite3_total_changes64(db_) : 0;
}

int64_t TRentalErpDB::RowCount(std::string_view table) {
  // Counting a large table on every posting is what made postings slow down as the ledger grew, so the
  // count is kept in memory: inserts and deletes on this connection move it (update hook), a rollback or
  // a commit by another connection (data_version) drops it.
  auto version = Sql("PRAGMA data_version;");
  version->Step();
  int64_t dataVersion = version->Int64("data_version");
  if (dataVersion != dataVersion_) {
    ResetRowCounts();
    dataVersion_ = dataVersion;
  }
  // The hook also reports rows of a statement that failed part-way and was undone (a multi-row insert
  // whose second row breaks a constraint); SQLite's change counter only takes finished statements. When
  // the two disagree, or rows went without the hook (DELETE of a whole table), the counts are not trusted.
  if (sqlite3_total_changes64(db_) - changesBase_ != hookChanges_) ResetRowCounts();
  auto it = rowCounts_.find(std::string(table));
  if (it != rowCounts_.end()) return it->second;
  auto count = Sql("SELECT COUNT(*) AS cnt FROM " + std::string(table) + ";");
  count->Step();
  int64_t n = count->Int64("cnt");
  rowCounts_[std::string(table)] = n;
  return n;
}

void TRentalErpDB::OnRowChange(int op, const char* table) {
  ++hookChanges_;
  auto it = rowCounts_.find(table);
  if (it == rowCounts_.end()) return;
  if (op == SQLITE_INSERT) ++it->second;
  if (op == SQLITE_DELETE) --it->second;
}

void TRentalErpDB::InvalidateCaches() {
  Lock lock(*this);
  ResetRowCounts();
}

std::string TRentalErpDB::NextDocumentNumber(std::string_view prefix, std::string_view table,
                                             std::string_view column) {
  Lock lock(*this);
  const DocumentKind& kind = FindKind(prefix, table, column);
  int64_t n = RowCount(kind.table) + 1;
  std::string year = NowText().substr(0, 4);
  auto exists = Sql("SELECT COUNT(*) AS cnt FROM " + std::string(kind.table) + " WHERE " + std::string(kind.column) +
                    " = :candidate;");
  for (;;) {
    std::string candidate = FormatNumber(kind.prefix, year, n);
    exists->Reset();
    exists->Bind("candidate", candidate);
    exists->Step();
    if (exists->Int("cnt") == 0) return candidate;
    ++n;
  }
}

bool TRentalErpDB::FindReferenceUse(std::string_view reference, std::string& place) {
  place.clear();
  if (reference.empty()) return false;
  Lock lock(*this);
  struct Probe {
    const char* sql;
    const char* column;
    const char* placePrefix;
  };
  static constexpr Probe kProbes[] = {
      {"SELECT receipt_no FROM rent_payments WHERE UPPER(ref_code) = :r LIMIT 1;", "receipt_no", ""},
      {"SELECT voucher_no FROM landlord_payouts WHERE UPPER(ref_code) = :r LIMIT 1;", "voucher_no", ""},
      {"SELECT work_order_no FROM maintenance_orders WHERE UPPER(ref_code) = :r LIMIT 1;", "work_order_no", ""},
      {"SELECT ref_code FROM mpesa_unmatched WHERE UPPER(ref_code) = :r AND status = 'OPEN' LIMIT 1;", "ref_code",
       "M-Pesa-Unmatched-"},
  };
  // Callers pass the reference upper-cased already; doing it here too costs nothing and means a caller
  // that forgets cannot let a used reference through a second time.
  std::string upper(reference);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  for (const auto& probe : kProbes) {
    auto st = Sql(probe.sql);
    st->Bind("r", upper);
    if (st->Step()) {
      place = std::string(probe.placePrefix) + st->Text(probe.column);
      return true;
    }
  }
  return false;
}
