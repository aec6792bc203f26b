// Unit register and reference shield speed on a 5,000-unit register, with empty and with full reference tables.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include "ledger/udb.h"

namespace {

// Times SaveUnit edits and additions, FindReferenceUse misses and hits, and NextDocumentNumber on
// two ledgers of 5,000 units: one with empty reference tables, one with 200,000 rows in each,
// chosen by the benchmark argument 0 or kLargeRows. Ledgers are built on first use, kept in a
// static map under one mkdtemp folder and reused by later benchmarks, so units added by one
// benchmark remain for the next. RatioReporter records each run's time per iteration as it prints.
// main then prints large-over-empty ratios and the large ledger's query plans, and closes every
// ledger before removing the folder.
constexpr int kUnits = 5000;
constexpr int kLargeRows = 200000;  // rows in each of the four tables the shield searches

class BenchClock : public LedgerClock {
 public:
  // One fixed timestamp, so every time the benchmark ledgers stamp is the same on each run.
  std::string Now() const override { return "2026-11-05 14:03:09"; }
};

std::filesystem::path TempFolder() {
  // Created once by the static initialiser; mkdtemp replaces XXXXXX in place with a unique suffix,
  // and a null result throws.
  static std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "rmd-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temp folder");
    return std::filesystem::path(pattern);
  }();
  return folder;
}

// No padding: 42 gives U-42.
std::string UnitCode(int i) { return "U-" + std::to_string(i); }

// Fills the four reference tables with rows in one transaction, straight in SQL.
void FillReferenceTables(TRentalErpDB& db, int rows) {
  TRentalErpDB::Transaction tx(db);
  const std::string n = std::to_string(rows);
  const std::string units = std::to_string(kUnits);
  // A recursive CTE yielding i = 1..rows, prefixed to each INSERT ... SELECT so each table is
  // filled by one statement inside the one transaction.
  const std::string series = "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < " + n + ") ";
  // i % 5000 + 1 spreads rows over units 1..5000, e.g. i = 5000 goes to unit 1.
  db.Exec("INSERT INTO rent_payments (receipt_no, unit_id, payment_mode, ref_code, amount_kes, commission_pct, "
          "commission_kes, net_landlord_kes, arrears_after_kes, deposit_held_after_kes, landlord_payable_after_kes, "
          "notes, created_at) " +
          series + "SELECT printf('RNT-2025-%06d', i), i % " + units +
          " + 1, 'MPESA', printf('QP%08d', i), 25000, 8, 2000, 23000, 0, 0, 23000, '', '2025-01-01 00:00:00' FROM c;");
  db.Exec("INSERT INTO landlord_payouts (voucher_no, unit_id, landlord_name, landlord_phone, payment_mode, ref_code, "
          "available_before_kes, amount_paid_kes, payable_after_kes, notes, created_at) " +
          series + "SELECT printf('LND-2025-%06d', i), i % " + units +
          " + 1, 'L', '', 'BANK', printf('QL%08d', i), 23000, 23000, 0, '', '2025-01-01 00:00:00' FROM c;");
  db.Exec("INSERT INTO maintenance_orders (work_order_no, unit_id, issue_title, artisan_name, artisan_phone, cost_kes, "
          "charge_to, ref_code, landlord_payable_after_kes, tenant_arrears_after_kes, notes, created_at) " +
          series + "SELECT printf('MNT-2025-%06d', i), i % " + units +
          " + 1, 'Leak', 'Fundi', '', 1500, 'LANDLORD', printf('QM%08d', i), 0, 0, '', '2025-01-01 00:00:00' "
          "FROM c;");
  // Even i rows are OPEN and odd ones MATCHED, so only half the QU references can be found by the
  // OPEN-only search.
  db.Exec("INSERT INTO mpesa_unmatched (ref_code, sender_phone, sender_name, acct_hint, amount_kes, tx_time, status) " +
          series + "SELECT printf('QU%08d', i), '', 'S', 'X', 100, '2025-01-01', "
                   "CASE WHEN i % 2 = 0 THEN 'OPEN' ELSE 'MATCHED' END FROM c;");
  tx.Commit();
}

