// Agency settings: seeding a new ledger, reopening, saving with its refusals, and the presets.
#include <cmath>
#include <limits>

#include "tests/support/test_support.h"

namespace rmd::test {
namespace {

// Fixture over a freshly opened ledger that already holds its seeded settings row.
class SettingsTest : public LedgerTest {
 protected:
  // The whole row as text, to prove a refusal changed nothing.
  std::string RowText() {
    // Joins every settings column with '|' into one text. A change to any column, such as the
    // tagline a refused save tries to write, changes this text.
    return Scalar(
        "SELECT agency_name || '|' || agency_preset || '|' || tagline || '|' || address_line || '|' || phone_email "
        "|| '|' || agency_reg_info || '|' || paybill_bank_info || '|' || property_label || '|' || unit_label || "
        "'|' || service_charge_label || '|' || default_commission_pct || '|' || default_garbage_kes || '|' || "
        "receipt_footer || '|' || logo_data_uri || '|' || brand_color || '|' || sign1_title || '|' || sign2_title "
        "|| '|' || sign3_title AS v FROM agency_settings;");
  }
};

TEST_F(SettingsTest, NewLedgerIsSeededWithTheAgencyDefaults) {
  // Opening a new ledger writes exactly one settings row.
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS v FROM agency_settings;"), "1");
  TRentalSettings s = Db().LoadSettings();
  // These seed values are the same as the property_agency entry of kPresetWants, which is also the
  // preset unknown keys fall back to.
  EXPECT_EQ(s.agency_name, "Our Property Management & Estates Agency");
  EXPECT_EQ(s.agency_preset, "property_agency");
  EXPECT_EQ(s.tagline, "Multi-Landlord Leases, Automated Rent Roll, Deposit Escrow & Remittances");
  EXPECT_EQ(s.address_line, "P.O. Box 100, Nairobi, Kenya");
  EXPECT_EQ(s.phone_email, "+254 700 000 000 | info@agency.example");
  EXPECT_EQ(s.agency_reg_info, "EARB Reg: EA/0000 | KRA PIN: P000000000A");
  EXPECT_EQ(s.paybill_bank_info, "Rent Paybill: Account = UnitCode (Rent) or UnitCode-DEP (Deposit Escrow)");
  EXPECT_EQ(s.property_label, "Property / Building Name");
  EXPECT_EQ(s.unit_label, "Unit / House Code");
  EXPECT_EQ(s.service_charge_label, "Garbage & Common Service Fee");
  EXPECT_EQ(s.default_commission_pct, 8.0);
  EXPECT_EQ(s.default_garbage_kes, 500.0);
  EXPECT_EQ(s.receipt_footer,
            "Official Property Office Receipt \xE2\x80\x94 Retain for Lease & Deposit Escrow Audit");
  // The seed has no logo.
  EXPECT_EQ(s.logo_data_uri, "");
  EXPECT_EQ(s.brand_color, "#0d9488");
  EXPECT_EQ(s.sign1_title, "Property Lettings Officer");
  EXPECT_EQ(s.sign2_title, "Senior Property Manager");
  EXPECT_EQ(s.sign3_title, "Principal Estate Agent");
}

TEST_F(SettingsTest, ReopeningKeepsWhatTheUserChanged) {
  TRentalSettings s = Db().LoadSettings();
  s.agency_name = "Jabali Estates";
  s.brand_color = "#112233";
  s.default_commission_pct = 9.5;
  std::string message;
  // If the save is refused, its reason comes back through message, which the assertion prints.
  ASSERT_TRUE(Db().SaveSettings(s, message)) << message;
  Reopen();
  // Reopening twice shows that opening again neither reseeds the row nor adds one, since the count
  // stays 1.
  Reopen();
  TRentalSettings again = Db().LoadSettings();
  EXPECT_EQ(again.agency_name, "Jabali Estates");
  EXPECT_EQ(again.brand_color, "#112233");
  EXPECT_EQ(again.default_commission_pct, 9.5);
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS v FROM agency_settings;"), "1");
}

TEST_F(SettingsTest, SavingTrimsEveryTextButTheLogo) {
  TRentalSettings s = Db().LoadSettings();
  // On save, leading and trailing spaces, tabs and newlines are trimmed from each text field shown
  // here.
  s.agency_name = "  Jabali Estates \t";
  s.agency_preset = "  anything_at_all ";
  s.tagline = " Tag ";
  s.phone_email = " 0700 | a@b.example ";
  s.receipt_footer = "\tThank you\n";
  s.brand_color = " red ";
  s.sign3_title = " Director ";
  // The logo is the one field stored untrimmed; its trailing spaces survive.
  s.logo_data_uri = "data:image/png;base64,AAAA  ";
  std::string message;
  ASSERT_TRUE(Db().SaveSettings(s, message)) << message;
  // A successful save leaves message empty.
  EXPECT_EQ(message, "");
  TRentalSettings t = Db().LoadSettings();
  EXPECT_EQ(t.agency_name, "Jabali Estates");
  EXPECT_EQ(t.agency_preset, "anything_at_all");  // stored as given, not checked against the presets
  EXPECT_EQ(t.tagline, "Tag");
  EXPECT_EQ(t.phone_email, "0700 | a@b.example");
  EXPECT_EQ(t.receipt_footer, "Thank you");
  EXPECT_EQ(t.brand_color, "red");
  EXPECT_EQ(t.sign3_title, "Director");
  EXPECT_EQ(t.logo_data_uri, "data:image/png;base64,AAAA  ");
}

TEST_F(SettingsTest, RefusalsComeInTheirOrderAndChangeNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::string kName = "Property Agency or Estate name cannot be empty.";
  const std::string kCommission = "Default management commission percentage must be between 0% and 100%.";
  const std::string kFee = "Default service/garbage fee cannot be negative.";
  struct Case {
    std::string name;
    double commission;
    double fee;
    std::string want;
  };
  // Each case breaks its own field and every field checked after it, so the message shows the
  // check order: name, then commission, then fee. The first case has all three wrong and still
  // gets the name message.
  const Case cases[] = {
      {.name = "", .commission = -1, .fee = -1, .want = kName},
      {.name = " \t ", .commission = 8, .fee = 500, .want = kName},
      {.name = "A", .commission = 100.01, .fee = -1, .want = kCommission},
      {.name = "A", .commission = -0.01, .fee = 500, .want = kCommission},
      {.name = "A", .commission = nan, .fee = 500, .want = kCommission},
      {.name = "A", .commission = inf, .fee = 500, .want = kCommission},
      {.name = "A", .commission = 8, .fee = -0.01, .want = kFee},
      {.name = "A", .commission = 8, .fee = nan, .want = kFee},
      {.name = "A", .commission = 8, .fee = inf, .want = kFee},
  };
  const std::string before = RowText();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + std::to_string(c.commission) + " " + std::to_string(c.fee));
    TRentalSettings s = Db().LoadSettings();
    s.agency_name = c.name;
    s.default_commission_pct = c.commission;
    s.default_garbage_kes = c.fee;
    // If a refused save wrote anything, this changed tagline would show up in RowText.
    s.tagline = "changed";
    // Starts as "stale" so the test sees the message overwritten with the refusal text.
    std::string message = "stale";
    EXPECT_FALSE(Db().SaveSettings(s, message));
    EXPECT_EQ(message, c.want);
    // The row must read exactly as it did before the loop.
    EXPECT_EQ(RowText(), before);
  }
}

