// The reliability ratios, each side measured in the same run: HTTP against in-process postings, a large ledger
// against a fresh one, billing against posting, and the ledger against bare SQLite. Prints figures; fails nothing.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "api/uapi.h"
#include "bench/baseline_sqlite.h"
#include "ledger/udb.h"
#include "tests/support/ledger_invariants.h"

namespace {

using Clock = std::chrono::steady_clock;
// Measures pairs of figures in one process and prints their ratios against targets: in-process
// RecordPayment against a bare-SQLite baseline, HTTP posting at 1, 4 and 16 clients against a twin
// ledger, posting on a fresh ledger against one holding 20,000 payments, a 10,000-unit billing run
// against its repeat, and a 240-line import on small and large ledgers. Each scenario builds its
// own Ledger in a random temp folder, checks integrity and invariants at the end, and deletes it
// when its block closes. Rates keep the best round; import times keep the fastest.
double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Owns one TRentalErpDB in its own temp folder; Close and Open let another connection use the same
// file in between, and Db must not be called while closed since it dereferences the released
// pointer.
class Ledger {
 public:
  explicit Ledger(const std::string& name) {
    std::random_device rd;
    folder_ = std::filesystem::temp_directory_path() / ("rmd-ratios-" + name + "-" + std::to_string(rd()));
    db_ = std::make_unique<TRentalErpDB>(File());
  }
  ~Ledger() {
    db_.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  std::filesystem::path File() const { return folder_ / "data" / "rental_erp.sqlite3"; }
  const std::filesystem::path& Folder() const { return folder_; }
  TRentalErpDB& Db() { return *db_; }
  void Close() { db_.reset(); }
  void Open() { db_ = std::make_unique<TRentalErpDB>(File()); }

  // Codes are U-%05d, e.g. U-00007, the same form Statement writes in the account field.
  void AddUnits(int count) {
    for (int i = 1; i <= count; ++i) {
      char code[32];
      std::snprintf(code, sizeof code, "U-%05d", i);
      int32_t id = 0;
      std::string message;
      db_->SaveUnit(code, "Court " + std::to_string(i % 20), "Owner", "0722000111", "Tenant " + std::to_string(i),
                    "0711222333", 10000 + (i % 50) * 100, 500, 0, 8, id, message);
    }
  }

  // Posts `count` payments in-process; returns postings per second.
  double Post(int units, int count, int firstRef) {
    // Units cycle 1..units and references run QP<firstRef> to QP<firstRef+count-1>, e.g. Post(500,
    // 1500, 10000) uses QP10000..QP11499; callers give non-overlapping ranges so every posting is
    // new. The rate includes refused postings, since the stopwatch spans the whole loop.
    auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
      TRentPaymentRecord r;
      std::string message;
      if (!db_->RecordPayment(1 + i % units, "M-Pesa Paybill", "QP" + std::to_string(firstRef + i),
                              1000.0 + i % 97, false, "", r, message)) {
        std::fprintf(stderr, "refused: %s\n", message.c_str());
      }
    }
    return count / Seconds(start);
  }

  void Check(const char* phase) {
    auto integrity = db_->OpenQuery("PRAGMA integrity_check;")->Text("integrity_check");
    auto invariants = rmd::test::LedgerInvariantsHold(*db_);
    std::printf("  [%s] integrity_check=%s invariants=%s\n", phase, integrity.c_str(),
                invariants ? "hold" : invariants.message());
  }

 private:
  std::filesystem::path folder_;
  std::unique_ptr<TRentalErpDB> db_;
};

struct HttpFigures {
  double perSecond = 0;
  double p99Ms = 0;
  int errors = 0;
};

// `clients` threads post `perClient` payments each through POST /api/payment.
HttpFigures PostOverHttp(int port, int clients, int perClient, int units, int firstRef) {
  // Each thread appends only to its own latency vector and errors is atomic; the joins below make
  // the vectors safe to merge.
  std::atomic<int> errors{0};
  std::vector<std::vector<double>> latencies(clients);
  auto start = Clock::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      for (int i = 0; i < perClient; ++i) {
        // Thread c takes the block from firstRef + c*perClient, e.g. 4 clients of 250 from 1100000
        // cover 1100000..1100999, so no two requests send the same refCode.
        int n = firstRef + c * perClient + i;
        std::string body = R"({"unitId":)" + std::to_string(1 + n % units) + R"(,"amountKES":)" +
                           std::to_string(1000 + n % 97) + R"(,"refCode":"QH)" + std::to_string(n) + R"("})";
        auto t0 = Clock::now();
        // A new Client per request, so each latency includes setting up its connection.
        httplib::Client client("127.0.0.1", port);
        auto res = client.Post("/api/payment", body, "application/json");
        latencies[c].push_back(Seconds(t0) * 1000.0);
        if (!res || res->status != 200) ++errors;
      }
    });
  }
  for (auto& t : threads) t.join();
  HttpFigures f;
  // Counts every request, failed or not, over the wall time up to the last join.
  f.perSecond = clients * perClient / Seconds(start);
  std::vector<double> all;
  for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  std::sort(all.begin(), all.end());
  // Index floor(size*0.99) into the sorted list: 1,000 samples give element 990, 600 give element
  // 594.
  f.p99Ms = all.empty() ? 0 : all[static_cast<size_t>(all.size() * 0.99)];
  f.errors = errors;
  return f;
}

