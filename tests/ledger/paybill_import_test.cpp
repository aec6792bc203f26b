// Importing Paybill statements, assigning parked receipts and the template, on a real ledger file.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "ledger/udb.h"
#include "tests/support/ledger_invariants.h"
#include "tests/support/test_support.h"

namespace rmd::test {
namespace {

class PaybillImportTest : public LedgerTest {
 protected:
  void SetUp() override {
    aptB4_ = AddUnit("APT-B4", "Sunrise Court", "Jane Tenant", 12500, 8);
    shop02_ = AddUnit("SHOP-02", "Market Plaza", "Ali Trader", 30000, 10);
  }

  // Runs after every test, so each test must leave the balances consistent; this is why tests that
  // insert work orders with raw SQL delete them again before ending.
  void TearDown() override { EXPECT_TRUE(LedgerInvariantsHold(Db())); }

  // The name, phone and landlord fields are filled in from the code, and the remaining zeros are
  // passed straight to SaveUnit. EXPECT_TRUE is used instead of ASSERT_TRUE because gtest's ASSERT
  // macros only work in void functions. On failure id stays 0.
  int32_t AddUnit(const std::string& code, const std::string& property, const std::string& tenant, double rent,
                  double commission) {
    int32_t id = 0;
    std::string message;
    EXPECT_TRUE(Db().SaveUnit(code, property, "Landlord " + code, "0711000000", tenant, "0722000000", rent, 0, 0,
                              commission, id, message))
        << message;
    return id;
  }

