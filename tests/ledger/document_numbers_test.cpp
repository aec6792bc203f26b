// Document numbers and the reference shield.
#include <sqlite3.h>

#include <stdexcept>

#include "tests/support/test_support.h"

namespace rmd::test {
namespace {

// The fixture saves one unit, unitId_. The Add helpers write rows straight into the tables with
// exact document numbers and references, without going through the ledger's posting code.
class DocumentNumbersTest : public LedgerTest {
 protected:
  // Runs before each test, so every table except units starts empty.
  DocumentNumbersTest() {
    std::string message;
    EXPECT_TRUE(Db().SaveUnit("APT-B4", "Jabali Court", "Wanjiru", "", "Otieno", "", 25000, 500, 0, 8, unitId_,
                              message))
        << message;
  }

  // Runs one statement under the ledger's lock; a refused statement throws SqlError, which several
  // tests expect.
  void Exec(const std::string& sql) {
    TRentalErpDB::Lock lock(Db());
    Db().Exec(sql);
  }

  // Raw rows, one per document kind, with a given number and reference.
  void AddPayment(const std::string& receiptNo, const std::string& ref = "") {
    // The figures are fixed dummies. Only receipt_no and ref_code vary, and ref defaults to empty,
    // as for cash.
    auto st = Sql(
        "INSERT INTO rent_payments (receipt_no, unit_id, payment_mode, ref_code, amount_kes, commission_pct, "
        "commission_kes, net_landlord_kes, arrears_after_kes, deposit_held_after_kes, landlord_payable_after_kes, "
        "notes, created_at) VALUES (:no, :u, 'MPESA', :ref, 100, 8, 8, 92, 0, 0, 92, '', 'x');");
    st.Bind("no", receiptNo).Bind("u", unitId_).Bind("ref", ref);
    st.Run();
  }
  void AddVoucher(const std::string& voucherNo, const std::string& ref = "") {
    auto st = Sql(
        "INSERT INTO landlord_payouts (voucher_no, unit_id, landlord_name, landlord_phone, payment_mode, ref_code, "
        "available_before_kes, amount_paid_kes, payable_after_kes, notes, created_at) "
        "VALUES (:no, :u, 'W', '', 'BANK', :ref, 100, 100, 0, '', 'x');");
    st.Bind("no", voucherNo).Bind("u", unitId_).Bind("ref", ref);
    st.Run();
  }
  void AddWorkOrder(const std::string& workOrderNo, const std::string& ref = "") {
    auto st = Sql(
        "INSERT INTO maintenance_orders (work_order_no, unit_id, issue_title, artisan_name, artisan_phone, cost_kes, "
        "charge_to, ref_code, landlord_payable_after_kes, tenant_arrears_after_kes, notes, created_at) "
        "VALUES (:no, :u, 'Leak', 'Fundi', '', 1500, 'LANDLORD', :ref, 0, 0, '', 'x');");
    st.Bind("no", workOrderNo).Bind("u", unitId_).Bind("ref", ref);
    st.Run();
  }
  void AddBill(const std::string& invoiceNo, const std::string& month) {
    auto st = Sql(
        "INSERT INTO monthly_billings (invoice_no, unit_id, billing_month, rent_kes, garbage_service_kes, "
        "total_charge_kes, arrears_after_kes, notes, created_at) VALUES (:no, :u, :m, 1, 0, 1, 1, '', 'x');");
    st.Bind("no", invoiceNo).Bind("u", unitId_).Bind("m", month);
    st.Run();
  }
  // Parks an M-Pesa entry. The reference lookup reports a parked entry only while its status is
  // OPEN, not once it is MATCHED.
  void Park(const std::string& ref, const std::string& status) {
    auto st = Sql(
        "INSERT INTO mpesa_unmatched (ref_code, sender_phone, sender_name, acct_hint, amount_kes, tx_time, status) "
        "VALUES (:ref, '', 'S', 'X', 100, 'x', :st);");
    st.Bind("ref", ref).Bind("st", status);
    st.Run();
  }
  // A prepared statement on the ledger's connection, run under its lock.
  struct Locked {
    // Declared before st, so the lock is taken before the statement is prepared. Members are
    // destroyed in reverse order, so the lock is released only after the statement is gone.
    TRentalErpDB::Lock lock;
    rmd::StatementHandle st;
    // Returns *this so that binds chain, as in the Add helpers.
    Locked& Bind(const char* name, const std::string& v) {
      st->Bind(name, v);
      return *this;
    }
    Locked& Bind(const char* name, int32_t v) {
      st->Bind(name, v);
      return *this;
    }
    void Run() { st->Run(); }
  };
  // Aggregate initialisation runs in member order, so the Lock is built before Db().Sql prepares
  // the statement.
  Locked Sql(const std::string& sql) { return Locked{TRentalErpDB::Lock(Db()), Db().Sql(sql)}; }

