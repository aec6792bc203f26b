// Posting speed as the ledger grows, the billing run of a large portfolio and the state snapshot's build time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "api/state_json.h"
#include "ledger/udb.h"

namespace {

// A ledger file in its own temp folder, removed afterwards.
class BenchLedger {
 public:
  // The random suffix keeps concurrent or repeated runs from sharing a folder.
  BenchLedger() {
    std::random_device rd;
    folder_ = std::filesystem::temp_directory_path() / ("rmd-bench-" + std::to_string(rd()));
    db_ = std::make_unique<TRentalErpDB>(folder_ / "data" / "rental_erp.sqlite3");
  }
  ~BenchLedger() {
    // The ledger is closed before the folder is removed. The error_code overload means a failed
    // removal does not throw from the destructor.
    db_.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  TRentalErpDB& Db() { return *db_; }

  // Codes run from APT-00001 upward, spread over 40 blocks and 300 landlords, with rent from 10000
  // to 14900 in steps of 100. Unoccupied units get an empty tenant name.
  void AddUnits(int count, bool occupied) {
    for (int i = 1; i <= count; ++i) {
      char code[32];
      std::snprintf(code, sizeof code, "APT-%05d", i);
      int32_t id = 0;
      std::string message;
      std::string property = "Block " + std::to_string(i % 40);
      if (!db_->SaveUnit(code, property, "Landlord " + std::to_string(i % 300), "0722000111",
                         occupied ? "Tenant " + std::to_string(i) : "", "0711222333", 10000 + (i % 50) * 100, 500, 0,
                         8, id, message)) {
        throw std::runtime_error(message);
      }
    }
  }

  void Pay(int32_t unitId, int n) {
    TRentPaymentRecord r;
    std::string message;
    // Every tenth payment is a deposit. Every seventh is cash with an empty reference. Amounts
    // range from 2500 to 3100.
    bool deposit = n % 10 == 0;
    std::string ref = n % 7 == 0 ? "" : "QK" + std::to_string(1000000 + n);
    if (!db_->RecordPayment(unitId, n % 7 == 0 ? "Cash" : "M-Pesa Paybill", ref, 2500 + (n % 13) * 50, deposit, "",
                            r, message)) {
      throw std::runtime_error(message);
    }
  }

 private:
  std::filesystem::path folder_;
  std::unique_ptr<TRentalErpDB> db_;
};

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// 20,000 payments through RecordPayment: postings per second of the first and the last thousand.
void BM_RecordPayment20k(benchmark::State& state) {
  constexpr int kUnits = 2000;
  constexpr int kPayments = 20000;
  constexpr int kBlock = 1000;
  for (auto _ : state) {
    BenchLedger ledger;
    ledger.AddUnits(kUnits, true);
    double firstBlock = 0, lastBlock = 0;
    auto start = std::chrono::steady_clock::now();
    auto blockStart = start;
    for (int n = 1; n <= kPayments; ++n) {
      // 7919 shares no factor with 2000, so consecutive payments jump across units while still
      // reaching all of them. For example, n = 1 pays unit 1920.
      ledger.Pay((n * 7919) % kUnits + 1, n);
      if (n % kBlock == 0) {
        auto now = std::chrono::steady_clock::now();
        // The first block is timed from the start of posting. The last block covers payments 19001
        // to 20000.
        if (n == kBlock) firstBlock = Seconds(now - blockStart);
        if (n == kPayments) lastBlock = Seconds(now - blockStart);
        blockStart = now;
      }
    }
    state.SetIterationTime(Seconds(std::chrono::steady_clock::now() - start));
    state.counters["first1000_per_s"] = kBlock / firstBlock;
    state.counters["last1000_per_s"] = kBlock / lastBlock;
    // A value above 1 means the last thousand postings were slower than the first.
    state.counters["rate_first_over_last"] = lastBlock / firstBlock;
  }
}
BENCHMARK(BM_RecordPayment20k)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// One billing run over 10,000 occupied units.
void BM_BillingRun10k(benchmark::State& state) {
  for (auto _ : state) {
    BenchLedger ledger;
    ledger.AddUnits(10000, true);
    int32_t billed = 0, skipped = 0;
    double total = 0;
    std::string message;
    auto start = std::chrono::steady_clock::now();
    bool ok = ledger.Db().RunMonthlyBilling("2026-11", "", billed, skipped, total, message);
    state.SetIterationTime(Seconds(std::chrono::steady_clock::now() - start));
    // Any unit left unbilled marks the run as failed, not just a false return.
    if (!ok || billed != 10000) state.SkipWithError(message.c_str());
    state.counters["units_billed"] = billed;
  }
}
BENCHMARK(BM_BillingRun10k)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// GET /api/state's document with 5,000 units and 50,000 payments.
void BM_StateSnapshot(benchmark::State& state) {
  // Built once and kept for every repetition; removed at exit.
  static std::unique_ptr<BenchLedger> ledger;
  // The static ledger is filled once on the first call and shared by every repetition. It is
  // removed when its destructor runs at exit.
  if (!ledger) {
    ledger = std::make_unique<BenchLedger>();
    ledger->AddUnits(5000, true);
    int32_t billed = 0, skipped = 0;
    double total = 0;
    std::string message;
    ledger->Db().RunMonthlyBilling("2026-11", "", billed, skipped, total, message);
    for (int n = 1; n <= 50000; ++n) ledger->Pay((n * 7919) % 5000 + 1, n);
  }
  size_t bytes = 0;
  for (auto _ : state) {
    // The timing includes both building the document under the lock and serialising it to text.
    std::string text = rmd::BuildStateJson(ledger->Db());
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  // The size reported is that of the last repetition's document.
  state.counters["document_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_StateSnapshot)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
