// The unit register: adding and editing by code, the refusals in their order, occupancy and deposits.
#include <limits>

#include "tests/support/test_support.h"

namespace rmd::test {
namespace {

// Every default is a valid unit, so each test changes only the fields it checks.
struct UnitInput {
  std::string code = "APT-B4";
  std::string property = "Jabali Court";
  std::string landlord = "Wanjiru Kamau";
  std::string landlordPhone = "0722 000 111";
  std::string tenant = "Otieno Odhiambo";
  std::string tenantPhone = "0712 345 678";
  double rent = 25000;
  double service = 500;
  double deposit = 25000;
  double commission = 8;
};

class UnitRegisterTest : public LedgerTest {
 protected:
  // Passes the fields in SaveUnit's argument order; id receives the id of the unit that was added
  // or edited.
  bool Save(const UnitInput& u, int32_t& id, std::string& message) {
    return Db().SaveUnit(u.code, u.property, u.landlord, u.landlordPhone, u.tenant, u.tenantPhone, u.rent, u.service,
                         u.deposit, u.commission, id, message);
  }
  // id starts at -1 and message at "stale", so the checks prove the call set the id and cleared
  // the message.
  int32_t SaveOk(const UnitInput& u) {
    int32_t id = -1;
    std::string message = "stale";
    EXPECT_TRUE(Save(u, id, message)) << message;
    EXPECT_EQ(message, "");
    return id;
  }
  std::string Col(int32_t id, const std::string& column) {
    // Splices column into the SQL as written, so it can be any expression over the units row.
    return Scalar("SELECT " + column + " AS v FROM units WHERE id = " + std::to_string(id) + ";");
  }
  // Every column of every unit, to prove a refusal wrote nothing.
  std::string AllUnits() {
    // group_concat gives NULL on an empty table, and COALESCE turns that into empty text so
    // comparisons still work.
    return Scalar(
        "SELECT COALESCE(group_concat(id || unit_code || property_name || landlord_name || landlord_phone || "
        "tenant_name || tenant_phone || occupancy_status || monthly_rent_kes || garbage_service_kes || "
        "security_deposit_held_kes || commission_pct || tenant_arrears_kes || created_at, '/'), '') AS v FROM units;");
  }
};

TEST_F(UnitRegisterTest, NewUnitIsStoredNormalised) {
  UnitInput u;
  // The code is trimmed, uppercased, and its inner space becomes a hyphen, giving APT-B4.
  u.code = "  apt b4 ";
  u.property = "  Jabali Court ";
  u.landlord = " Wanjiru Kamau ";
  u.tenant = " Otieno Odhiambo ";
  // Amounts are rounded to cents: 25000.125 becomes 25000.12 and 0.125 becomes 0.12 (exact halves
  // go to even), 500.135 becomes 500.14, and commission 7.125 becomes 7.12.
  u.rent = 25000.125;
  u.service = 500.135;
  u.deposit = 0.125;
  u.commission = 7.125;
  int32_t id = SaveOk(u);
  EXPECT_GT(id, 0);
  EXPECT_EQ(Col(id, "unit_code"), "APT-B4");
  EXPECT_EQ(Col(id, "property_name"), "Jabali Court");
  EXPECT_EQ(Col(id, "landlord_name"), "Wanjiru Kamau");
  EXPECT_EQ(Col(id, "tenant_name"), "Otieno Odhiambo");
  // Local numbers are stored in the +254 form.
  EXPECT_EQ(Col(id, "landlord_phone"), "+254722000111");
  EXPECT_EQ(Col(id, "tenant_phone"), "+254712345678");
  // A non-blank tenant marks the unit OCCUPIED.
  EXPECT_EQ(Col(id, "occupancy_status"), "OCCUPIED");
  EXPECT_EQ(Col(id, "monthly_rent_kes"), "25000.12");
  EXPECT_EQ(Col(id, "garbage_service_kes"), "500.14");
  EXPECT_EQ(Col(id, "security_deposit_held_kes"), "0.12");
  EXPECT_EQ(Col(id, "commission_pct"), "7.12");
  // created_at records the fixture clock's current time.
  EXPECT_EQ(Col(id, "created_at"), "2026-11-05 14:03:09");
  // All six balances start at 0.0, and the last billed month is empty, as the empty brackets show.
  EXPECT_EQ(Col(id,
                "tenant_arrears_kes || total_billed_kes || total_rent_paid_kes || total_commission_kes || "
                "total_landlord_repairs_kes || landlord_payable_kes || '[' || last_billed_month || ']'"),
            "0.00.00.00.00.00.0[]");
}


TEST_F(UnitRegisterTest, RefusalsComeInTheirOrder) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::string kCode = "Please enter a valid Unit Code (e.g. APT-B4 or SHOP-02).";
  const std::string kProperty = "Property or Building name is required.";
  const std::string kLandlord = "Landlord full name is required.";
  const std::string kRent = "Monthly rent amount must be greater than KES 0.00.";
  const std::string kService = "Garbage / Service charge cannot be negative.";
  const std::string kDeposit = "Security deposit held cannot be negative.";
  const std::string kCommission = "Management commission percentage must be between 0% and 100%.";
  // Each case breaks its own field and every field checked after it, so only the order picks the message.
  struct Case {
    std::string label;
    UnitInput in;
    std::string want;
  };
  // Builds an input with every field wrong and only the code varied. The code cases use it to show
  // the code is checked before anything else.
  auto allWrong = [](std::string code) {
    UnitInput u;
    u.code = std::move(code);
    u.property = "  ";
    u.landlord = "\t";
    u.rent = 0;
    u.service = -1;
    u.deposit = -1;
    u.commission = 101;
    return u;
  };
  // Repairs each field numbered below field (1 property, 2 landlord, 3 rent, 4 service, 5 deposit,
  // 6 commission) and leaves the rest wrong, then applies change. Example: from(3, same) has a
  // valid property and landlord, rent 0 and service -1, so it must get the rent message.
  auto from = [&](int field, auto&& change) {
    UnitInput u = allWrong("APT-B4");
    if (field > 1) u.property = "Jabali Court";
    if (field > 2) u.landlord = "Wanjiru";
    if (field > 3) u.rent = 1000;
    if (field > 4) u.service = 0;
    if (field > 5) u.deposit = 0;
    change(u);
    return u;
  };
  auto same = [](UnitInput&) {};
  // A code is refused if it is only one letter, one digit among separators, only symbols, or only
  // non-ASCII letters. A rent of 0.009 is also refused.
  const Case cases[] = {
      {"empty code", allWrong(""), kCode},
      {"one letter", allWrong("a"), kCode},
      {"one digit among separators", allWrong(" - 7 -"), kCode},
      {"symbols only", allWrong("#@!*"), kCode},
      {"non-ASCII letters only", allWrong("\xC3\xA9\xC3\xA8"), kCode},
      {"blank property", from(1, same), kProperty},
      {"blank landlord", from(2, same), kLandlord},
      {"rent 0", from(3, same), kRent},
      {"rent 0.009", from(3, [](UnitInput& u) { u.rent = 0.009; }), kRent},
      {"rent negative", from(3, [](UnitInput& u) { u.rent = -5000; }), kRent},
      {"rent NaN", from(3, [&](UnitInput& u) { u.rent = nan; }), kRent},
      {"rent infinite", from(3, [&](UnitInput& u) { u.rent = inf; }), kRent},
      {"service negative", from(4, same), kService},
      {"service -0.01", from(4, [](UnitInput& u) { u.service = -0.01; }), kService},
      {"service NaN", from(4, [&](UnitInput& u) { u.service = nan; }), kService},
      {"service infinite", from(4, [&](UnitInput& u) { u.service = inf; }), kService},
      {"deposit negative", from(5, same), kDeposit},
      {"deposit NaN", from(5, [&](UnitInput& u) { u.deposit = nan; }), kDeposit},
      {"deposit infinite", from(5, [&](UnitInput& u) { u.deposit = inf; }), kDeposit},
      {"commission 101", from(6, same), kCommission},
      {"commission 100.5", from(6, [](UnitInput& u) { u.commission = 100.5; }), kCommission},
      {"commission -0.01", from(6, [](UnitInput& u) { u.commission = -0.01; }), kCommission},
      {"commission NaN", from(6, [&](UnitInput& u) { u.commission = nan; }), kCommission},
  };
  // This unit has the default code APT-B4, which every from() case also uses, so a refused save
  // must leave it unedited.
  SaveOk(UnitInput{});  // an existing unit the refused edits must not touch
  const std::string before = AllUnits();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    int32_t id = -1;
    std::string message;
    EXPECT_FALSE(Save(c.in, id, message));
    EXPECT_EQ(message, c.want);
    // Each refusal sets id to 0, replacing the -1.
    EXPECT_EQ(id, 0);
    // After every case, all columns of every unit must be unchanged.
    EXPECT_EQ(AllUnits(), before);
  }
}