  // n payments numbered RNT-2026-0001 upwards, in one transaction.
  void AddPayments(int n) {
    TRentalErpDB::Transaction tx(Db());
    for (int i = 1; i <= n; ++i) {
      char no[32];
      // %04d pads to four digits, and a number above 9999 simply takes more digits.
      std::snprintf(no, sizeof no, "RNT-2026-%04d", i);
      AddPayment(no);
    }
    tx.Commit();
  }

  // Asks for the next number without writing anything. The tests below show the result is the
  // table's row count plus one, stepped past numbers already taken.
  std::string Next(const char* prefix, const char* table, const char* column) {
    return Db().NextDocumentNumber(prefix, table, column);
  }
  std::string NextReceipt() { return Next("RNT", "rent_payments", "receipt_no"); }

  int32_t unitId_ = 0;
};

// On empty tables each kind starts at 0001 under the clock's year.
TEST_F(DocumentNumbersTest, FirstNumberOfEachKind) {
  struct Case {
    const char* prefix;
    const char* table;
    const char* column;
    std::string want;
  };
  const Case cases[] = {
      {"INV", "monthly_billings", "invoice_no", "INV-2026-0001"},
      {"RNT", "rent_payments", "receipt_no", "RNT-2026-0001"},
      {"MNT", "maintenance_orders", "work_order_no", "MNT-2026-0001"},
      {"LND", "landlord_payouts", "voucher_no", "LND-2026-0001"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefix);
    EXPECT_EQ(Next(c.prefix, c.table, c.column), c.want);
    EXPECT_EQ(Next(c.prefix, c.table, c.column), c.want);  // asking twice takes nothing
  }
}

// With three receipts and one invoice, receipts go on at 0004 and invoices at 0002, and the two
// empty tables stay at 0001.
TEST_F(DocumentNumbersTest, EachKindCountsItsOwnTable) {
  AddPayments(3);
  AddBill("INV-2026-0001", "2026-10");
  EXPECT_EQ(NextReceipt(), "RNT-2026-0004");
  EXPECT_EQ(Next("INV", "monthly_billings", "invoice_no"), "INV-2026-0002");
  EXPECT_EQ(Next("MNT", "maintenance_orders", "work_order_no"), "MNT-2026-0001");
  EXPECT_EQ(Next("LND", "landlord_payouts", "voucher_no"), "LND-2026-0001");
}

// 9998 rows give 9999, and the number after that grows to five digits rather than wrapping.
TEST_F(DocumentNumbersTest, SequenceGrowsAFifthDigitPast9999) {
  AddPayments(9998);
  EXPECT_EQ(NextReceipt(), "RNT-2026-9999");
  AddPayment("RNT-2026-9999");
  EXPECT_EQ(NextReceipt(), "RNT-2026-10000");
  AddPayment("RNT-2026-10000");
  EXPECT_EQ(NextReceipt(), "RNT-2026-10001");
}

// 57 receipts give 0058 under 2027: the count runs on across the year, and only the year comes
// from the clock.
TEST_F(DocumentNumbersTest, SequenceRunsOnAcrossAYearAndTakesTheYearFromTheClock) {
  AddPayments(57);
  clock_.Set("2027-01-01 00:00:01");
  EXPECT_EQ(NextReceipt(), "RNT-2027-0058");
}

// Worked: three rows make the candidate 0004, which is free. With a fourth row the candidate is
// 0005, which is taken, so 0006 comes back.
TEST_F(DocumentNumbersTest, StepsOverNumbersThatAlreadyExist) {
  // Restored rows can hold numbers ahead of the count.
  AddPayment("RNT-2026-0002");
  AddPayment("RNT-2026-0003");
  AddPayment("RNT-2026-0005");
  EXPECT_EQ(NextReceipt(), "RNT-2026-0004");
  AddPayment("RNT-2026-0004");
  EXPECT_EQ(NextReceipt(), "RNT-2026-0006");
}

// Each row written inside the open transaction is counted at once, so consecutive numbers come out
// without a commit in between.
TEST_F(DocumentNumbersTest, NumbersRunOnWithinOneOperation) {
  TRentalErpDB::Transaction tx(Db());
  for (const char* want : {"RNT-2026-0001", "RNT-2026-0002", "RNT-2026-0003"}) {
    std::string number = NextReceipt();
    EXPECT_EQ(number, want);
    AddPayment(number);
  }
  tx.Commit();
  EXPECT_EQ(NextReceipt(), "RNT-2026-0004");
}

// A Transaction destroyed without Commit rolls back, and a nested one acts as a savepoint; the
// number must follow each rollback.
TEST_F(DocumentNumbersTest, ARolledBackOperationLeavesTheCountAsItWas) {
  AddPayments(2);
  EXPECT_EQ(NextReceipt(), "RNT-2026-0003");
  {
    TRentalErpDB::Transaction tx(Db());
    AddPayment(NextReceipt());
    AddPayment(NextReceipt());
    // Two rows added in the outer transaction: 2 + 2 + 1.
    EXPECT_EQ(NextReceipt(), "RNT-2026-0005");
    {
      TRentalErpDB::Transaction inner(Db());
      AddPayment(NextReceipt());
      // One more row inside the savepoint makes 5.
      EXPECT_EQ(NextReceipt(), "RNT-2026-0006");
    }  // the savepoint is undone
    EXPECT_EQ(NextReceipt(), "RNT-2026-0005");
  }  // and the whole operation with it
  // Both rollbacks leave the 2 committed rows.
  EXPECT_EQ(NextReceipt(), "RNT-2026-0003");
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS v FROM rent_payments;"), "2");
}

TEST_F(DocumentNumbersTest, AStatementRefusedByTheDatabaseIsNotCounted) {
  AddPayments(1);
  EXPECT_EQ(NextReceipt(), "RNT-2026-0002");
  // The foreign key is checked after the row went in; the statement is undone as a whole.
  EXPECT_THROW(Exec("INSERT INTO rent_payments (receipt_no, unit_id, payment_mode, ref_code, amount_kes, "
                    "commission_pct, commission_kes, net_landlord_kes, arrears_after_kes, deposit_held_after_kes, "
                    "landlord_payable_after_kes, notes, created_at) "
                    "VALUES ('RNT-X', 999, 'CASH', '', 1, 0, 0, 0, 0, 0, 0, '', 'x');"),
               rmd::SqlError);
  // Unit 999 does not exist, so the foreign key refuses the row and one row remains, still giving
  // 0002.
  EXPECT_EQ(NextReceipt(), "RNT-2026-0002");
  // Two rows in one statement, the second refused: the first one is undone with it.
  EXPECT_THROW(Exec("INSERT INTO rent_payments (receipt_no, unit_id, payment_mode, ref_code, amount_kes, "
                    "commission_pct, commission_kes, net_landlord_kes, arrears_after_kes, deposit_held_after_kes, "
                    "landlord_payable_after_kes, notes, created_at) VALUES "
                    "('RNT-Z1', " + std::to_string(unitId_) + ", 'CASH', '', 1, 0, 0, 0, 0, 0, 0, '', 'x'), "
                    "('RNT-2026-0001', " + std::to_string(unitId_) + ", 'CASH', '', 1, 0, 0, 0, 0, 0, 0, '', 'x');"),
               rmd::SqlError);
  // The second row reuses RNT-2026-0001 and is refused as a duplicate, and the first row, RNT-Z1,
  // is not kept either.
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS v FROM rent_payments;"), "1");
  EXPECT_EQ(NextReceipt(), "RNT-2026-0002");
  // The same inside an operation that carries on after catching the error.
  {
    // The error is caught inside the transaction, which still commits; only the failed statement
    // is undone.
    TRentalErpDB::Transaction tx(Db());
    EXPECT_THROW(Exec("INSERT INTO rent_payments (receipt_no, unit_id, payment_mode, ref_code, amount_kes, "
                      "commission_pct, commission_kes, net_landlord_kes, arrears_after_kes, deposit_held_after_kes, "
                      "landlord_payable_after_kes, notes, created_at) VALUES "
                      "('RNT-Z2', " + std::to_string(unitId_) + ", 'CASH', '', 1, 0, 0, 0, 0, 0, 0, '', 'x'), "
                      "('RNT-2026-0001', " + std::to_string(unitId_) + ", 'CASH', '', 1, 0, 0, 0, 0, 0, 0, '', 'x');"),
                 rmd::SqlError);
    EXPECT_EQ(NextReceipt(), "RNT-2026-0002");
    tx.Commit();
  }
  EXPECT_EQ(NextReceipt(), "RNT-2026-0002");
  {
    // The same with the foreign-key refusal inside a transaction that commits.
    TRentalErpDB::Transaction tx(Db());
    EXPECT_THROW(Exec("INSERT INTO rent_payments (receipt_no, unit_id, payment_mode, ref_code, amount_kes, "
                      "commission_pct, commission_kes, net_landlord_kes, arrears_after_kes, deposit_held_after_kes, "
                      "landlord_payable_after_kes, notes, created_at) "
                      "VALUES ('RNT-Y', 999, 'CASH', '', 1, 0, 0, 0, 0, 0, 0, '', 'x');"),
                 rmd::SqlError);
    EXPECT_EQ(NextReceipt(), "RNT-2026-0002");
    tx.Commit();
  }
  EXPECT_EQ(NextReceipt(), "RNT-2026-0002");
}

// Emptying the table drops the number back to 0001 at once, and it stays there after
// InvalidateCaches.
TEST_F(DocumentNumbersTest, AWholeTableEmptiedOnThisConnectionCountsAgainFromOne) {
  AddPayments(4);
  EXPECT_EQ(NextReceipt(), "RNT-2026-0005");
  Exec("DELETE FROM rent_payments;");  // no WHERE: SQLite empties the table without reporting each row
  EXPECT_EQ(NextReceipt(), "RNT-2026-0001");
  Db().InvalidateCaches();
  EXPECT_EQ(NextReceipt(), "RNT-2026-0001");
}

// Rows written or deleted through a second sqlite3 connection to the same file must be counted as
// well as the ledger's own.
TEST_F(DocumentNumbersTest, RowsInsertedByAnotherConnectionAreCounted) {
  AddPayments(1);
  EXPECT_EQ(NextReceipt(), "RNT-2026-0002");
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(dbPath_.string().c_str(), &other), SQLITE_OK);
  // Waits up to 5000 ms on a locked database instead of failing at once with SQLITE_BUSY.
  sqlite3_busy_timeout(other, 5000);
  std::string sql = "BEGIN;";
  for (int i = 2; i <= 4; ++i) {
    // The OTHER- numbers cannot clash with RNT numbers. Three rows plus the existing one make
    // four, hence 0005.
    sql += "INSERT INTO rent_payments (receipt_no, unit_id, payment_mode, ref_code, amount_kes, commission_pct, "
           "commission_kes, net_landlord_kes, arrears_after_kes, deposit_held_after_kes, landlord_payable_after_kes, "
           "notes, created_at) VALUES ('OTHER-" +
           std::to_string(i) + "', " + std::to_string(unitId_) + ", 'CASH', '', 1, 0, 0, 0, 0, 0, 0, '', 'x');";
  }
  sql += "COMMIT;";
  char* err = nullptr;
  EXPECT_EQ(sqlite3_exec(other, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
  // sqlite3_free accepts a null pointer, so this runs whether or not an error message was set.
  sqlite3_free(err);
  EXPECT_EQ(NextReceipt(), "RNT-2026-0005");
  // And rows the other connection deletes.
  EXPECT_EQ(sqlite3_exec(other, "DELETE FROM rent_payments WHERE receipt_no LIKE 'OTHER-%';", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(other);
  // With the OTHER- rows deleted, one row remains and the number is back to 0002.
  EXPECT_EQ(NextReceipt(), "RNT-2026-0002");
}

// Only the four exact prefix, table and column triples from FirstNumberOfEachKind are accepted.
// Any other, including a change of case or SQL pasted into a name, throws invalid_argument.
TEST_F(DocumentNumbersTest, OnlyTheFourDocumentKindsReachTheSql) {
  struct Case {
    const char* prefix;
    const char* table;
    const char* column;
  };
  const Case cases[] = {
      {"INV", "units", "unit_code"},
      {"RNT", "monthly_billings", "invoice_no"},  // a prefix with another kind's table
      {"RNT", "rent_payments", "ref_code"},
      {"rnt", "rent_payments", "receipt_no"},
      {"RNT", "RENT_PAYMENTS", "receipt_no"},
      {"RNT", "rent_payments; DROP TABLE units; --", "receipt_no"},
      {"RNT", "rent_payments", "receipt_no = receipt_no OR 1"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.prefix) + " " + c.table + " " + c.column);
    EXPECT_THROW(Next(c.prefix, c.table, c.column), std::invalid_argument);
  }
  // units still has its one row, so the DROP TABLE text never ran.
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS v FROM units;"), "1");
}

// FindReferenceUse searches receipts, then vouchers, then work orders, then open parked entries,
// and names the first match. QAB1 is in all four but is reported as its receipt; QAB2 is found
// first as a voucher.
TEST_F(DocumentNumbersTest, ShieldReportsTheFirstTableInItsOrder) {
  AddPayment("RNT-2026-0001", "QAB1");
  AddVoucher("LND-2026-0001", "QAB1");
  AddWorkOrder("MNT-2026-0001", "QAB1");
  Park("QAB1", "OPEN");
  AddVoucher("LND-2026-0002", "QAB2");
  AddWorkOrder("MNT-2026-0002", "QAB2");
  Park("QAB2", "OPEN");
  AddWorkOrder("MNT-2026-0003", "QAB3");
  Park("QAB3", "OPEN");
  Park("QAB4", "OPEN");
  Park("QAB5", "MATCHED");
  AddPayment("RNT-2026-0002", "qab6");  // stored in another case
  AddPayment("RNT-2026-0003", "");      // cash: no reference
  struct Case {
    std::string ref;
    bool used;
    std::string place;
  };
  // Case is ignored on both sides (qab6 stored, qab1 asked), but whitespace and partial matches
  // are not (QAB1 with a trailing space, QAB). An empty reference never matches, not even the cash
  // receipt stored with one.
  const Case cases[] = {
      {"QAB1", true, "RNT-2026-0001"},
      {"QAB2", true, "LND-2026-0002"},
      {"QAB3", true, "MNT-2026-0003"},
      {"QAB4", true, "M-Pesa-Unmatched-QAB4"},
      {"QAB5", false, ""},  // an assigned parked entry lives on in its payment, not here
      {"QAB6", true, "RNT-2026-0002"},
      {"qab1", true, "RNT-2026-0001"},
      {"QAB7", false, ""},
      {"", false, ""},
      {"QAB", false, ""},
      {"QAB1 ", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("'" + c.ref + "'");
    // Preset to "stale" so each case shows that place is overwritten, with an empty string when
    // nothing is found.
    std::string place = "stale";
    EXPECT_EQ(Db().FindReferenceUse(c.ref, place), c.used);
    EXPECT_EQ(place, c.place);
  }
}

// Once a parked entry is MATCHED and a receipt carries its reference, the receipt is reported in
// its place.
TEST_F(DocumentNumbersTest, AnAssignedParkedEntryIsReportedByItsReceipt) {
  Park("QXY9", "OPEN");
  std::string place;
  EXPECT_TRUE(Db().FindReferenceUse("QXY9", place));
  EXPECT_EQ(place, "M-Pesa-Unmatched-QXY9");
  {
    // The status change and the receipt are committed together.
    TRentalErpDB::Transaction tx(Db());
    Exec("UPDATE mpesa_unmatched SET status = 'MATCHED' WHERE ref_code = 'QXY9';");
    AddPayment("RNT-2026-0001", "QXY9");
    tx.Commit();
  }
  EXPECT_TRUE(Db().FindReferenceUse("QXY9", place));
  EXPECT_EQ(place, "RNT-2026-0001");
}

// EXPLAIN QUERY PLAN must name each lookup's index. The reference queries use UPPER(ref_code), the
// case-insensitive form the lookup matches, and SQLite uses an index on an expression only when
// the query repeats that expression.
TEST_F(DocumentNumbersTest, ShieldQueriesUseTheirIndexes) {
  struct Case {
    std::string sql;
    std::string index;
  };
  // sqlite_autoindex_rent_payments_1 is the index SQLite makes itself for a UNIQUE constraint,
  // here on receipt_no, the constraint that refuses duplicate receipt numbers above.
  const Case cases[] = {
      {"SELECT receipt_no FROM rent_payments WHERE UPPER(ref_code) = 'R' LIMIT 1;", "ix_rent_payments_ref"},
      {"SELECT voucher_no FROM landlord_payouts WHERE UPPER(ref_code) = 'R' LIMIT 1;", "ix_landlord_payouts_ref"},
      {"SELECT work_order_no FROM maintenance_orders WHERE UPPER(ref_code) = 'R' LIMIT 1;",
       "ix_maintenance_orders_ref"},
      {"SELECT ref_code FROM mpesa_unmatched WHERE UPPER(ref_code) = 'R' AND status = 'OPEN' LIMIT 1;",
       "ix_mpesa_unmatched_ref"},
      {"SELECT COUNT(*) AS cnt FROM rent_payments WHERE receipt_no = 'R';", "sqlite_autoindex_rent_payments_1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    auto q = Db().OpenQuery("EXPLAIN QUERY PLAN " + c.sql);
    std::string plan;
    // The detail column of each plan row is joined, so a failure message shows the whole plan.
    for (; !q->Eof(); q->Next()) plan += q->Text("detail") + "\n";
    EXPECT_NE(plan.find(c.index), std::string::npos) << plan;
  }
}

}  // namespace
}  // namespace rmd::test