void Ratio(const char* name, double value, const char* target) {
  std::printf("%-4s %8.2f   (target %s)\n", name, value, target);
}

std::string Statement(int lines, int firstRef, int units) {
  std::string csv = "Receipt No,Completion Time,Phone,Name,Account,Amount\n";
  for (int i = 0; i < lines; ++i) {
    char line[160];
    // The amount is quoted because it holds a thousands comma; each line gets its own QS
    // reference.
    std::snprintf(line, sizeof line, "QS%07d,2026-11-05 10:00:00,0712345678,JOHN DOE,U-%05d,\"1,250.00\"\n",
                  firstRef + i, 1 + i % units);
    csv += line;
  }
  return csv;
}

double ImportSeconds(Ledger& ledger, int lines, int firstRef, int units) {
  // Only the import call is timed; writing the file is left out. The firstRef in the file name
  // keeps each statement's file separate.
  auto path = ledger.Folder() / ("statement-" + std::to_string(firstRef) + ".csv");
  std::ofstream(path) << Statement(lines, firstRef, units);
  int32_t matched = 0, parked = 0, skipped = 0;
  std::string message;
  auto start = Clock::now();
  ledger.Db().ImportPaybillCsv(path, matched, parked, skipped, message);
  return Seconds(start);
}

}  // namespace

// Best of several alternating rounds: a busy machine slows both sides of a ratio alike only when they
// are measured close together, and the best round is the one least disturbed.
template <typename F>
double Best(int rounds, F measure) {
  // Starts at 0 and keeps the maximum, so measure must return a rate where larger is better.
  double best = 0;
  for (int i = 0; i < rounds; ++i) best = std::max(best, measure(i));
  return best;
}

