// The real program, started headless in its own folder, stopped by a signal.
#include <signal.h>

#include <fstream>

#include "tests/support/test_support.h"

namespace rmd::test {
namespace {

TEST(ProgramTest, HeadlessServesAndStopsCleanlyOnSignals) {
  // Both signals must give the same clean stop, and each one gets a fresh folder and process.
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    TempDir dir;
    ProgramProcess program(dir.Path() / "app");
    // Start returns the address the program reports, or an empty string when it never starts
    // serving.
    std::string address = program.Start({"--headless", "--port=" + std::to_string(FreePort())});
    ASSERT_FALSE(address.empty()) << program.Output();
    EXPECT_EQ(address, "http://127.0.0.1:" + std::to_string(program.Port()) + "/");
    // Any unknown /api/ path must come back as a JSON refusal with status 404, not an empty reply.
    auto r = HttpGet(program.Port(), "/api/anything");
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body, R"({"ok":false,"error":"Requested action is not available."})");

    program.Signal(sig);
    // Exit code 0 after the signal means shutdown ran to its end instead of the process being
    // killed.
    EXPECT_EQ(program.Wait(), 0);
    auto db = dir.Path() / "app" / "data" / "rental_erp.sqlite3";
    EXPECT_TRUE(std::filesystem::exists(db));
    auto wal = dir.Path() / "app" / "data" / "rental_erp.sqlite3-wal";
    // A missing or empty -wal file shows the log was folded into the main file before exit.
    EXPECT_TRUE(!std::filesystem::exists(wal) || std::filesystem::file_size(wal) == 0);

    // Opening the file again with the ledger class checks that what the program left behind is
    // whole: all nine ledger tables exist.
    TRentalErpDB reopened(db);
    auto q = reopened.OpenQuery("SELECT COUNT(*) AS n FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%';");
    EXPECT_EQ(q->Int("n"), 9);
  }
}

TEST(ProgramTest, UnusableDataFolderFailsWithAMessage) {
  TempDir dir;
  ProgramProcess program(dir.Path() / "app");
  // A file where the data folder should be: the ledger cannot be created.
  std::ofstream(dir.Path() / "app" / "data") << "not a folder";
  // An empty address means the program never reached the point of serving.
  std::string address = program.Start({"--headless", "--port=" + std::to_string(FreePort())}, 3000);
  EXPECT_TRUE(address.empty());
  EXPECT_EQ(program.Wait(), 1);
  // Exit code 1 together with the message shows the failure is reported rather than silent.
  EXPECT_NE(program.Output().find("could not open its ledger"), std::string::npos) << program.Output();
}

}  // namespace
}  // namespace rmd::test
