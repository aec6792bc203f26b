// The real program killed outright while clients post: every acknowledged posting survives exactly once.
#include <signal.h>
#include <sqlite3.h>

#include <atomic>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "tests/support/ledger_invariants.h"
#include "tests/support/test_support.h"

namespace rmd::test {
namespace {

// Postings the clients saw acknowledged, shared by all client threads and kept across rounds,
// guarded by the mutex.
struct Acknowledged {
  std::mutex mutex;
  std::map<std::string, std::string> receipts;  // receipt number -> reference
  std::set<std::string> billedPeriods;
};

// The sequence part of PREFIX-YYYY-NNNN.
int Sequence(const std::string& number) { return std::stoi(number.substr(number.rfind('-') + 1)); }

// Reads the column named no, takes each number's trailing sequence and requires the sorted list to
// be exactly 1 to n, so any gap or duplicate fails.
void ExpectGapFree(TRentalErpDB& db, const std::string& sql) {
  std::vector<int> seq;
  for (auto q = db.OpenQuery(sql); !q->Eof(); q->Next()) seq.push_back(Sequence(q->Text("no")));
  std::sort(seq.begin(), seq.end());
  for (size_t i = 0; i < seq.size(); ++i) {
    ASSERT_EQ(seq[i], static_cast<int>(i) + 1) << sql;
  }
}

// Clients keep posting until the program dies under them; only replies that arrived whole count.
void Drive(int port, int round, Acknowledged& acked, std::atomic<bool>& stop) {
  // Three payment clients and one billing client run at once against the same program.
  std::vector<std::thread> clients;
  for (int c = 0; c < 3; ++c) {
    clients.emplace_back([&, c] {
      for (int i = 0; !stop; ++i) {
        // The reference is unique per round, client and attempt, so a posting stored twice shows
        // up as a count above one.
        std::string ref = "K" + std::to_string(round) + "C" + std::to_string(c) + "N" + std::to_string(i);
        // Every fourth payment is cash and is sent with an empty reference; the check later
        // expects such a receipt's stored ref_code to equal its own receipt number.
        bool cash = i % 4 == 0;
        // Units cycle through ids 1 to 6, and every fifth payment is a security deposit.
        Json body{{"unitId", 1 + (c + i) % 6},
                  {"amountKES", 1234.56 + i},
                  {"isSecurityDeposit", i % 5 == 0},
                  {"paymentMode", cash ? "CASH" : "M-Pesa Paybill"},
                  {"refCode", cash ? "" : ref}};
        auto r = HttpPost(port, "/api/payment", body.dump());
        if (r.status == 0) break;  // the program is gone
        if (r.status != 200) continue;
        Json reply = Json::parse(r.body, nullptr, false);
        // A reply cut off by the kill does not parse, so that posting is not counted as
        // acknowledged.
        if (reply.is_discarded()) continue;
        std::lock_guard<std::mutex> lock(acked.mutex);
        acked.receipts[reply["receiptNo"].get<std::string>()] = cash ? reply["receiptNo"].get<std::string>() : ref;
      }
    });
  }
  clients.emplace_back([&] {
    for (int m = 1; m <= 12 && !stop; ++m) {
      char period[32];
      // Round 0 bills 2030-01 to 2030-12, round 1 the year 2031 and so on, so no period is billed
      // in two rounds.
      std::snprintf(period, sizeof period, "20%02d-%02d", 30 + round, m);
      auto r = HttpPost(port, "/api/run-billing", Json{{"billingMonth", period}}.dump());
      if (r.status == 0) break;
      if (r.status == 200) {
        std::lock_guard<std::mutex> lock(acked.mutex);
        acked.billedPeriods.insert(period);
      }
    }
  });
  for (auto& t : clients) t.join();
}

// Creates six units and stops cleanly, then runs four rounds each killed with SIGKILL at a random
// moment, and finally checks the database against what clients saw acknowledged.
TEST(CrashSafetyTest, KilledMidPostingLosesAndDoublesNothing) {
  TempDir dir;
  const auto folder = dir.Path() / "app";
  Acknowledged acked;
  // The fixed seed makes the kill times, 150 to 549 ms after start, repeat from run to run.
  std::mt19937 random(12345);
  {
    ProgramProcess program(folder);
    ASSERT_FALSE(program.Start({"--headless", "--port=" + std::to_string(FreePort())}).empty()) << program.Output();
    for (int u = 1; u <= 6; ++u) {
      auto r = HttpPost(program.Port(), "/api/unit",
                        Json{{"unitCode", "K-" + std::to_string(u)}, {"propertyName", "Kill Court"},
                             {"landlordName", "Owner"}, {"tenantName", "Tenant"}, {"monthlyRentKES", 15000},
                             {"garbageServiceKES", 500}, {"commissionPct", 7.5}}
                            .dump());
      ASSERT_EQ(r.status, 200) << r.body;
    }
    // SIGTERM here must end with exit code 0, so the units are in place before any round begins.
    program.Signal(SIGTERM);
    ASSERT_EQ(program.Wait(), 0);
  }
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    ProgramProcess program(folder);
    ASSERT_FALSE(program.Start({"--headless", "--port=" + std::to_string(FreePort())}).empty()) << program.Output();
    std::atomic<bool> stop{false};
    std::thread driver([&] { Drive(program.Port(), round, acked, stop); });
    std::this_thread::sleep_for(std::chrono::milliseconds(150 + random() % 400));
    program.Signal(SIGKILL);
    EXPECT_EQ(program.Wait(), 128 + SIGKILL);
    // Set only after the kill, so clients stop on the dead connection; the flag also ends the
    // loops should a request still return.
    stop = true;
    driver.join();
  }
  // Without at least one acknowledgement the checks below would pass vacuously.
  ASSERT_GT(acked.receipts.size(), 0u);
  RecordProperty("acknowledged_receipts", static_cast<int>(acked.receipts.size()));