TEST_F(SettingsTest, BoundaryValuesAreSavedAndRoundedToCents) {
  struct Case {
    double commission;
    double fee;
    double wantCommission;
    double wantFee;
  };
  // 0 and 100 are accepted, so both bounds are inclusive. 8.125 and 0.125 are exact halves and go
  // to the even cent, 8.12 and 0.12. 7.135 is stored as 7.14 and 1234.565 as 1234.56.
  const Case cases[] = {
      {.commission = 0, .fee = 0, .wantCommission = 0, .wantFee = 0},
      {.commission = 100, .fee = 500, .wantCommission = 100, .wantFee = 500},
      {.commission = 8.125, .fee = 0.125, .wantCommission = 8.12, .wantFee = 0.12},
      {.commission = 7.135, .fee = 1234.565, .wantCommission = 7.14, .wantFee = 1234.56},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.commission));
    TRentalSettings s = Db().LoadSettings();
    s.default_commission_pct = c.commission;
    s.default_garbage_kes = c.fee;
    std::string message;
    ASSERT_TRUE(Db().SaveSettings(s, message)) << message;
    TRentalSettings t = Db().LoadSettings();
    EXPECT_DOUBLE_EQ(t.default_commission_pct, c.wantCommission);
    EXPECT_DOUBLE_EQ(t.default_garbage_kes, c.wantFee);
  }
}