int main() {
  constexpr int kUnits = 500;
  constexpr int kRounds = 3;
  std::printf("Ratios, each the best of %d alternating rounds (higher is better unless the target says <=)\n",
              kRounds);

  // R7 and the in-process rate: the ledger against bare SQLite on identical files.
  double inProcess = 0, baseline = 0;
  {
    // b is closed after its units are added so the baseline function works on the file alone; it
    // is reopened only for the final check.
    Ledger a("inproc"), b("baseline");
    a.AddUnits(kUnits);
    b.AddUnits(kUnits);
    b.Close();
    a.Post(kUnits, 500, 1);  // warm up
    for (int r = 0; r < kRounds; ++r) {
      // Each round posts 1500 new references on both sides, from 10000, 20000 and 30000, clear of
      // the warm-up's 1..500.
      inProcess = std::max(inProcess, a.Post(kUnits, 1500, 10000 + r * 10000));
      baseline = std::max(baseline, bench::BaselinePostingsPerSecond(b.File(), kUnits, 1500, 10000 + r * 10000));
    }
    b.Open();
    a.Check("in-process");
    b.Check("baseline");
  }
  std::printf("in-process postings/s %.0f, bare SQLite %.0f\n", inProcess, baseline);

  // R1 and R5: the same postings over HTTP, alternating with in-process postings on a twin ledger.
  HttpFigures one, four, sixteen;
  double twin = 0;
  {
    Ledger l("http"), t("twin");
    l.AddUnits(kUnits);
    t.AddUnits(kUnits);
    // The server runs on ledger l while twin t takes the in-process postings, so the two sides
    // never share a file; the listening port is read back through Port().
    rmd::TRentalErpApiThread api(l.Db(), l.Folder(), 0, "127.0.0.1");
    api.Start();
    api.WaitUntilListening(5000);
    PostOverHttp(api.Port(), 4, 100, kUnits, 1);  // warm up
    // Keeps the fastest round's rate and p99 but sums errors over every round, so the printed
    // error count covers all requests.
    auto keepBest = [](HttpFigures& best, const HttpFigures& f) {
      if (f.perSecond > best.perSecond) best = HttpFigures{f.perSecond, f.p99Ms, best.errors + f.errors};
      else best.errors += f.errors;
    };
    for (int r = 0; r < kRounds; ++r) {
      // Round r starts at 1000000*(r+1); the 4- and 16-client groups add 100000 and 200000, so a
      // round's 600, 1000 and 1024 references stay apart.
      int base = 1000000 * (r + 1);
      twin = std::max(twin, t.Post(kUnits, 1000, base));
      keepBest(one, PostOverHttp(api.Port(), 1, 600, kUnits, base));
      keepBest(four, PostOverHttp(api.Port(), 4, 250, kUnits, base + 100000));
      keepBest(sixteen, PostOverHttp(api.Port(), 16, 64, kUnits, base + 200000));
    }
    api.StopServer();
    api.WaitFor();
    l.Check("http");
  }
  std::printf("in-process twin postings/s %.0f; HTTP payments/s: 1 client %.0f (p99 %.1f ms), 4 clients %.0f, "
              "16 clients %.0f (p99 %.1f ms), errors %d\n",
              twin, one.perSecond, one.p99Ms, four.perSecond, sixteen.perSecond, sixteen.p99Ms,
              one.errors + four.errors + sixteen.errors);

  // R2: cost per posting with 20,000 payments stored against a fresh ledger.
  double fresh = 0, loaded = 0;
  {
    Ledger l("growth");
    l.AddUnits(kUnits);
    fresh = Best(kRounds, [&](int r) { return l.Post(kUnits, 300, 1 + r * 300); });
    // After three rounds of 300 (refs 1..900), 19,100 more bring the ledger to 20,000 payments;
    // the loaded rounds start at 50000, clear of both ranges.
    l.Post(kUnits, 19100, 2000);
    loaded = Best(kRounds, [&](int r) { return l.Post(kUnits, 300, 50000 + r * 300); });
    l.Check("growth");
  }

  // R3 and R4: a 10,000-unit billing run, then the same period again.
  double billsPerSecond = 0, firstRun = 0, repeatRun = 0;
  {
    Ledger l("billing");
    l.AddUnits(10000);
    int32_t billed = 0, skipped = 0;
    double total = 0;
    std::string message;
    auto start = Clock::now();
    l.Db().RunMonthlyBilling("2026-11", "", billed, skipped, total, message);
    firstRun = Seconds(start);
    billsPerSecond = billed / firstRun;
    start = Clock::now();
    // The same period again; billed and skipped are overwritten, and only the first run's billed
    // count feeds billsPerSecond.
    l.Db().RunMonthlyBilling("2026-11", "", billed, skipped, total, message);
    repeatRun = Seconds(start);
    l.Check("billing");
  }

  // R6: a 240-line statement with 20,000 payments stored against 2,000 (fastest of a few statements each).
  double importSmall = 1e9, importLarge = 1e9;
  {
    Ledger l("import");
    l.AddUnits(kUnits);
    l.Post(kUnits, 2000, 1);
    // 2,000 stored payments here and 20,000 after the 18,000 below; each statement uses its own
    // 240-reference range.
    for (int r = 0; r < kRounds; ++r) importSmall = std::min(importSmall, ImportSeconds(l, 240, 1000000 + r * 1000, kUnits));
    l.Post(kUnits, 18000, 5000);
    for (int r = 0; r < kRounds; ++r) importLarge = std::min(importLarge, ImportSeconds(l, 240, 2000000 + r * 1000, kUnits));
    l.Check("import");
  }

  std::printf("\n");
  Ratio("R1", four.perSecond / twin, ">= 0.45");
  Ratio("R1a", one.perSecond / twin, ">= 0.30 (1 client)");
  // Time per posting loaded over fresh: 2000/s fresh and 1600/s loaded give 1.25.
  Ratio("R2", (1.0 / loaded) / (1.0 / fresh), "<= 1.5");
  Ratio("R3", billsPerSecond / inProcess, ">= 5");
  Ratio("R4", repeatRun / firstRun, "<= 0.5");
  Ratio("R5", sixteen.perSecond / one.perSecond, ">= 1.0, no errors, p99 < 100 ms");
  Ratio("R6", importLarge / importSmall, "<= 1.5");
  Ratio("R7", inProcess / baseline, ">= 0.7");
  return 0;
}
