// Paybill statement import speed: a 20,000-line statement into a ledger of 5,000 units, against posting the
// same payments one by one through RecordPayment.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "ledger/udb.h"

namespace {

// Builds a 5,000-unit ledger in a throwaway folder, generates a 20,000-line Paybill statement from
// a fixed seed, and times posting it two ways. The first way is one ImportPaybillCsv call on the
// written CSV, followed by a second call on the same file. The second way is a loop that posts
// each named receipt through RecordPayment after a FindReferenceUse check. Each benchmark runs
// once with manual timing, so only the stopwatch spans taken inside the loop are reported. Both
// write into the shared figures record, which main reads after all runs to print a summary and the
// ratio of the two posting rates.
constexpr int kUnits = 5000;
constexpr int kLines = 20000;

// A ledger file in its own temp folder, removed afterwards.
class BenchLedger {
 public:
  // The random_device suffix makes a clash with another run's folder unlikely. A unit that
  // SaveUnit refuses aborts construction with its message, so no benchmark runs on a partly built
  // ledger.
  BenchLedger() {
    std::random_device rd;
    folder_ = std::filesystem::temp_directory_path() / ("rmd-import-bench-" + std::to_string(rd()));
    db_ = std::make_unique<TRentalErpDB>(folder_ / "data" / "rental_erp.sqlite3");
    // Units APT-00001 to APT-05000; the seventh argument cycles 10000 to 14900 in steps of 100 as
    // i % 50 runs 0 to 49.
    for (int i = 1; i <= kUnits; ++i) {
      int32_t id = 0;
      std::string message;
      if (!db_->SaveUnit(UnitCode(i), "Block " + std::to_string(i % 40), "Landlord " + std::to_string(i % 300),
                         "0722000111", "Tenant " + std::to_string(i), "0711222333", 10000 + (i % 50) * 100, 500, 0, 8,
                         id, message)) {
        throw std::runtime_error(message);
      }
    }
  }
  ~BenchLedger() {
    // The database object goes first so its file is closed before remove_all deletes the folder;
    // the error_code overload keeps a failed removal from throwing out of the destructor.
    db_.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  TRentalErpDB& Db() { return *db_; }
  const std::filesystem::path& Folder() const { return folder_; }

  static std::string UnitCode(int i) {
    char code[32];
    // Zero-pads to five digits: 42 gives APT-00042, 5000 gives APT-05000.
    std::snprintf(code, sizeof code, "APT-%05d", i);
    return code;
  }

 private:
  std::filesystem::path folder_;
  std::unique_ptr<TRentalErpDB> db_;
};

// One generated statement line; unit is the 1-based unit the account was written for, read only by
// the one-by-one benchmark to decide what to post.
struct Receipt {
  std::string reference;
  std::string account;
  int unit = 0;  // 0 for a receipt that names no unit
  bool deposit = false;
  double amount = 0;
};

// Half the lines match a unit (written the ways tenants type them), a quarter name no unit and a
// quarter repeat an earlier receipt, shuffled as an overlapping statement download would be.
std::vector<Receipt> MakeStatement() {
  // A fixed seed makes both benchmarks build the identical statement, including which receipts
  // repeat and the final order.
  std::mt19937 rng(20261105);
  std::vector<Receipt> fresh;
  for (int n = 1; n <= kLines / 2; ++n) {
    Receipt r;
    r.reference = "QKM" + std::to_string(1000000 + n);
    r.unit = static_cast<int>(rng() % kUnits) + 1;
    r.deposit = n % 10 == 0;
    std::string code = BenchLedger::UnitCode(r.unit);
    // n % 3 == 1 writes the code as 'apt 00042', n % 3 == 2 as 'APT00042', and n % 3 == 0 leaves
    // 'APT-00042'; every tenth receipt also gets -DEP and the deposit flag.
    if (n % 3 == 1) code = "apt " + code.substr(4);    // lower case with a blank
    if (n % 3 == 2) code = "APT" + code.substr(4);     // without the hyphen
    r.account = code + (r.deposit ? "-DEP" : "");
    // Amounts step by 50 from 2500 to 3100 as n % 13 runs 0 to 12.
    r.amount = 2500 + (n % 13) * 50;
    fresh.push_back(r);
  }
  // 5,000 receipts with unit 0 and a 'HOUSE n' account; their QKP prefix never equals a matched
  // receipt's QKM reference.
  for (int n = 1; n <= kLines / 4; ++n) {
    Receipt r;
    r.reference = "QKP" + std::to_string(1000000 + n);
    r.account = "HOUSE " + std::to_string(n);
    r.amount = 1000 + n % 17;
    fresh.push_back(r);
  }
  std::vector<Receipt> lines = fresh;
  // The 5,000 repeats are drawn with replacement from all 15,000 fresh receipts, so a receipt can
  // appear three or more times and unnamed ones repeat too; the total is 20,000.
  for (int n = 0; n < kLines / 4; ++n) lines.push_back(fresh[rng() % fresh.size()]);
  std::shuffle(lines.begin(), lines.end(), rng);
  return lines;
}

std::filesystem::path WriteStatement(const std::filesystem::path& folder, const std::vector<Receipt>& lines) {
  auto path = folder / "imports" / "statement.csv";
  std::filesystem::create_directories(path.parent_path());
  // Binary mode writes the explicit CRLF line ends unchanged; each amount is quoted with two
  // decimals, e.g. 2550 becomes "2550.00".
  std::ofstream out(path, std::ios::binary);
  out << "ReceiptNo,CompletionTime,MSISDN,SenderName,AccountReference,AmountKES\r\n";
  char amount[32];
  for (const Receipt& r : lines) {
    std::snprintf(amount, sizeof amount, "\"%.2f\"", r.amount);
    out << r.reference << ",2026-11-01 08:15:00,0712345678,Peter Otieno," << r.account << "," << amount << "\r\n";
  }
  return path;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Shared by both benchmarks and main; main prints its summary only when both stopwatch times are
// positive, so a run of just one benchmark prints nothing extra.
struct Figures {
  double importSeconds = 0;
  double reimportSeconds = 0;
  double oneByOneSeconds = 0;
  int matched = 0, parked = 0, skipped = 0, posted = 0;
};
Figures figures;

void BM_ImportStatement20k(benchmark::State& state) {
  const std::vector<Receipt> lines = MakeStatement();
  for (auto _ : state) {
    // Building the ledger and writing the CSV happen with timing paused; the reported time is
    // still the manual one set below.
    state.PauseTiming();
    BenchLedger ledger;
    auto path = WriteStatement(ledger.Folder(), lines);
    state.ResumeTiming();
    int32_t matched = 0, parked = 0, skipped = 0;
    std::string message;
    auto start = std::chrono::steady_clock::now();
    if (!ledger.Db().ImportPaybillCsv(path, matched, parked, skipped, message)) state.SkipWithError(message.c_str());
    figures.importSeconds = Seconds(std::chrono::steady_clock::now() - start);
    // The same file again: every line is now a duplicate.
    start = std::chrono::steady_clock::now();
    int32_t m2 = 0, p2 = 0, s2 = 0;
    // The re-import is timed separately and kept out of SetIterationTime, so the reported
    // iteration time covers only the first import; its counts land in m2, p2 and s2 and are not
    // reported.
    ledger.Db().ImportPaybillCsv(path, m2, p2, s2, message);
    figures.reimportSeconds = Seconds(std::chrono::steady_clock::now() - start);
    state.SetIterationTime(figures.importSeconds);
    figures.matched = matched;
    figures.parked = parked;
    figures.skipped = skipped;
    // Rates divide all 20,000 lines by the time whatever share matched, e.g. 0.8 s gives 25,000
    // lines/s.
    state.counters["lines_per_s"] = kLines / figures.importSeconds;
    state.counters["reimport_lines_per_s"] = kLines / figures.reimportSeconds;
    state.counters["matched"] = matched;
    state.counters["parked"] = parked;
    state.counters["skipped"] = skipped;
  }
}
// One iteration each: every iteration needs a fresh ledger, and the shared figures keep only the
// last run.
BENCHMARK(BM_ImportStatement20k)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The statement's matched receipts posted one by one, each its own transaction, as a clerk's
// postings would be.
void BM_RecordPaymentOneByOne(benchmark::State& state) {
  const std::vector<Receipt> lines = MakeStatement();
  for (auto _ : state) {
    state.PauseTiming();
    BenchLedger ledger;
    state.ResumeTiming();
    int posted = 0;
    auto start = std::chrono::steady_clock::now();
    for (const Receipt& r : lines) {
      // Unnamed receipts are left out, and a reference already used is skipped, so repeated lines
      // post once; the FindReferenceUse lookup is inside the timed loop.
      if (r.unit == 0) continue;
      std::string place;
      if (ledger.Db().FindReferenceUse(r.reference, place)) continue;
      TRentPaymentRecord payment;
      std::string message;
      if (ledger.Db().RecordPayment(r.unit, "M-Pesa Paybill", r.reference, r.amount, r.deposit, "", payment,
                                    message)) {
        ++posted;
      }
    }
    figures.oneByOneSeconds = Seconds(std::chrono::steady_clock::now() - start);
    figures.posted = posted;
    state.SetIterationTime(figures.oneByOneSeconds);
    // posted, not kLines, divides the time, since skipped lines post nothing.
    state.counters["payments_per_s"] = posted / figures.oneByOneSeconds;
    state.counters["posted"] = posted;
  }
}
BENCHMARK(BM_RecordPaymentOneByOne)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (figures.importSeconds > 0 && figures.oneByOneSeconds > 0) {
    std::printf("\nStatement of %d lines into %d units: %d posted, %d parked, %d skipped as duplicates\n", kLines,
                kUnits, figures.matched, figures.parked, figures.skipped);
    std::printf("  import (one transaction):     %8.0f lines/s  (%.3f s)\n", kLines / figures.importSeconds,
                figures.importSeconds);
    std::printf("  re-import (all duplicates):   %8.0f lines/s  (%.3f s)\n", kLines / figures.reimportSeconds,
                figures.reimportSeconds);
    std::printf("  RecordPayment one by one:     %8.0f payments/s  (%d payments, %.3f s)\n",
                figures.posted / figures.oneByOneSeconds, figures.posted, figures.oneByOneSeconds);
    // Compares posting rates: 10,000 matched in 0.5 s (20,000/s) against 10,000 posted in 5 s
    // (2,000/s) prints 10.00x.
    std::printf("  posting rate, import vs one by one: %.2fx\n",
                (figures.matched / figures.importSeconds) / (figures.posted / figures.oneByOneSeconds));
  }
  return 0;
}