TEST_F(UnitRegisterTest, BoundaryValuesAreAccepted) {
  struct Case {
    std::string code;
    double rent, service, deposit, commission;
  };
  // Service, deposit and commission accept their bounds of 0, and commission also accepts 100.
  // 0.0091 is accepted and stored rounded.
  const Case cases[] = {
      {"B1", 0.01, 0, 0, 8},
      {"B2", 0.0091, 0, 0, 0},  // rounds up to one cent
      {"B3", 25000, 0, 0, 100},
      {"B4", 1e9, 1e6, 5e7, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    UnitInput u;
    u.code = c.code;
    u.rent = c.rent;
    u.service = c.service;
    u.deposit = c.deposit;
    u.commission = c.commission;
    int32_t id = SaveOk(u);
    EXPECT_GT(id, 0);
    // The stored rent must equal RoundKes of the input, e.g. one cent for 0.0091.
    EXPECT_DOUBLE_EQ(std::stod(Col(id, "monthly_rent_kes")), TRentalErpDB::RoundKes(c.rent));
    EXPECT_DOUBLE_EQ(std::stod(Col(id, "commission_pct")), c.commission);
  }
}

TEST_F(UnitRegisterTest, CodesThatDifferOnlyInSeparatorsNameTheSameUnit) {
  UnitInput u;
  u.code = "apt b4";
  int32_t id = SaveOk(u);
  ASSERT_GT(id, 0);
  // Each spelling differs from APT-B4 only in separators, spacing, case or a stray symbol. Every
  // one must edit the same unit rather than add a new one.
  const char* spellings[] = {"APT-B4", "APTB4", "aptb4", "apt-b-4", " Apt_B.4 ", "a/p/t/b/4", "APT--B4", "AP#T-B4"};
  for (const char* spelling : spellings) {
    SCOPED_TRACE(spelling);
    UnitInput edit;
    edit.code = spelling;
    edit.rent = 30000;
    EXPECT_EQ(SaveOk(edit), id);
  }
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS v FROM units;"), "1");
  // The stored code stays as first saved; only the rent, now 30000, has changed.
  EXPECT_EQ(Col(id, "unit_code"), "APT-B4");
  EXPECT_EQ(Col(id, "monthly_rent_kes"), "30000.0");
}

TEST_F(UnitRegisterTest, AnExactCodeWinsOverAHyphenFreeMatch) {
  // Two codes with the same hyphen-free form can arrive through a restore; the exact one is edited.
  {
    TRentalErpDB::Lock lock(Db());
    // These rows are inserted raw, outside SaveUnit, so two codes with the same hyphen-free form
    // can coexist. AB-1 gets the lower id.
    Db().Exec(
        "INSERT INTO units (unit_code, property_name, landlord_name, landlord_phone, tenant_name, tenant_phone, "
        "created_at) VALUES ('AB-1', 'P', 'L', '', '', '', 'x'), ('A-B1', 'P', 'L', '', '', '', 'x');");
  }
  UnitInput u;
  // This input normalises to A-B1, an exact match, so that row is edited even though AB-1 also
  // matches once hyphens are removed.
  u.code = "a b1";
  u.property = "Exact";
  int32_t exact = SaveOk(u);
  EXPECT_EQ(Col(exact, "unit_code"), "A-B1");
  EXPECT_EQ(Col(exact, "property_name"), "Exact");
  u.code = "ab1";  // no exact match: the first registered wins
  u.property = "Compact";
  int32_t first = SaveOk(u);
  EXPECT_EQ(Col(first, "unit_code"), "AB-1");
  EXPECT_EQ(Col(first, "property_name"), "Compact");
  // The earlier edit to A-B1 is left in place.
  EXPECT_EQ(Col(exact, "property_name"), "Exact");
}

TEST_F(UnitRegisterTest, DepositHeldOnlyGrowsThroughAnEdit) {
  struct Case {
    double saved;
    std::string want;
  };
  // The stored deposit becomes the larger of the amount held and the rounded input. After the
  // first case sets 20000, the inputs 15000, 0 and 19999.99 leave it unchanged. 25000 raises it,
  // and 25000.015 rounds to 25000.02 and raises it again.
  const Case cases[] = {
      {20000, "20000.0"},    {15000, "20000.0"}, {0, "20000.0"},
      {19999.99, "20000.0"}, {25000, "25000.0"}, {25000.005, "25000.0"},  // rounds to 25,000.00 (tie to even)
      {25000.015, "25000.02"},
  };
  // The unit starts with no deposit, so the first case sets it to 20000.
  UnitInput u;
  u.deposit = 0;
  int32_t id = SaveOk(u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.saved);
    u.deposit = c.saved;
    EXPECT_EQ(SaveOk(u), id);
    EXPECT_EQ(Col(id, "security_deposit_held_kes"), c.want);
  }
}