// Expected values for one preset, covering only the fields a preset sets.
struct PresetWant {
  const char* key;
  const char* tagline;
  const char* property;
  const char* unit;
  const char* service;
  double commission;
  double fee;
  const char* color;
  const char* s1;
  const char* s2;
  const char* s3;
};

// The tests index this array: 0 is residential_apartments and 4 is property_agency, the fallback.
const PresetWant kPresetWants[] = {
    {"residential_apartments", "Residential Apartments, Courts, Garbage/Water Service & Arrears Control",
     "Apartment Court / Block", "Apartment / House Code", "Garbage, Borehole & Security Fee", 7.5, 600.0, "#0d9488",
     "Caretaker / Rent Desk", "Court Property Manager", "Managing Landlord / Director"},
    {"commercial_mall", "Commercial Plazas, Offices, Retail Shops, Godowns & CAM Service Billing",
     "Commercial Plaza / Industrial Park", "Shop / Office / Godown Code", "Common Area Maintenance (CAM)", 10.0, 3500.0,
     "#0f766e", "Commercial Leasing Officer", "Centre Operations Manager", "Commercial Asset Director"},
    {"gated_villas", "Gated Estate Maisonettes, Villas, Deposit Escrow & Estate Service Charge",
     "Gated Estate / Court Phase", "Villa / Maisonette Code", "Estate Security, Landscaping & Lighting", 6.0, 4500.0,
     "#047857", "Estate Administrator", "Facilities & Service Manager", "Estate Board Signatory"},
    {"hostel_serviced", "Student Hostels, Furnished Studios, Caution Deposits & Utility Billing",
     "Hostel Residence / Wing", "Room / Studio Code", "Wi-Fi, Power & Housekeeping Fee", 10.0, 1500.0, "#0e7490",
     "Residence Warden / Desk", "Hostel Operations Manager", "Proprietor / Director"},
    {"property_agency", "Multi-Landlord Leases, Automated Rent Roll, Deposit Escrow & Remittances",
     "Property / Building Name", "Unit / House Code", "Garbage & Common Service Fee", 8.0, 500.0, "#0d9488",
     "Property Lettings Officer", "Senior Property Manager", "Principal Estate Agent"},
};

// Compares only the fields a preset owns; the agency's own fields are checked in
// LeavesTheAgencysOwnFieldsAlone.
void ExpectPreset(const TRentalSettings& s, const PresetWant& w) {
  EXPECT_EQ(s.agency_preset, w.key);
  EXPECT_EQ(s.tagline, w.tagline);
  EXPECT_EQ(s.property_label, w.property);
  EXPECT_EQ(s.unit_label, w.unit);
  EXPECT_EQ(s.service_charge_label, w.service);
  EXPECT_EQ(s.default_commission_pct, w.commission);
  EXPECT_EQ(s.default_garbage_kes, w.fee);
  EXPECT_EQ(s.brand_color, w.color);
  EXPECT_EQ(s.sign1_title, w.s1);
  EXPECT_EQ(s.sign2_title, w.s2);
  EXPECT_EQ(s.sign3_title, w.s3);
}