// One ledger per reference-table size, built once: 5,000 units, then the reference rows.
std::map<int, std::unique_ptr<TRentalErpDB>>& Ledgers() {
  static std::map<int, std::unique_ptr<TRentalErpDB>> ledgers;
  return ledgers;
}

TRentalErpDB& Ledger(int referenceRows) {
  static BenchClock clock;
  // operator[] creates an empty slot on first use, which triggers the build; later calls reuse the
  // ledger.
  auto& slot = Ledgers()[referenceRows];
  if (!slot) {
    auto path = TempFolder() / ("refs-" + std::to_string(referenceRows)) / "rental_erp.sqlite3";
    slot = std::make_unique<TRentalErpDB>(path);
    // The clock is set before any unit is saved, so every row this ledger writes takes the fixed
    // time.
    slot->SetClock(&clock);
    int32_t id = 0;
    std::string message;
    for (int i = 1; i <= kUnits; ++i) {
      if (!slot->SaveUnit(UnitCode(i), "Court " + std::to_string(i % 40), "Landlord", "0712345678", "Tenant",
                          "0722000111", 25000, 500, 25000, 8, id, message)) {
        throw std::runtime_error(message);
      }
    }
    if (referenceRows > 0) FillReferenceTables(*slot, referenceRows);
  }
  return *slot;
}

// Editing a unit named by a spelling without hyphens, so the hyphen-free lookup is the one taken.
void BM_SaveUnitEdit(benchmark::State& state) {
  TRentalErpDB& db = Ledger(static_cast<int>(state.range(0)));
  int i = 0;
  int32_t id = 0;
  std::string message;
  for (auto _ : state) {
    // n runs 1..5000 and wraps; 'u42' must resolve to the stored U-42, and the check treats id n
    // as unit U-n.
    int n = i++ % kUnits + 1;
    // The seventh argument changes with i % 7, so consecutive edits of a unit write differing
    // values.
    bool ok = db.SaveUnit("u" + std::to_string(n), "Court", "Landlord", "0712345678", "Tenant", "0722000111",
                          25000 + (i % 7), 500, 25000, 8, id, message);
    if (!ok || id != n) state.SkipWithError("edit did not find its unit");
  }
}
BENCHMARK(BM_SaveUnitEdit)->Arg(0)->Arg(kLargeRows)->Unit(benchmark::kMicrosecond);

// Registering new units on top of the 5,000.
void BM_SaveUnitAdd(benchmark::State& state) {
  TRentalErpDB& db = Ledger(static_cast<int>(state.range(0)));
  // A function-level static: codes keep rising across both arguments and repeated runs, so no NEW-
  // code is saved twice; the added units stay in the shared ledger.
  static int next = 100000;
  int32_t id = 0;
  std::string message;
  for (auto _ : state) {
    if (!db.SaveUnit("NEW-" + std::to_string(next++), "Court", "Landlord", "", "", "", 1000, 0, 0, 8, id, message)) {
      state.SkipWithError(message.c_str());
    }
  }
}
BENCHMARK(BM_SaveUnitAdd)->Arg(0)->Arg(kLargeRows)->Unit(benchmark::kMicrosecond);

// A fresh reference: all four tables are searched and none has it (the common case at every posting).
void BM_FindReferenceUseMiss(benchmark::State& state) {
  TRentalErpDB& db = Ledger(static_cast<int>(state.range(0)));
  std::string place;
  int i = 0;
  for (auto _ : state) {
    // None of the filled tables uses the QZ prefix, so every lookup must miss.
    bool used = db.FindReferenceUse("QZ" + std::to_string(i++), place);
    if (used) state.SkipWithError("unexpected hit");
  }
}
BENCHMARK(BM_FindReferenceUseMiss)->Arg(0)->Arg(kLargeRows)->Unit(benchmark::kMicrosecond);