  // Writes in binary mode so the \r\n endings, NUL bytes and invalid UTF-8 reach the file
  // unchanged. With the default name, each ImportText overwrites the same file.
  std::filesystem::path WriteStatement(const std::string& text, const std::string& name = "statement.csv") {
    auto path = dir_.Path() / "imports" / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  struct Counts {
    bool ok = false;
    // Starts at -1 so a test can tell the importer really wrote each count; the missing-file test
    // expects 0 even on refusal.
    int32_t matched = -1, parked = -1, skipped = -1;
    std::string message;
  };
  // Returns the importer's result and its three counts together, so a test can check them in one
  // place.
  Counts Import(const std::filesystem::path& path) {
    Counts c;
    c.ok = Db().ImportPaybillCsv(path, c.matched, c.parked, c.skipped, c.message);
    return c;
  }
  Counts ImportText(const std::string& text) { return Import(WriteStatement(text)); }

  double UnitValue(int32_t unitId, const std::string& column) {
    return std::stod(Scalar("SELECT " + column + " AS v FROM units WHERE id = " + std::to_string(unitId) + ";"));
  }
  std::string Count(const std::string& table) { return Scalar("SELECT COUNT(*) AS v FROM " + table + ";"); }

  // Runs raw SQL the way a restored backup or a failing disk would leave things.
  void RawSql(const std::string& sql) {
    // Holds the ledger's Lock around Exec, the same way the other direct Exec calls in these tests
    // do.
    TRentalErpDB::Lock lock(Db());
    Db().Exec(sql);
  }

  int32_t aptB4_ = 0;
  int32_t shop02_ = 0;
};

// One line per rule: the header, a quoted amount with a thousands comma, both deposit suffixes, lower
// case with blanks, the compact code, a receipt for no unit, a five-field line, a seven-field line,
// a duplicate, letters in the amount, an amount too small and an empty line.
const char kStatement[] =
    "ReceiptNo,CompletionTime,MSISDN,SenderName,AccountReference,AmountKES\r\n"
    "QKA0000001,2026-11-01 08:00:00,0712345678,Jane Tenant,APT-B4,\"12,500.00\"\r\n"
    "QKA0000002,2026-11-01 09:00:00,254722000111, Jane Tenant ,apt b4-dep,20000\r\n"
    "QKA0000003,2026-11-01 10:00:00,0733000222,Ali Trader,SHOP-02-DEPOSIT,5000\r\n"
    " qka0000004 ,2026-11-01 11:00:00,0733000222,Ali Trader, shop02 ,3000\r\n"
    "QKA0000005,2026-11-02 12:30:00,0799 888 777,Mystery Payer,unit 99,\"7,000.126\"\r\n"
    "QKA0000006,2026-11-02 13:00:00,0712345678,Jane Tenant,APT-B4\r\n"
    "QKA0000007,2026-11-02 14:00:00,0712345678,Jane Tenant,APTB4,1500,extra,fields\r\n"
    "QKA0000001,2026-11-01 08:00:00,0712345678,Jane Tenant,APT-B4,12500\r\n"
    "QKA0000008,2026-11-02 15:00:00,0712345678,Jane Tenant,APT-B4,12O0\r\n"
    "\r\n"
    "QKA0000009,2026-11-02 16:00:00,0712345678,Jane Tenant,APT-B4,0.009\r\n";

// Each line of kStatement tests one rule. Only matched, parked and skipped lines show up in the
// counts.
TEST_F(PaybillImportTest, PostsParksAndSkipsEachLineByItsRule) {
  Counts c = ImportText(kStatement);
  ASSERT_TRUE(c.ok) << c.message;
  EXPECT_EQ(c.message, "");
  // The five matched receipts are QKA0000001, 0002, 0003, 0004 and the seven-field 0007.
  EXPECT_EQ(c.matched, 5);
  EXPECT_EQ(c.parked, 1);
  // The one skip is the repeated QKA0000001. The five-field line, the 12O0 and 0.009 amounts and
  // the empty line appear in none of the three counts.
  EXPECT_EQ(c.skipped, 1);

  struct Posted {
    std::string ref;
    int32_t unit;
    double amount;
    int deposit;
  };
  // QKA0000002 ("apt b4-dep") lands on APT-B4 as a deposit, and QKA0000004 (" shop02 ") is matched
  // through the compact code.
  const Posted posted[] = {
      {.ref = "QKA0000001", .unit = aptB4_, .amount = 12500, .deposit = 0},
      {.ref = "QKA0000002", .unit = aptB4_, .amount = 20000, .deposit = 1},
      {.ref = "QKA0000003", .unit = shop02_, .amount = 5000, .deposit = 1},
      {.ref = "QKA0000004", .unit = shop02_, .amount = 3000, .deposit = 0},
      {.ref = "QKA0000007", .unit = aptB4_, .amount = 1500, .deposit = 0},
  };
  for (const auto& p : posted) {
    SCOPED_TRACE(p.ref);
    auto q = Db().OpenQuery("SELECT * FROM rent_payments WHERE ref_code = '" + p.ref + "';");
    ASSERT_FALSE(q->Eof());
    EXPECT_EQ(q->Int("unit_id"), p.unit);
    EXPECT_DOUBLE_EQ(q->Double("amount_kes"), p.amount);
    EXPECT_EQ(q->Int("is_security_deposit"), p.deposit);
    EXPECT_EQ(q->Text("payment_mode"), "M-Pesa Paybill");
    q->Next();
    // Each reference must produce exactly one payment row. The duplicate line must not post a
    // second one.
    EXPECT_TRUE(q->Eof()) << "posted twice";
  }
  // The sender name is stored trimmed, even though the CSV field was " Jane Tenant ".
  EXPECT_EQ(Scalar("SELECT notes AS v FROM rent_payments WHERE ref_code = 'QKA0000002';"),
            "Paybill CSV Auto-Match (Jane Tenant)");
  EXPECT_EQ(Count("rent_payments"), "5");

  // Rent carries commission, deposits go to escrow untouched.
  EXPECT_DOUBLE_EQ(UnitValue(aptB4_, "total_rent_paid_kes"), 14000);
  // Only rent counts: 12500 + 1500 = 14000, and 8% of that is 1120. The 20000 deposit is left out.
  EXPECT_DOUBLE_EQ(UnitValue(aptB4_, "total_commission_kes"), 1120);
  // 14000 paid less 1120 commission leaves 12880.
  EXPECT_DOUBLE_EQ(UnitValue(aptB4_, "landlord_payable_kes"), 12880);
  // No billing has run in this test, so arrears start at 0 and every shilling of rent paid becomes
  // credit.
  EXPECT_DOUBLE_EQ(UnitValue(aptB4_, "tenant_arrears_kes"), -14000);
  EXPECT_DOUBLE_EQ(UnitValue(aptB4_, "security_deposit_held_kes"), 20000);
  EXPECT_DOUBLE_EQ(UnitValue(shop02_, "total_rent_paid_kes"), 3000);
  // SHOP-02 takes 10%, so its 3000 rent gives 300 commission. The 5000 deposit earns none.
  EXPECT_DOUBLE_EQ(UnitValue(shop02_, "total_commission_kes"), 300);
  EXPECT_DOUBLE_EQ(UnitValue(shop02_, "security_deposit_held_kes"), 5000);

  auto parkedRow = Db().OpenQuery("SELECT * FROM mpesa_unmatched;");
  ASSERT_FALSE(parkedRow->Eof());
  EXPECT_EQ(parkedRow->Text("ref_code"), "QKA0000005");
  // The spaces are removed and the leading 0 becomes +254.
  EXPECT_EQ(parkedRow->Text("sender_phone"), "+254799888777");
  EXPECT_EQ(parkedRow->Text("sender_name"), "Mystery Payer");
  // The account reference is kept upper-cased as a hint for assigning the receipt by hand later.
  EXPECT_EQ(parkedRow->Text("acct_hint"), "UNIT 99");
  // "7,000.126" loses its thousands comma and is rounded to cents, giving 7000.13.
  EXPECT_DOUBLE_EQ(parkedRow->Double("amount_kes"), 7000.13);
  EXPECT_EQ(parkedRow->Text("tx_time"), "2026-11-02 12:30:00");
  EXPECT_EQ(parkedRow->Text("status"), "OPEN");
  parkedRow->Next();
  EXPECT_TRUE(parkedRow->Eof());
}

TEST_F(PaybillImportTest, ImportingTheSameStatementAgainPostsNothing) {
  ASSERT_TRUE(ImportText(kStatement).ok);
  // The sum is kept as text so the comparison after the second import is exact.
  std::string paidBefore = Scalar("SELECT SUM(total_rent_paid_kes) AS v FROM units;");
  Counts again = ImportText(kStatement);
  ASSERT_TRUE(again.ok);
  EXPECT_EQ(again.matched, 0);
  EXPECT_EQ(again.parked, 0);
  // Five posted, one parked, and the repeated first receipt.
  EXPECT_EQ(again.skipped, 7);
  EXPECT_EQ(Count("rent_payments"), "5");
  EXPECT_EQ(Count("mpesa_unmatched"), "1");
  EXPECT_EQ(Scalar("SELECT SUM(total_rent_paid_kes) AS v FROM units;"), paidBefore);
}

TEST_F(PaybillImportTest, HeaderIsRecognisedOnlyOnTheFirstLine) {
  // The first line is not posted here, even though it looks like a receipt. Only QREF000002
  // becomes a payment.
  Counts first = ImportText("QREF000001,t,0712345678,Jane,APT-B4,100\r\nQREF000002,t,0712345678,Jane,APT-B4,200\r\n");
  ASSERT_TRUE(first.ok);
  EXPECT_EQ(first.matched, 1);
  EXPECT_EQ(Scalar("SELECT ref_code AS v FROM rent_payments;"), "QREF000002");

  // A header that is not the first line is read as a line; its amount "AmountKES" is unreadable.
  Counts later = ImportText("\r\nReceiptNo,CompletionTime,MSISDN,SenderName,AccountReference,AmountKES\r\n");
  ASSERT_TRUE(later.ok);
  // The sum is 0 rather than 1, so an unreadable line is not counted as skipped.
  EXPECT_EQ(later.matched + later.parked + later.skipped, 0);
}

TEST_F(PaybillImportTest, AParkedReceiptBlocksTheSameReferenceByHand) {
  ASSERT_TRUE(ImportText(kStatement).ok);
  TRentPaymentRecord payment;
  std::string message;
  // The reference is given in lower case but is upper-cased before the check. A parked receipt
  // blocks it just as a posted payment would.
  EXPECT_FALSE(Db().RecordPayment(aptB4_, "M-Pesa Paybill", "qka0000005", 7000, false, "", payment, message));
  // A parked receipt is named in the message as M-Pesa-Unmatched- followed by its reference.
  EXPECT_EQ(message, "DUPLICATE REF SHIELD: Reference \"QKA0000005\" was already used on M-Pesa-Unmatched-QKA0000005.");
}

TEST_F(PaybillImportTest, MissingFileIsTheOnlyRefusal) {
  Counts missing = Import(dir_.Path() / "nowhere.csv");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.message, "Selected CSV file does not exist.");
  // The counts come back as 0, not the -1 sentinels, so the importer resets them before refusing.
  EXPECT_EQ(missing.matched, 0);
  EXPECT_EQ(missing.parked, 0);
  EXPECT_EQ(missing.skipped, 0);

