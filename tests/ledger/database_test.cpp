// The ledger core: opening and creating the file, reopening, constraints, all-or-nothing operations, closing.
#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>

#include "tests/support/test_support.h"

namespace rmd::test {
namespace {

// Runs SQL on a plain SQLite connection of its own (another program, a restore, an older file).
void ExecOther(const std::filesystem::path& file, const std::string& sql) {
  // Opens a second, independent connection, so the ledger sees changes it did not make itself.
  sqlite3* other = nullptr;
  // An ASSERT in a void function only returns from it, so the caller goes on if the open fails.
  ASSERT_EQ(sqlite3_open(file.string().c_str(), &other), SQLITE_OK);
  // Waits up to 5000 ms for locks the ledger's connection may hold, instead of failing at once
  // with SQLITE_BUSY.
  sqlite3_busy_timeout(other, 5000);
  char* err = nullptr;
  int rc = sqlite3_exec(other, sql.c_str(), nullptr, nullptr, &err);
  EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "");
  // err stays null when the call succeeds, and freeing a null pointer does nothing.
  sqlite3_free(err);
  sqlite3_close(other);
}

// The nine ledger tables, in the order the creation test expects to find them.
const char* const kTables[] = {"agency_settings", "units",           "monthly_billings",
                               "rent_payments",   "maintenance_orders", "landlord_payouts",
                               "mpesa_unmatched", "utility_readings",   "deposit_refunds"};

class DatabaseTest : public LedgerTest {
 protected:
  // Holds the ledger's lock for the whole call, as the ledger's own operations do.
  void Exec(const std::string& sql) {
    TRentalErpDB::Lock lock(Db());
    Db().Exec(sql);
  }
  // Each unit gets the same fixed details; only the code differs, and the new id is returned.
  int32_t AddUnit(const std::string& code) {
    int32_t id = 0;
    std::string message;
    EXPECT_TRUE(Db().SaveUnit(code, "Court", "Landlord", "", "Tenant", "", 1000, 0, 0, 8, id, message)) << message;
    return id;
  }
  // Everything the file holds: schema and every row of every table.
  std::string Everything() {
    // SQLite's own statistics table (written by PRAGMA optimize at close) is not the ledger's.
    std::string all = Scalar(
        "SELECT group_concat(type || name || COALESCE(sql, ''), ';') AS v FROM sqlite_master "
        "WHERE name NOT LIKE 'sqlite_stat%';");
    for (const char* table : kTables) {
      // Every column of every row, quoted, from the table's own column list.
      std::string row = Scalar(std::string("SELECT group_concat('quote(' || name || ')', ' || ''|'' || ') AS v "
                                           "FROM pragma_table_info('") +
                               table + "');");
      all += "\n";
      all += table + std::string(": ");
      // ORDER BY 1 sorts on the row text itself, so the snapshot does not depend on the order rows
      // are stored in. char(10) puts each row on its own line.
      all += Scalar("SELECT group_concat(r, char(10)) AS v FROM (SELECT " + row + " AS r FROM " + table +
                    " ORDER BY 1);");
    }
    return all;
  }
};

// Opening creates every missing folder on the way. The tables come back in rowid order of
// sqlite_master, which is the order they were created, and exactly one settings row, with id 1, is
// seeded.
TEST(DatabaseOpen, CreatesFolderFileTablesAndSettingsRow) {
  TempDir dir;
  const auto path = dir.Path() / "missing" / "deeper" / "data" / "rental_erp.sqlite3";
  ASSERT_FALSE(std::filesystem::exists(path.parent_path()));
  TRentalErpDB db(path);
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
  std::string tables;
  {
    auto q = db.OpenQuery(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY rowid;");
    for (; !q->Eof(); q->Next()) tables += q->Text("name") + " ";
  }
  EXPECT_EQ(tables,
            "agency_settings units monthly_billings rent_payments maintenance_orders landlord_payouts "
            "mpesa_unmatched utility_readings deposit_refunds ");
  auto q = db.OpenQuery("SELECT COUNT(*) AS n, MIN(id) AS id FROM agency_settings;");
  EXPECT_EQ(q->Int("n"), 1);
  EXPECT_EQ(q->Int("id"), 1);
}

TEST_F(DatabaseTest, ConnectionSettingsAreInForce) {
  struct Case {
    std::string pragma;
    std::string column;
    std::string want;
  };
  // These are the values the ledger's connection must be set to. In SQLite's numbering,
  // synchronous 1 is NORMAL and temp_store 2 is MEMORY, and a negative cache_size is a size in KiB
  // rather than pages. busy_timeout reports its value in a column named "timeout".
  const Case cases[] = {
      {"PRAGMA journal_mode;", "journal_mode", "wal"},
      {"PRAGMA foreign_keys;", "foreign_keys", "1"},
      {"PRAGMA busy_timeout;", "timeout", "5000"},
      {"PRAGMA synchronous;", "synchronous", "1"},
      {"PRAGMA temp_store;", "temp_store", "2"},
      {"PRAGMA cache_size;", "cache_size", "-8000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pragma);
    auto q = Db().OpenQuery(c.pragma);
    ASSERT_FALSE(q->Eof());
    EXPECT_EQ(q->Text(c.column), c.want);
  }
}

// The edits are stored first, and the two ASSERTs check that the snapshot holds them, so comparing
// after the reopen is not comparing two empty ledgers.
TEST_F(DatabaseTest, ReopeningChangesNothing) {
  TRentalSettings s = Db().LoadSettings();
  s.agency_name = "Jabali Estates";
  s.sign2_title = "Boss";
  std::string message;
  ASSERT_TRUE(Db().SaveSettings(s, message));
  AddUnit("A1");
  AddUnit("B2");
  const std::string before = Everything();
  ASSERT_NE(before.find("'Boss'"), std::string::npos) << before;
  ASSERT_NE(before.find("'B2'|'Court'"), std::string::npos) << before;
  Reopen();
  EXPECT_EQ(Everything(), before);
  EXPECT_EQ(Db().LoadSettings().sign2_title, "Boss");
  EXPECT_EQ(Scalar("SELECT agency_name AS v FROM agency_settings;"), "Jabali Estates");
}

// Opening creates what is missing but never changes a table that already exists. Both old tables
// keep their own SQL, rent_payments keeps its 3 columns and its row, and the seven other tables
// and the settings row are still created.
TEST(DatabaseOpen, ATableThatExistsWithOtherColumnsIsLeftAsItIs) {
  TempDir dir;
  const auto path = dir.Path() / "data" / "rental_erp.sqlite3";
  std::filesystem::create_directories(path.parent_path());
  // Older files: one table without an index, one whose indexed column is missing.
  const std::string refunds = "CREATE TABLE deposit_refunds (id INTEGER PRIMARY KEY, amount REAL)";
  const std::string payments = "CREATE TABLE rent_payments (id INTEGER PRIMARY KEY, receipt TEXT, paid REAL)";
  ExecOther(path, refunds + "; " + payments + "; INSERT INTO rent_payments VALUES (7, 'R7', 100);");
  TRentalErpDB db(path);
  auto sqlOf = [&db](const std::string& table) {
    auto q = db.OpenQuery("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = '" + table + "';");
    return q->Text("sql");
  };
  EXPECT_EQ(sqlOf("deposit_refunds"), refunds);
  EXPECT_EQ(sqlOf("rent_payments"), payments);
  auto q = db.OpenQuery("SELECT COUNT(*) AS n FROM pragma_table_info('rent_payments');");
  EXPECT_EQ(q->Int("n"), 3);
  q = db.OpenQuery("SELECT receipt || paid AS v FROM rent_payments;");
  EXPECT_EQ(q->Text("v"), "R7100.0");
  q = db.OpenQuery("SELECT COUNT(*) AS n FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%';");
  EXPECT_EQ(q->Int("n"), 9);
  q = db.OpenQuery("SELECT COUNT(*) AS n FROM agency_settings;");
  EXPECT_EQ(q->Int("n"), 1);
}

TEST_F(DatabaseTest, TheDatabaseItselfRefusesDuplicateBillsAndUnknownUnits) {
  const int32_t unit = AddUnit("A1");
  // The template takes an invoice number (%s) and a unit id (%d). It is filled with snprintf into
  // a 512-byte buffer.
  const std::string bill =
      "INSERT INTO monthly_billings (invoice_no, unit_id, billing_month, rent_kes, garbage_service_kes, "
      "total_charge_kes, arrears_after_kes, notes, created_at) VALUES ('%s', %d, '2026-11', 1, 0, 1, 1, '', 'x');";
  auto billFor = [&](const char* invoice, int32_t unitId) {
    char sql[512];
    std::snprintf(sql, sizeof sql, bill.c_str(), invoice, unitId);
    return std::string(sql);
  };
  Exec(billFor("INV-2026-0001", unit));
  struct Case {
    std::string label;
    std::string sql;
    std::string message;
  };
  // Each case must fail with a SqlError whose text holds the given constraint message. The second
  // settings row breaks the rule that the settings id is 1.
  const Case cases[] = {
      {"same unit and month", billFor("INV-2026-0002", unit), "UNIQUE constraint failed"},
      {"same invoice number", billFor("INV-2026-0001", unit + 1), "UNIQUE constraint failed"},
      {"unknown unit", billFor("INV-2026-0003", 999), "FOREIGN KEY constraint failed"},
      {"payment for unknown unit",
       "INSERT INTO rent_payments (receipt_no, unit_id, payment_mode, ref_code, amount_kes, commission_pct, "
       "commission_kes, net_landlord_kes, arrears_after_kes, deposit_held_after_kes, landlord_payable_after_kes, "
       "notes, created_at) VALUES ('RNT-1', 999, 'CASH', '', 1, 0, 0, 0, 0, 0, 0, '', 'x');",
       "FOREIGN KEY constraint failed"},
      {"second settings row",
       "INSERT INTO agency_settings SELECT 2, agency_name, agency_preset, tagline, address_line, phone_email, "
       "agency_reg_info, paybill_bank_info, property_label, unit_label, service_charge_label, default_commission_pct, "
       "default_garbage_kes, receipt_footer, logo_data_uri, brand_color, sign1_title, sign2_title, sign3_title FROM "
       "agency_settings;",
       "CHECK constraint failed"},
      {"duplicate unit code",
       "INSERT INTO units (unit_code, property_name, landlord_name, landlord_phone, tenant_name, tenant_phone, "
       "created_at) VALUES ('A1', 'P', 'L', '', '', '', 'x');",
       "UNIQUE constraint failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      Exec(c.sql);
      // Reached only when the insert went through, which counts as a failure of the case.
      ADD_FAILURE() << "accepted";
    } catch (const rmd::SqlError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // Only the first bill is left afterwards, and no payment was written.
  EXPECT_EQ(Scalar("SELECT COUNT(*) || '/' || COUNT(DISTINCT unit_id) AS v FROM monthly_billings;"), "1/1");
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS v FROM rent_payments;"), "0");
}

// A Transaction that is left without Commit() rolls everything back when it is destroyed,
// including the nested AddUnit.
TEST_F(DatabaseTest, AnOperationThatFailsPartWayLeavesNothing) {
  AddUnit("KEEP-1");
  const std::string before = Everything();
  // Written, then an error before the commit: the guard undoes all of it.
  try {
    TRentalErpDB::Transaction tx(Db());
    AddUnit("LOST-1");  // a whole nested operation, committed as a savepoint
    Exec("UPDATE units SET tenant_arrears_kes = 999 WHERE unit_code = 'KEEP-1';");
    Exec("UPDATE agency_settings SET agency_name = 'Half written';");
    throw std::runtime_error("disk gone");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(Everything(), before);
  // A database error part-way does the same.
  EXPECT_THROW(
      {
        TRentalErpDB::Transaction tx(Db());
        AddUnit("LOST-2");
        Exec("INSERT INTO rent_payments (receipt_no, unit_id, payment_mode, ref_code, amount_kes, commission_pct, "
             "commission_kes, net_landlord_kes, arrears_after_kes, deposit_held_after_kes, "
             "landlord_payable_after_kes, notes, created_at) VALUES ('RNT-1', 999, 'CASH', '', 1, 0, 0, 0, 0, 0, 0, "
             "'', 'x');");
        tx.Commit();
      },
      rmd::SqlError);
  EXPECT_EQ(Everything(), before);
  // A later successful operation does not make any of it permanent, nor does closing.
  AddUnit("KEEP-2");
  // A reopen after a later successful write must still show KEEP-1 with zero arrears and the
  // default agency name, with nothing half written kept.
  Reopen();
  EXPECT_EQ(Scalar("SELECT group_concat(x, ' ') AS v FROM (SELECT unit_code || ':' || tenant_arrears_kes AS x FROM units "
                   "ORDER BY id);"),
            "KEEP-1:0.0 KEEP-2:0.0");
  EXPECT_EQ(Scalar("SELECT agency_name AS v FROM agency_settings;"), "Our Property Management & Estates Agency");
}

// The refused SaveUnit returns false inside the outer transaction. Committing the outer one
// afterwards keeps IN-1 and nothing from the refused call.
TEST_F(DatabaseTest, ARefusedOperationInsideAnotherIsUndoneWithIt) {
  TRentalErpDB::Transaction tx(Db());
  AddUnit("IN-1");
  int32_t id = 0;
  std::string message;
  EXPECT_FALSE(Db().SaveUnit("IN-2", "", "L", "", "", "", 1, 0, 0, 8, id, message));
  tx.Commit();
  EXPECT_EQ(Scalar("SELECT group_concat(unit_code) AS v FROM units;"), "IN-1");
}

// A query opened after the other connection has committed sees its rows.
TEST_F(DatabaseTest, AQueryOpenedAfterAnotherConnectionCommittedSeesTheRows) {
  AddUnit("A1");
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS v FROM units;"), "1");
  ExecOther(dbPath_,
            "INSERT INTO units (unit_code, property_name, landlord_name, landlord_phone, tenant_name, tenant_phone, "
            "created_at) VALUES ('OTHER-1', 'P', 'L', '', '', '', 'x'), ('OTHER-2', 'P', 'L', '', '', '', 'x');");
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS v FROM units;"), "3");
  // And the ledger's own operations see them too.
  int32_t id = 0;
  std::string message;
  // The count stays at 3, so the code "other 1" is taken as one of the units the other connection
  // added rather than as a new unit.
  ASSERT_TRUE(Db().SaveUnit("other 1", "Edited", "L", "", "", "", 5, 0, 0, 8, id, message)) << message;
  EXPECT_EQ(Scalar("SELECT property_name AS v FROM units WHERE id = " + std::to_string(id) + ";"), "Edited");
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS v FROM units;"), "3");
}

TEST_F(DatabaseTest, ClosingLeavesTheWriteAheadLogEmptyAndTheDataInTheFile) {
  AddUnit("A1");
  AddUnit("B2");
  const auto wal = std::filesystem::path(dbPath_.string() + "-wal");
  // After writes the log file exists; closing through db_.reset() must empty it or remove it.
  EXPECT_TRUE(std::filesystem::exists(wal));
  db_.reset();
  EXPECT_TRUE(!std::filesystem::exists(wal) || std::filesystem::file_size(wal) == 0);
  // The main file alone holds the rows: read it with the log out of the way.
  std::filesystem::remove(wal);
  std::filesystem::remove(std::filesystem::path(dbPath_.string() + "-shm"));
  Reopen();
  EXPECT_EQ(Scalar("SELECT group_concat(unit_code) AS v FROM units;"), "A1,B2");
}

// The trigger refuses the update that fills in the default settings, so opening must fail and must
// leave no half-filled row behind.
TEST(DatabaseOpen, SeedingIsAllOrNothing) {
  TempDir dir;
  const auto path = dir.Path() / "data" / "rental_erp.sqlite3";
  std::filesystem::create_directories(path.parent_path());
  // The settings table exists but refuses the update that fills in the full defaults.
  ExecOther(path,
            "CREATE TABLE agency_settings (id INTEGER PRIMARY KEY CHECK (id = 1), agency_name TEXT NOT NULL, "
            "agency_preset TEXT NOT NULL, tagline TEXT NOT NULL, address_line TEXT NOT NULL, phone_email TEXT NOT "
            "NULL, agency_reg_info TEXT NOT NULL, paybill_bank_info TEXT NOT NULL, property_label TEXT NOT NULL, "
            "unit_label TEXT NOT NULL, service_charge_label TEXT NOT NULL, default_commission_pct REAL NOT NULL "
            "DEFAULT 8.0, default_garbage_kes REAL NOT NULL DEFAULT 500.0, receipt_footer TEXT NOT NULL, "
            "logo_data_uri TEXT NOT NULL, brand_color TEXT NOT NULL DEFAULT '#0d9488', sign1_title TEXT NOT NULL, "
            "sign2_title TEXT NOT NULL, sign3_title TEXT NOT NULL);"
            "CREATE TRIGGER refuse BEFORE UPDATE ON agency_settings BEGIN SELECT RAISE(ABORT, 'disk refused'); END;");
  // Opening throws a SqlError that carries the trigger's message.
  try {
    TRentalErpDB db(path);
    ADD_FAILURE() << "opened";
  } catch (const rmd::SqlError& e) {
    EXPECT_NE(std::string(e.what()).find("disk refused"), std::string::npos) << e.what();
  }
  // No placeholder row stayed behind: the next start seeds the full defaults.
  ExecOther(path, "DROP TRIGGER refuse;");
  // With the trigger gone, a fresh open seeds one complete row; the default texts show the full
  // update was applied.
  TRentalErpDB db(path);
  auto q = db.OpenQuery("SELECT COUNT(*) AS n, MAX(sign1_title) AS s1, MAX(tagline) AS tg FROM agency_settings;");
  EXPECT_EQ(q->Int("n"), 1);
  EXPECT_EQ(q->Text("s1"), "Property Lettings Officer");
  EXPECT_EQ(q->Text("tg"), "Multi-Landlord Leases, Automated Rent Roll, Deposit Escrow & Remittances");
}

}  // namespace
}  // namespace rmd::test
