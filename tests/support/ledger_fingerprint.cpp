// A digest of every row of every ledger table, read through a separate connection.
#include "tests/support/ledger_fingerprint.h"

#include <sqlite3.h>

#include <stdexcept>

namespace rmd::test {

// Reads read-only through its own connection, so it sees only committed rows. A table that cannot
// be prepared adds just its "#name" marker, and each value is written as text followed by "|".
std::string LedgerFingerprint(const std::filesystem::path& databaseFile) {
  static const char* const kTables[] = {"agency_settings",  "units",           "monthly_billings",
                                        "rent_payments",    "maintenance_orders", "landlord_payouts",
                                        "mpesa_unmatched",  "utility_readings", "deposit_refunds"};
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(databaseFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // SQLite may hand back a handle even when opening fails, so it is closed before throwing.
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + databaseFile.string());
  }
  std::string out;
  for (const char* table : kTables) {
    out += "#";
    out += table;
    sqlite3_stmt* st = nullptr;
    std::string sql = std::string("SELECT * FROM ") + table + " ORDER BY id;";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) continue;
    while (sqlite3_step(st) == SQLITE_ROW) {
      out += "\n";
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        const unsigned char* text = sqlite3_column_text(st, i);
        out += text ? reinterpret_cast<const char*>(text) : "NULL";
        out += "|";
      }
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

}  // namespace rmd::test