  // A folder whose name ends in .csv is refused with the same message as a missing file.
  std::filesystem::create_directories(dir_.Path() / "a-folder.csv");
  Counts folder = Import(dir_.Path() / "a-folder.csv");
  EXPECT_FALSE(folder.ok);
  EXPECT_EQ(folder.message, "Selected CSV file does not exist.");

  Counts empty = ImportText("");
  // An empty file is accepted, not refused.
  EXPECT_TRUE(empty.ok);
  EXPECT_EQ(empty.matched + empty.parked + empty.skipped, 0);
}

TEST_F(PaybillImportTest, RefusedPostingsCountAsSkipped) {
  // A receipt whose reference was typed on a work order is found by the shield before posting.
  RawSql(
      "INSERT INTO maintenance_orders (work_order_no, unit_id, issue_title, artisan_name, artisan_phone, cost_kes, "
      "charge_to, ref_code, landlord_payable_after_kes, tenant_arrears_after_kes, notes, created_at) VALUES "
      "('MNT-2026-0001', 1, 'Leak', 'Fundi', '', 500, 'LANDLORD', 'qkz0000001', 0, 0, '', '2026-11-01 10:00:00');");
  // The work order's reference is stored in lower case, yet it still blocks QKZ0000001. The second
  // line posts normally.
  Counts c = ImportText("QKZ0000001,t,0712345678,Jane,APT-B4,100\r\nQKZ0000002,t,0712345678,Jane,APT-B4,100\r\n");
  ASSERT_TRUE(c.ok);
  EXPECT_EQ(c.matched, 1);
  // A posting refused by the shield counts as skipped, and the import as a whole still reports ok.
  EXPECT_EQ(c.skipped, 1);
  RawSql("DELETE FROM maintenance_orders;");  // the stray row was never part of the balances
}

TEST_F(PaybillImportTest, ADatabaseErrorPartWayLeavesNothingOfTheImport) {
  // The trigger aborts only the fourth receipt, so three postings come before the failure.
  RawSql(
      "CREATE TRIGGER fail_fourth BEFORE INSERT ON rent_payments WHEN NEW.ref_code = 'QKA0000004' "
      "BEGIN SELECT RAISE(ABORT, 'disk failure while posting'); END;");
  std::string message;
  int32_t matched = 0, parked = 0, skipped = 0;
  auto path = WriteStatement(kStatement);
  // The SqlError escapes the import instead of being turned into a false return.
  EXPECT_THROW(Db().ImportPaybillCsv(path, matched, parked, skipped, message), SqlError);
  // Nothing from the import is left: not the three receipts posted before the failure, nor the
  // parked one that comes after it.
  EXPECT_EQ(Count("rent_payments"), "0");
  EXPECT_EQ(Count("mpesa_unmatched"), "0");
  // Both rent and deposit totals are back at zero, so the balance updates were undone along with
  // the rows.
  EXPECT_EQ(UnitValue(aptB4_, "total_rent_paid_kes"), 0);
  EXPECT_EQ(UnitValue(aptB4_, "security_deposit_held_kes"), 0);

  // Mended, the same file imports whole, once; receipt numbers start afresh.
  RawSql("DROP TRIGGER fail_fourth;");
  Counts c = Import(path);
  ASSERT_TRUE(c.ok);
  EXPECT_EQ(c.matched, 5);
  EXPECT_EQ(c.parked, 1);
  // The numbers taken inside the aborted import are used again, so the five payments are numbered
  // 0001 to 0005.
  EXPECT_EQ(Scalar("SELECT MIN(receipt_no) AS v FROM rent_payments;"), "RNT-2026-0001");
  EXPECT_EQ(Scalar("SELECT MAX(receipt_no) AS v FROM rent_payments;"), "RNT-2026-0005");
}

TEST_F(PaybillImportTest, OutsideInputGivesAClearResultAndPostsNothingWrong) {
  // A fixed seed makes the garbage the same on every run.
  std::mt19937 rng(20261105);
  // 1 << 20 gives 1,048,576 bytes.
  std::string garbage(1 << 20, '\0');
  // Masking with 0xFF keeps the low 8 bits of each draw, so any byte value can appear.
  for (char& ch : garbage) ch = static_cast<char>(rng() & 0xFF);
  std::string commas(1000000, ',');
  std::string quotes = "\"QKB1,t,0712345678,Jane,APT-B4,100\r\n\"\"\"\r\n\"";
  // The length 36 is given explicitly; without it, the char* constructor would stop at the
  // embedded NUL.
  std::string nul("QKB2,t,0712345678,Ja\0ne,APT-B4,100\r\n", 36);
  // The bytes \xE9\xFF are not valid UTF-8, and "unit 77" matches no unit, so this line is
  // expected to be parked.
  std::string invalid = "QKB3,t,0712345678,Jos\xE9\xFF,unit 77,100\r\n";

  struct Case {
    std::string name;
    std::string text;
    int32_t matched, parked;
  };
  const Case cases[] = {
      {.name = "binary garbage", .text = garbage, .matched = 0, .parked = 0},
      {.name = "a million commas", .text = commas, .matched = 0, .parked = 0},
      {.name = "unterminated quotes", .text = quotes, .matched = 0, .parked = 0},
      {.name = "NUL byte", .text = nul, .matched = 0, .parked = 0},
      {.name = "invalid UTF-8 kept as a replacement character", .text = invalid, .matched = 0, .parked = 1},
      {.name = "byte order mark before the header",
       .text = "\xEF\xBB\xBFReceiptNo,CompletionTime,MSISDN,SenderName,AccountReference,AmountKES\r\n"
               "QKB4,t,0712345678,Jane,APT-B4,100\r\n",
       .matched = 1,
       .parked = 0},
      {.name = "byte order mark before a receipt", .text = "\xEF\xBB\xBFQKB5,t,0712345678,Jane,APT-B4,100\r\n",
       .matched = 1, .parked = 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Counts got = ImportText(c.text);
    // Outside input is never refused. The import always reports ok, whatever the bytes.
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.matched, c.matched);
    EXPECT_EQ(got.parked, c.parked);
  }
  // Only the two lines after a byte order mark were posted, in this order, so none of the other
  // cases posted anything.
  EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(ref_code, ' ') AS v FROM (SELECT ref_code FROM rent_payments ORDER BY id);"),
            "QKB4 QKB5");
  // Each invalid byte in the sender name was stored as one replacement character.
  EXPECT_EQ(Scalar("SELECT sender_name AS v FROM mpesa_unmatched;"), "Jos\xEF\xBF\xBD\xEF\xBF\xBD");
}

// Each test starts after a full import of kStatement. QKA0000005 is parked OPEN at 7000.13, and
// receipts 0001 to 0005 are already taken.
class AssignUnmatchedTest : public PaybillImportTest {
 protected:
  void SetUp() override {
    PaybillImportTest::SetUp();
    ASSERT_TRUE(ImportText(kStatement).ok);
    // The row id is looked up by reference because the id is assigned by the database.
    parkedId_ = std::stoi(Scalar("SELECT id AS v FROM mpesa_unmatched WHERE ref_code = 'QKA0000005';"));
  }