  // Restart once more so the program recovers the log itself, then stop it in order.
  {
    ProgramProcess program(folder);
    ASSERT_FALSE(program.Start({"--headless", "--port=" + std::to_string(FreePort())}).empty()) << program.Output();
    program.Signal(SIGTERM);
    ASSERT_EQ(program.Wait(), 0);
  }
  // Opened only after the program has stopped in order.
  TRentalErpDB db(folder / "data" / "rental_erp.sqlite3");
  EXPECT_EQ(db.OpenQuery("PRAGMA integrity_check;")->Text("integrity_check"), "ok");
  // Each acknowledged receipt must exist exactly once, with the reference its client sent or, for
  // cash, its own number.
  for (const auto& [receipt, ref] : acked.receipts) {
    auto q = db.OpenQuery("SELECT COUNT(*) AS n, MAX(ref_code) AS r FROM rent_payments WHERE receipt_no = '" +
                          receipt + "';");
    EXPECT_EQ(q->Int("n"), 1) << receipt;
    EXPECT_EQ(q->Text("r"), ref) << receipt;
  }
  for (const auto& period : acked.billedPeriods) {
    auto q = db.OpenQuery("SELECT COUNT(*) AS n FROM monthly_billings WHERE billing_month = '" + period + "';");
    EXPECT_EQ(q->Int("n"), 6) << period;  // all six units, never half a run
  }
  // No billing run was half written, acknowledged or not.
  for (auto q = db.OpenQuery("SELECT billing_month, COUNT(*) AS n FROM monthly_billings GROUP BY billing_month;");
       !q->Eof(); q->Next()) {
    EXPECT_EQ(q->Int("n"), 6) << q->Text("billing_month");
  }
  // Receipt and invoice numbers must run without gaps or repeats, so no number was taken by a
  // posting that was lost.
  ExpectGapFree(db, "SELECT receipt_no AS no FROM rent_payments;");
  ExpectGapFree(db, "SELECT invoice_no AS no FROM monthly_billings;");
  EXPECT_TRUE(LedgerInvariantsHold(db));
}

}  // namespace
}  // namespace rmd::test