// A reference parked as an open Paybill entry: found by the last of the four searches.
void BM_FindReferenceUseParked(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  TRentalErpDB& db = Ledger(rows);
  std::string place;
  int i = 0;
  for (auto _ : state) {
    char ref[32];
    // Only even numbers, which are OPEN: with 200,000 rows it cycles QU00000002..QU00200000; with
    // no rows it asks for QU00000001 and the result is not checked.
    std::snprintf(ref, sizeof ref, "QU%08d", rows > 0 ? (i++ % (rows / 2) + 1) * 2 : 1);
    bool used = db.FindReferenceUse(ref, place);
    if (rows > 0 && !used) state.SkipWithError("parked reference not found");
  }
}
BENCHMARK(BM_FindReferenceUseParked)->Arg(0)->Arg(kLargeRows)->Unit(benchmark::kMicrosecond);

// The next receipt number on a table of that size.
void BM_NextDocumentNumber(benchmark::State& state) {
  TRentalErpDB& db = Ledger(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // DoNotOptimize keeps the returned number from being dropped as unused.
    benchmark::DoNotOptimize(db.NextDocumentNumber("RNT", "rent_payments", "receipt_no"));
  }
}
BENCHMARK(BM_NextDocumentNumber)->Arg(0)->Arg(kLargeRows)->Unit(benchmark::kMicrosecond);

// Keeps each run's time per iteration so the large/empty ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      // Only per-iteration runs without an error are kept, keyed by full name such as
      // BM_SaveUnitEdit/200000; aggregate rows are skipped.
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        perIteration_[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
  }
  void PrintRatios() const {
    std::cout << "\nlarge/empty ratio (" << kLargeRows << " rows in each reference table vs none; should stay under 2)\n";
    for (const char* name : {"BM_SaveUnitEdit", "BM_SaveUnitAdd", "BM_FindReferenceUseMiss",
                             "BM_FindReferenceUseParked", "BM_NextDocumentNumber"}) {
      auto empty = perIteration_.find(std::string(name) + "/0");
      auto large = perIteration_.find(std::string(name) + "/" + std::to_string(kLargeRows));
      // A benchmark missing either size, or with a zero empty time, is left out; 4.0 µs empty and
      // 6.0 µs large print 1.50.
      if (empty == perIteration_.end() || large == perIteration_.end() || empty->second <= 0) continue;
      std::printf("  %-28s %6.2f\n", name, large->second / empty->second);
    }
  }

 private:
  std::map<std::string, double> perIteration_;
};

void PrintPlans() {
  TRentalErpDB& db = Ledger(kLargeRows);
  std::cout << "query plans on the large ledger:\n";
  for (const char* sql :
       {"SELECT id, security_deposit_held_kes FROM units WHERE REPLACE(unit_code, '-', '') = 'U1' ORDER BY id LIMIT 1;",
        "SELECT receipt_no FROM rent_payments WHERE UPPER(ref_code) = 'R' LIMIT 1;",
        "SELECT voucher_no FROM landlord_payouts WHERE UPPER(ref_code) = 'R' LIMIT 1;",
        "SELECT work_order_no FROM maintenance_orders WHERE UPPER(ref_code) = 'R' LIMIT 1;",
        "SELECT ref_code FROM mpesa_unmatched WHERE UPPER(ref_code) = 'R' AND status = 'OPEN' LIMIT 1;"}) {
    // EXPLAIN QUERY PLAN returns one row per plan step; their detail texts are joined with '; '
    // into one line per statement.
    auto q = db.OpenQuery(std::string("EXPLAIN QUERY PLAN ") + sql);
    std::string plan;
    for (; !q->Eof(); q->Next()) plan += q->Text("detail") + "; ";
    std::cout << "  " << plan << "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  // The reporter prints each run and records its time, so PrintRatios has data only after this
  // returns.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  PrintPlans();
  Ledgers().clear();  // closed before their folder goes
  std::error_code ec;
  std::filesystem::remove_all(TempFolder(), ec);
  return 0;
}