  struct Assigned {
    bool ok = false;
    TRentPaymentRecord payment;
    std::string summary, message;
  };
  Assigned Assign(int32_t parkedId, int32_t unitId, bool deposit) {
    Assigned a;
    a.ok = Db().AssignUnmatchedPayment(parkedId, unitId, deposit, a.payment, a.summary, a.message);
    return a;
  }
  // Reads the status of the fixture's parked entry, whichever test case is running.
  std::string Status() { return Scalar("SELECT status AS v FROM mpesa_unmatched WHERE id = " + std::to_string(parkedId_) + ";"); }

  int32_t parkedId_ = 0;
};

TEST_F(AssignUnmatchedTest, PostsTheParkedReceiptAsRent) {
  Assigned a = Assign(parkedId_, shop02_, false);
  ASSERT_TRUE(a.ok) << a.message;
  EXPECT_EQ(a.message, "");
  // The receipt is 0006 because the setup import took 0001 to 0005. The amount is shown with a
  // thousands comma and two decimals.
  EXPECT_EQ(a.summary, "QKA0000005 -> SHOP-02 (KES 7,000.13 Rent Credited, RNT-2026-0006)");
  EXPECT_EQ(a.payment.receipt_no, "RNT-2026-0006");
  EXPECT_EQ(a.payment.unit_code, "SHOP-02");
  EXPECT_EQ(a.payment.ref_code, "QKA0000005");
  EXPECT_DOUBLE_EQ(a.payment.amount_kes, 7000.13);
  EXPECT_FALSE(a.payment.is_security_deposit);
  EXPECT_EQ(a.payment.notes, "Assigned Unmatched Paybill (Mystery Payer)");
  EXPECT_EQ(Status(), "MATCHED");
  // SHOP-02 already had 3000 rent, and 3000 + 7000.13 = 10000.13.
  EXPECT_DOUBLE_EQ(UnitValue(shop02_, "total_rent_paid_kes"), 10000.13);

  // Once matched the entry is gone from the open list, and its reference lives on in the payment.
  Assigned again = Assign(parkedId_, shop02_, false);
  // A MATCHED entry is treated the same as one that does not exist.
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.message, "Unmatched Paybill payment was not found or is already matched.");
  EXPECT_EQ(again.summary, "");
  // On refusal, the summary and payment are left empty.
  EXPECT_EQ(again.payment.receipt_no, "");
  std::string place;
  // The reference is now reported as used by the receipt, not by the parked entry.
  EXPECT_TRUE(Db().FindReferenceUse("QKA0000005", place));
  EXPECT_EQ(place, "RNT-2026-0006");