// ApplyPreset is static and fills a default TRentalSettings, so this test needs no ledger.
TEST(ApplyPreset, EachKeySelectsItsPresetWordForWord) {
  struct Case {
    std::string key;
    size_t want;
  };
  // Keys are trimmed and compared without regard to case. An empty or blank key, a space in place
  // of the underscore, an unknown word, or a key with non-ASCII bytes all fall back to index 4.
  const Case cases[] = {
      {.key = "residential_apartments", .want = 0},
      {.key = "commercial_mall", .want = 1},
      {.key = "  CoMmErCiAl_MaLl \t", .want = 1},
      {.key = "gated_villas", .want = 2},
      {.key = "HOSTEL_SERVICED", .want = 3},
      {.key = "property_agency", .want = 4},
      {.key = "", .want = 4},
      {.key = "   ", .want = 4},
      {.key = "commercial mall", .want = 4},
      {.key = "warehouse", .want = 4},
      {.key = "r\xC3\xA9sidential", .want = 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("key '" + c.key + "'");
    TRentalSettings s;
    TRentalErpDB::ApplyPreset(c.key, s);
    ExpectPreset(s, kPresetWants[c.want]);
  }
}

// Every preset must leave the seven agency identity fields exactly as they were set.
TEST(ApplyPreset, LeavesTheAgencysOwnFieldsAlone) {
  for (const auto& w : kPresetWants) {
    SCOPED_TRACE(w.key);
    TRentalSettings s;
    s.agency_name = "N";
    s.address_line = "A";
    s.phone_email = "P";
    s.agency_reg_info = "R";
    s.paybill_bank_info = "B";
    s.receipt_footer = "F";
    s.logo_data_uri = "L";
    TRentalErpDB::ApplyPreset(w.key, s);
    EXPECT_EQ(s.agency_name, "N");
    EXPECT_EQ(s.address_line, "A");
    EXPECT_EQ(s.phone_email, "P");
    EXPECT_EQ(s.agency_reg_info, "R");
    EXPECT_EQ(s.paybill_bank_info, "B");
    EXPECT_EQ(s.receipt_footer, "F");
    EXPECT_EQ(s.logo_data_uri, "L");
  }
}

TEST_F(SettingsTest, LoadApplySaveStoresThePreset) {
  TRentalSettings s = Db().LoadSettings();
  // A padded, mixed-case key still selects gated_villas, index 2, and the save then stores it.
  TRentalErpDB::ApplyPreset(" Gated_Villas ", s);
  std::string message;
  ASSERT_TRUE(Db().SaveSettings(s, message)) << message;
  ExpectPreset(Db().LoadSettings(), kPresetWants[2]);
  // The agency name keeps its seed value because ApplyPreset does not touch it.
  EXPECT_EQ(Db().LoadSettings().agency_name, "Our Property Management & Estates Agency");
}

TEST_F(SettingsTest, SeedingIsNotRepeatedOnAnExistingRow) {
  // A row written by someone else (a restore, say) is never overwritten when the ledger opens.
  db_.reset();
  {
    // A second handle on the same file, using the fixture's clock, writes the row directly under
    // its own lock. The block closes this handle before Reopen opens the file again.
    TRentalErpDB db(dbPath_);
    db.SetClock(&clock_);
    TRentalErpDB::Lock lock(db);
    // When this handle opened, the row already existed, so this update is the only change to it.
    db.Exec("UPDATE agency_settings SET agency_name = 'Restored', sign1_title = 'Clerk' WHERE id = 1;");
  }
  // Reopening must load the updated values, not bring back the seed values.
  Reopen();
  TRentalSettings s = Db().LoadSettings();
  EXPECT_EQ(s.agency_name, "Restored");
  EXPECT_EQ(s.sign1_title, "Clerk");
}

}  // namespace
}  // namespace rmd::test