TEST_F(UnitRegisterTest, OccupancyFollowsTheTenantName) {
  UnitInput u;
  u.tenant = "";
  int32_t id = SaveOk(u);
  EXPECT_EQ(Col(id, "occupancy_status"), "VACANT");
  {
    TRentalErpDB::Lock lock(Db());
    // Arrears are set directly so the test can show that occupancy changes leave balances alone.
    Db().Exec("UPDATE units SET tenant_arrears_kes = 1234.5;");
  }
  u.tenant = "  Achieng  ";
  SaveOk(u);
  EXPECT_EQ(Col(id, "occupancy_status"), "OCCUPIED");
  EXPECT_EQ(Col(id, "tenant_name"), "Achieng");
  // A whitespace-only tenant is trimmed to empty, which marks the unit VACANT.
  u.tenant = " \t ";
  SaveOk(u);
  EXPECT_EQ(Col(id, "occupancy_status"), "VACANT");
  EXPECT_EQ(Col(id, "tenant_name"), "");
  EXPECT_EQ(Col(id, "tenant_arrears_kes"), "1234.5");
}

TEST_F(UnitRegisterTest, PhonesAreNormalised) {
  struct Case {
    std::string input;
    std::string want;
  };
  // A leading 0 is dropped and +254 added, nine bare digits get +254, and a leading 254 gets a +;
  // separators are stripped. A non-254 international number is only trimmed, and an empty phone
  // stays empty.
  const Case cases[] = {
      {" 0712 345 678 ", "+254712345678"},
      {"712345678", "+254712345678"},
      {"254712345678", "+254712345678"},
      {"+254 712-345-678", "+254712345678"},
      {"0202 345678", "+254202345678"},
      {"  +1 (555) 010  ", "+1 (555) 010"},
      {"", ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    UnitInput u;
    // A separate code for each case makes every save add a new unit.
    u.code = "PH-" + std::to_string(++n);
    u.tenantPhone = c.input;
    u.landlordPhone = c.input;
    int32_t id = SaveOk(u);
    EXPECT_EQ(Col(id, "tenant_phone"), c.want);
    EXPECT_EQ(Col(id, "landlord_phone"), c.want);
  }
}

TEST_F(UnitRegisterTest, EditingNeverTouchesBalancesCodeOrCreationTime) {
  UnitInput u;
  int32_t id = SaveOk(u);
  {
    TRentalErpDB::Lock lock(Db());
    // The balances are written directly because only the edit path of SaveUnit is under test.
    Db().Exec(
        "UPDATE units SET tenant_arrears_kes = -150.25, total_billed_kes = 51000, total_rent_paid_kes = 50849.75, "
        "total_commission_kes = 4067.98, total_landlord_repairs_kes = 3000, landlord_payable_kes = 43781.77, "
        "last_billed_month = '2026-10';");
  }
  const std::string balances =
      "tenant_arrears_kes || '|' || total_billed_kes || '|' || total_rent_paid_kes || '|' || total_commission_kes "
      "|| '|' || total_landlord_repairs_kes || '|' || landlord_payable_kes || '|' || last_billed_month";
  const std::string before = Col(id, balances);
  // The clock is moved forward to show that an edit does not rewrite created_at.
  clock_.Set("2027-01-02 08:00:00");
  u.code = "aptb4";
  u.property = "Renamed Court";
  u.landlord = "New Landlord";
  // Emptying the tenant makes the unit VACANT even though it carries a balance.
  u.tenant = "";
  u.rent = 27500;
  u.service = 750;
  u.commission = 10;
  EXPECT_EQ(SaveOk(u), id);
  // Every balance and the last billed month must read exactly as before the edit.
  EXPECT_EQ(Col(id, balances), before);
  EXPECT_EQ(Col(id, "unit_code"), "APT-B4");
  EXPECT_EQ(Col(id, "created_at"), "2026-11-05 14:03:09");
  EXPECT_EQ(Col(id, "property_name || '|' || landlord_name || '|' || monthly_rent_kes || '|' || "
                    "garbage_service_kes || '|' || commission_pct || '|' || occupancy_status"),
            "Renamed Court|New Landlord|27500.0|750.0|10.0|VACANT");
}

TEST_F(UnitRegisterTest, UnitLookupsUseTheirIndexes) {
  struct Case {
    std::string sql;
    std::string index;
  };
  // Each case names the index that EXPLAIN QUERY PLAN must report. The first is SQLite's automatic
  // index for a UNIQUE or PRIMARY KEY constraint on units. The second is an index on the REPLACE
  // expression, which SQLite uses only when the query repeats that same expression.
  const Case cases[] = {
      {"SELECT id, security_deposit_held_kes FROM units WHERE unit_code = 'A' LIMIT 1;", "sqlite_autoindex_units_1"},
      {"SELECT id, security_deposit_held_kes FROM units WHERE REPLACE(unit_code, '-', '') = 'A' ORDER BY id LIMIT 1;",
       "ix_units_compact_code"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    auto q = Db().OpenQuery("EXPLAIN QUERY PLAN " + c.sql);
    std::string plan;
    // Collects the detail text of each plan row, one per line.
    for (; !q->Eof(); q->Next()) plan += q->Text("detail") + "\n";
    // On failure, the whole plan is printed.
    EXPECT_NE(plan.find(c.index), std::string::npos) << plan;
  }
}

}  // namespace
}  // namespace rmd::test