  // A later import of the same statement skips it as used.
  Counts c = ImportText(kStatement);
  EXPECT_EQ(c.matched + c.parked, 0);
  // The matched row stays in mpesa_unmatched, and the repeated import adds no new parked row.
  EXPECT_EQ(Count("mpesa_unmatched"), "1");
}

TEST_F(AssignUnmatchedTest, PostsTheParkedReceiptAsADeposit) {
  Assigned a = Assign(parkedId_, aptB4_, true);
  ASSERT_TRUE(a.ok) << a.message;
  EXPECT_EQ(a.summary, "QKA0000005 -> APT-B4 (KES 7,000.13 Deposit Escrow, RNT-2026-0006)");
  EXPECT_TRUE(a.payment.is_security_deposit);
  // APT-B4 already held 20000 from the statement, and 20000 + 7000.13 = 27000.13.
  EXPECT_DOUBLE_EQ(UnitValue(aptB4_, "security_deposit_held_kes"), 27000.13);
}

TEST_F(AssignUnmatchedTest, RefusesInTheirOrderAndLeavesTheEntryOpen) {
  struct Case {
    std::string name;
    int32_t parkedId;
    int32_t unitId;
    std::string message;
  };
  // The first case has both the entry and the unit wrong but gets the entry message, so the entry
  // is checked before the unit.
  const Case cases[] = {
      {.name = "no such entry", .parkedId = 999, .unitId = 999,
       .message = "Unmatched Paybill payment was not found or is already matched."},
      {.name = "no such unit", .parkedId = parkedId_, .unitId = 999, .message = "Selected rental unit was not found."},
      {.name = "unit 0", .parkedId = parkedId_, .unitId = 0, .message = "Selected rental unit was not found."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Assigned a = Assign(c.parkedId, c.unitId, false);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.message, c.message);
    EXPECT_EQ(Status(), "OPEN");
  }
  // No refusal posted a payment; the five from the setup import remain.
  EXPECT_EQ(Count("rent_payments"), "5");
}

