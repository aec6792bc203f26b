// The floor for a posting: the same statements a rent payment runs, on bare SQLite with prepared statements.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

// Posts `count` rent payments to units 1..units of an existing ledger file (schema and units already there)
// and returns postings per second. One transaction per posting, like the ledger.
inline double BaselinePostingsPerSecond(const std::filesystem::path& file, int units, int count, int firstRef) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) throw std::runtime_error("baseline: cannot open");
  sqlite3_exec(db,
               "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA temp_store=MEMORY; "
               "PRAGMA cache_size=-8000; PRAGMA mmap_size=33554432; PRAGMA busy_timeout=5000; "
               "PRAGMA foreign_keys=ON;",
               nullptr, nullptr, nullptr);
  // Order matters: the loop uses these by index. 0 to 3 are the duplicate-reference lookups, 4 the
  // unit row, 5 the receipt check, 6 the unit update, 7 the insert and 8 the row count.
  const char* const kSql[] = {
      "SELECT receipt_no FROM rent_payments WHERE UPPER(ref_code) = ?1 LIMIT 1;",
      "SELECT voucher_no FROM landlord_payouts WHERE UPPER(ref_code) = ?1 LIMIT 1;",
      "SELECT work_order_no FROM maintenance_orders WHERE UPPER(ref_code) = ?1 LIMIT 1;",
      "SELECT ref_code FROM mpesa_unmatched WHERE UPPER(ref_code) = ?1 AND status = 'OPEN' LIMIT 1;",
      "SELECT * FROM units WHERE id = ?1 LIMIT 1;",
      "SELECT COUNT(*) FROM rent_payments WHERE receipt_no = ?1;",
      "UPDATE units SET tenant_arrears_kes = ?1, security_deposit_held_kes = ?2, landlord_payable_kes = ?3, "
      "total_rent_paid_kes = ?4, total_commission_kes = ?5 WHERE id = ?6;",
      "INSERT INTO rent_payments (receipt_no, unit_id, payment_mode, ref_code, amount_kes, is_security_deposit, "
      "commission_pct, commission_kes, net_landlord_kes, arrears_after_kes, deposit_held_after_kes, "
      "landlord_payable_after_kes, notes, created_at) VALUES (?1, ?2, ?3, ?4, ?5, 0, ?6, ?7, ?8, ?9, ?10, ?11, '', "
      "'2026-11-05 14:03:09');",
      "SELECT COUNT(*) FROM rent_payments;",
  };
  std::vector<sqlite3_stmt*> st;
  for (const char* sql : kSql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
    st.push_back(s);
  }
  // Steps until no rows remain, discarding the results. sqlite3_reset keeps the bindings, and the
  // statement is bound again on the next posting.
  auto runOnce = [](sqlite3_stmt* s) {
    while (sqlite3_step(s) == SQLITE_ROW) {
    }
    sqlite3_reset(s);
  };
  // The first receipt number follows the existing row count. With 120 payments already stored, the
  // first receipt is RNT-2026-121.
  sqlite3_step(st[8]);
  long long next = sqlite3_column_int64(st[8], 0) + 1;
  sqlite3_reset(st[8]);
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    std::string ref = "BASE" + std::to_string(firstRef + i);
    // Units cycle through 1..units. Amounts run from 1000 to 1096 and repeat every 97 postings.
    int unit = 1 + i % units;
    double amount = 1000.0 + i % 97;
    sqlite3_exec(db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr);
    for (int k = 0; k < 4; ++k) {
      sqlite3_bind_text(st[k], 1, ref.c_str(), -1, SQLITE_TRANSIENT);
      runOnce(st[k]);
    }
    sqlite3_bind_int(st[4], 1, unit);
    sqlite3_step(st[4]);
    // Columns are read by position in SELECT *, so 10, 12, 14, 15 and 17 follow the units table's
    // column order.
    double arrears = sqlite3_column_double(st[4], 12), payable = sqlite3_column_double(st[4], 17);
    double paid = sqlite3_column_double(st[4], 14), commissionTotal = sqlite3_column_double(st[4], 15);
    double deposit = sqlite3_column_double(st[4], 10);
    sqlite3_reset(st[4]);
    std::string receipt = "RNT-2026-" + std::to_string(next++);
    sqlite3_bind_text(st[5], 1, receipt.c_str(), -1, SQLITE_TRANSIENT);
    runOnce(st[5]);
    // Commission is a fixed 8%. For 1000, commission is 80 and 920 goes to the landlord.
    double commission = amount * 0.08, net = amount - commission;
    sqlite3_bind_double(st[6], 1, arrears - amount);
    sqlite3_bind_double(st[6], 2, deposit);
    sqlite3_bind_double(st[6], 3, payable + net);
    sqlite3_bind_double(st[6], 4, paid + amount);
    sqlite3_bind_double(st[6], 5, commissionTotal + commission);
    sqlite3_bind_int(st[6], 6, unit);
    runOnce(st[6]);
    sqlite3_bind_text(st[7], 1, receipt.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(st[7], 2, unit);
    sqlite3_bind_text(st[7], 3, "M-Pesa Paybill", -1, SQLITE_STATIC);
    sqlite3_bind_text(st[7], 4, ref.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(st[7], 5, amount);
    // 8.0 is the percentage stored with the row, matching the 0.08 used above.
    sqlite3_bind_double(st[7], 6, 8.0);
    sqlite3_bind_double(st[7], 7, commission);
    sqlite3_bind_double(st[7], 8, net);
    sqlite3_bind_double(st[7], 9, arrears - amount);
    sqlite3_bind_double(st[7], 10, deposit);
    sqlite3_bind_double(st[7], 11, payable + net);
    runOnce(st[7]);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
  }
  // Only the posting loop is timed; opening the file and preparing statements happen before start.
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (auto* s : st) sqlite3_finalize(s);
  sqlite3_close(db);
  return count / seconds;
}

}  // namespace bench