TEST_F(AssignUnmatchedTest, ARefusedPostingReturnsTheEntryToOpen) {
  // The reference has meanwhile reached a work order (say, by a restored backup).
  RawSql(
      "INSERT INTO maintenance_orders (work_order_no, unit_id, issue_title, artisan_name, artisan_phone, cost_kes, "
      "charge_to, ref_code, landlord_payable_after_kes, tenant_arrears_after_kes, notes, created_at) VALUES "
      "('MNT-2026-0001', 1, 'Leak', 'Fundi', '', 500, 'LANDLORD', 'QKA0000005', 0, 0, '', '2026-11-01 10:00:00');");
  double paidBefore = UnitValue(shop02_, "total_rent_paid_kes");
  Assigned a = Assign(parkedId_, shop02_, false);
  EXPECT_FALSE(a.ok);
  // The shield runs during assignment and names the work order that holds the reference.
  EXPECT_EQ(a.message, "DUPLICATE REF SHIELD: Reference \"QKA0000005\" was already used on MNT-2026-0001.");
  EXPECT_EQ(a.summary, "");
  // The entry goes back to OPEN after being refused, so it can still be assigned later.
  EXPECT_EQ(Status(), "OPEN");
  EXPECT_EQ(Count("rent_payments"), "5");
  EXPECT_DOUBLE_EQ(UnitValue(shop02_, "total_rent_paid_kes"), paidBefore);
  // Still open after a reopen: nothing was left to be committed later.
  Reopen();
  EXPECT_EQ(Status(), "OPEN");
  RawSql("DELETE FROM maintenance_orders;");  // the stray row was never part of the balances
}

TEST_F(AssignUnmatchedTest, ADatabaseErrorWhilePostingReturnsTheEntryToOpen) {
  RawSql("CREATE TRIGGER fail_all BEFORE INSERT ON rent_payments BEGIN SELECT RAISE(ABORT, 'disk failure'); END;");
  TRentPaymentRecord payment;
  std::string summary, message;
  // The SqlError propagates out of the call, but the status change is undone.
  EXPECT_THROW(Db().AssignUnmatchedPayment(parkedId_, shop02_, false, payment, summary, message), SqlError);
  EXPECT_EQ(Status(), "OPEN");
  EXPECT_EQ(Count("rent_payments"), "5");
  RawSql("DROP TRIGGER fail_all;");

  // The next operation commits nothing of the failed one, and the entry can still be assigned.
  Assigned a = Assign(parkedId_, shop02_, false);
  EXPECT_TRUE(a.ok) << a.message;
  // Reopening shows that the successful assignment was committed and that nothing of the failed
  // one remained.
  Reopen();
  EXPECT_EQ(Status(), "MATCHED");
  EXPECT_EQ(Count("rent_payments"), "6");
}

TEST_F(AssignUnmatchedTest, InvariantCheckNamesAParkedReceiptThatLostItsPayment) {
  struct Case {
    std::string name;
    std::string tamper;
    std::string undo;
  };
  const Case cases[] = {
      {.name = "matched without a payment",
       .tamper = "UPDATE mpesa_unmatched SET status = 'MATCHED';",
       .undo = "UPDATE mpesa_unmatched SET status = 'OPEN';"},
      {.name = "an unknown status",
       .tamper = "UPDATE mpesa_unmatched SET status = 'PENDING';",
       .undo = "UPDATE mpesa_unmatched SET status = 'OPEN';"},
      {.name = "open while its reference is on a payment",
       .tamper = "UPDATE mpesa_unmatched SET ref_code = 'QKA0000001';",
       .undo = "UPDATE mpesa_unmatched SET ref_code = 'QKA0000005';"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each tamper is undone before the next case, so each case breaks exactly one rule and
    // TearDown sees a sound ledger.
    RawSql(c.tamper);
    ::testing::AssertionResult held = LedgerInvariantsHold(Db());
    EXPECT_FALSE(held);
    // The failure message must mention the parked receipt so the broken row can be found.
    EXPECT_NE(std::string(held.message()).find("parked receipt"), std::string::npos) << held.message();
    RawSql(c.undo);
  }
  EXPECT_TRUE(LedgerInvariantsHold(Db()));
}

TEST_F(PaybillImportTest, TemplateHoldsExactlyTheHeaderLine) {
  auto path = dir_.Path() / "exports" / "deeper" / "rental_paybill_template.csv";
  // A file already sitting in the test folder does not stop the template being written.
  std::ofstream(dir_.Path() / "old.csv") << "x";
  // The exports/deeper folders do not exist yet; writing the template creates them.
  ASSERT_TRUE(Db().WritePaybillTemplate(path));
  ASSERT_TRUE(Db().WritePaybillTemplate(path));  // replaces, never appends
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // The file holds only the header line, ending in \r\n, with no data rows.
  EXPECT_EQ(text.str(), "ReceiptNo,CompletionTime,MSISDN,SenderName,AccountReference,AmountKES\r\n");

  // The template is itself a valid statement with nothing in it.
  Counts c = Import(path);
  EXPECT_TRUE(c.ok);
  EXPECT_EQ(c.matched + c.parked + c.skipped, 0);

  // A folder that cannot be created is an error, not a quiet false.
  std::ofstream(dir_.Path() / "blocker") << "x";
  EXPECT_ANY_THROW(Db().WritePaybillTemplate(dir_.Path() / "blocker" / "t.csv"));
}

}  // namespace
}  // namespace rmd::test
