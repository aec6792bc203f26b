// Settings, preset and unit endpoints through real HTTP on loopback.
#include <csignal>
#include <cstdio>

#include "tests/support/test_support.h"

namespace rmd::test {
namespace {

// Exercises /api/settings, /api/preset and /api/unit over loopback and reads the resulting rows
// straight from SQLite. The fixture flattens the settings row and the unit table into single
// strings, so each test can compare the whole stored state with one equality before and after a
// request. Tests cover bodies that are not objects, wrong-typed keys treated as absent, validation
// messages and the order they are checked in, preset lookup, and how unit codes collapse onto one
// unit. The last test repeats the main flows against a separately started program, then reopens
// its database after a SIGTERM shutdown.
class SettingsRoutesTest : public ServerTest {
 protected:
  // All eighteen settings columns are joined with '|' in a fixed order. In SQLite a NULL in any
  // column makes the whole concatenation NULL. Values may themselves contain '|', so tests compare
  // the whole string rather than split it.
  std::string SettingsRow() {
    return Scalar(
        "SELECT agency_name || '|' || agency_preset || '|' || tagline || '|' || address_line || '|' || phone_email "
        "|| '|' || agency_reg_info || '|' || paybill_bank_info || '|' || property_label || '|' || unit_label || "
        "'|' || service_charge_label || '|' || default_commission_pct || '|' || default_garbage_kes || '|' || "
        "receipt_footer || '|' || logo_data_uri || '|' || brand_color || '|' || sign1_title || '|' || sign2_title "
        "|| '|' || sign3_title AS v FROM agency_settings;");
  }
  // Fields are joined with ':' and rows with '/'. group_concat over no rows gives NULL, which
  // COALESCE turns into "", so an empty table reads as an empty string.
  std::string Units() {
    return Scalar(
        "SELECT COALESCE(group_concat(id || ':' || unit_code || ':' || property_name || ':' || landlord_name || ':' "
        "|| landlord_phone || ':' || tenant_name || ':' || tenant_phone || ':' || occupancy_status || ':' || "
        "monthly_rent_kes || ':' || garbage_service_kes || ':' || security_deposit_held_kes || ':' || "
        "commission_pct, '/'), '') AS v FROM units;");
  }
  // The exact body text is compared, so member order and number formatting are part of every
  // check.
  static void ExpectJsonReply(const HttpResult& r, int status, const std::string& body) {
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.body, body);
    EXPECT_EQ(r.contentType, "application/json; charset=utf-8");
    EXPECT_EQ(r.Header("Connection"), "close");
  }
};

// The generic refusal every route gives a body that is JSON but not an object.
constexpr const char* kBadBody = R"({"ok":false,"error":"Please check the entered details and try again."})";

TEST_F(SettingsRoutesTest, BodiesThatAreNotAnObjectAreRefused) {
  // The parser's own wording for a lone brace, whatever the library says.
  std::string parserMessage;
  // The expected text for a lone brace comes from the same Json parser at run time, so the test
  // does not hard-code wording that depends on the library.
  try {
    Json ignored = Json::parse("{");
    // Reached only if "{" unexpectedly parses.
    ADD_FAILURE() << ignored.dump();
  } catch (const std::exception& e) {
    parserMessage = e.what();
  }
  ASSERT_FALSE(parserMessage.empty());
  struct Case {
    std::string body;
    int status;
  };
  // Empty, blank and non-object JSON get 400 with the generic message; text that is not valid JSON
  // at all gets 500.
  const Case cases[] = {
      {"", 400}, {"   \r\n\t", 400}, {"[]", 400}, {R"([{"unitCode":"A1"}])", 400},
      {"null", 400}, {"42", 400}, {R"("text")", 400}, {"{", 500}, {R"({"unitCode":)", 500},
  };
  const std::string settingsBefore = SettingsRow();
  for (const char* path : {"/api/settings", "/api/preset", "/api/unit"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(path) + " body '" + c.body + "'");
      HttpResult r = Post(path, c.body);
      EXPECT_EQ(r.status, c.status);
      if (c.status == 400) {
        ExpectJsonReply(r, 400, kBadBody);
      } else {
        Json j = r.json();
        // The first member must be ok, so the envelope's member order is checked along with its
        // values.
        EXPECT_EQ(j.begin().key(), "ok");
        EXPECT_EQ(j["ok"], false);
        if (c.body == "{") {
          EXPECT_EQ(j["error"], parserMessage);
        }
        EXPECT_FALSE(j["error"].get<std::string>().empty());
      }
    }
  }
  // None of the 3 × 9 = 27 requests may change the settings or create a unit.
  EXPECT_EQ(SettingsRow(), settingsBefore);
  EXPECT_EQ(Units(), "");
}

TEST_F(SettingsRoutesTest, OnlyPostIsRouted) {
  for (const char* path : {"/api/settings", "/api/preset", "/api/unit"}) {
    SCOPED_TRACE(path);
    // A GET on these POST-only paths gets the same 404 envelope as an unknown route.
    ExpectJsonReply(Get(path), 404, R"({"ok":false,"error":"Requested action is not available."})");
  }
}

TEST_F(SettingsRoutesTest, EmptyObjectSavesTheSettingsUnchanged) {
  const std::string before = SettingsRow();
  // An empty object is a valid save: every key is absent, so each setting keeps its value and the
  // reply is still ok.
  ExpectJsonReply(Post("/api/settings", "{}"), 200, R"({"ok":true})");
  EXPECT_EQ(SettingsRow(), before);
}

TEST_F(SettingsRoutesTest, OneKeyChangesOneSetting) {
  std::string want = SettingsRow();
  // The seeded colour is found together with the '|' on each side. The 9 replaced characters are
  // exactly that span, so only the colour field changes.
  const size_t at = want.find("|#0d9488|");
  ASSERT_NE(at, std::string::npos);
  want.replace(at, 9, "|#123456|");
  // The spaces around the colour are trimmed before it is stored.
  ExpectJsonReply(Post("/api/settings", R"({"brandColor":" #123456 "})"), 200, R"({"ok":true})");
  EXPECT_EQ(SettingsRow(), want);
}

TEST_F(SettingsRoutesTest, EveryKeyReachesItsSetting) {
  const char* body = R"({
    "agencyName": "  Jabali Estates Ltd ",
    "agencyPreset": "commercial_mall",
    "tagline": "Homes that work",
    "addressLine": "P.O. Box 42, Nakuru",
    "phoneEmail": "+254 711 222 333 | office@jabali.example",
    "agencyRegInfo": "EARB Reg: EA/1234",
    "paybillBankInfo": "Paybill 400200",
    "propertyLabel": "Estate",
    "unitLabel": "House",
    "serviceChargeLabel": "Service Fee",
    "defaultCommissionPct": 8.125,
    "defaultGarbageServiceKES": 750.5,
    "receiptFooter": "Asante",
    "logoDataURI": "data:image/png;base64,AAAA ",
    "brandColor": "#0f766e",
    "sign1Title": "Clerk",
    "sign2Title": "Manager",
    "sign3Title": "Director"
  })";
  // The name loses its outer spaces, and agencyPreset stays property_agency because this route
  // does not set it. 8.125 comes back as 8.12, and the logo keeps its trailing space, so only some
  // fields are trimmed.
  ExpectJsonReply(Post("/api/settings", body), 200, R"({"ok":true})");
  EXPECT_EQ(SettingsRow(),
            "Jabali Estates Ltd|property_agency|Homes that work|P.O. Box 42, Nakuru|+254 711 222 333 | "
            "office@jabali.example|EARB Reg: EA/1234|Paybill 400200|Estate|House|Service Fee|8.12|750.5|Asante|"
            "data:image/png;base64,AAAA |#0f766e|Clerk|Manager|Director");
}

TEST_F(SettingsRoutesTest, KeysOfAnotherTypeCountAsAbsent) {
  const std::string before = SettingsRow();
  // A number, string, null, array, object or boolean where another type is due is ignored. This
  // includes "200", which as a number would fail the 0–100 check.
  ExpectJsonReply(Post("/api/settings", R"({"agencyName": 5, "defaultCommissionPct": "200",
                                          "defaultGarbageServiceKES": null, "brandColor": ["red"],
                                          "tagline": {"x": 1}, "sign1Title": true})"),
                  200, R"({"ok":true})");
  EXPECT_EQ(SettingsRow(), before);
}

TEST_F(SettingsRoutesTest, RefusalsGive400WithTheMessageAndChangeNothing) {
  struct Case {
    std::string body;
    std::string error;
  };
  // The checks run name, then commission, then fee. The first case breaks all three and also gives
  // a short colour, yet only the name message comes back.
  const Case cases[] = {
      {R"({"agencyName":"   ","defaultCommissionPct":101,"defaultGarbageServiceKES":-1,"brandColor":"#000"})",
       "Property Agency or Estate name cannot be empty."},
      {R"({"agencyName":""})", "Property Agency or Estate name cannot be empty."},
      {R"({"defaultCommissionPct":100.01,"defaultGarbageServiceKES":-1})",
       "Default management commission percentage must be between 0% and 100%."},
      {R"({"defaultCommissionPct":-0.01})", "Default management commission percentage must be between 0% and 100%."},
      {R"({"defaultGarbageServiceKES":-0.01,"tagline":"x"})", "Default service/garbage fee cannot be negative."},
  };
  const std::string before = SettingsRow();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    ExpectJsonReply(Post("/api/settings", c.body), 400, R"({"ok":false,"error":")" + c.error + R"("})");
    EXPECT_EQ(SettingsRow(), before);
  }
  // Both bounds are inclusive: 0 and 100 pass, while -0.01 and 100.01 above were refused.
  ExpectJsonReply(Post("/api/settings", R"({"defaultCommissionPct":0,"defaultGarbageServiceKES":0})"), 200,
                  R"({"ok":true})");
  // The fee is absent here, so it keeps the 0 from the previous save.
  ExpectJsonReply(Post("/api/settings", R"({"defaultCommissionPct":100})"), 200, R"({"ok":true})");
  // SQLite prints REAL values with a decimal point, hence 100.0 and 0.0.
  EXPECT_EQ(Scalar("SELECT default_commission_pct || '/' || default_garbage_kes AS v FROM agency_settings;"),
            "100.0/0.0");
}

TEST_F(SettingsRoutesTest, PresetKeysChooseTheirPreset) {
  struct Case {
    std::string body;
    std::string want;  // preset, tagline, labels, commission, fee, colour, titles
  };
  // The default preset's outcome; the unknown, empty and non-string presets below fall back to it.
  const std::string agency =
      "property_agency|Multi-Landlord Leases, Automated Rent Roll, Deposit Escrow & Remittances|Property / Building "
      "Name|Unit / House Code|Garbage & Common Service Fee|8.0|500.0|#0d9488|Property Lettings Officer|Senior "
      "Property Manager|Principal Estate Agent";
  const std::string mall =
      "commercial_mall|Commercial Plazas, Offices, Retail Shops, Godowns & CAM Service Billing|Commercial Plaza / "
      "Industrial Park|Shop / Office / Godown Code|Common Area Maintenance (CAM)|10.0|3500.0|#0f766e|Commercial "
      "Leasing Officer|Centre Operations Manager|Commercial Asset Director";
  // The cases alternate presets, so each save must change the row from the case before and a save
  // that did nothing would fail. The first case shows the match ignores case and outer spaces.
  const Case cases[] = {
      {R"({"agencyPreset":"  CoMmErCiAl_MaLl  "})", mall},
      {R"({})", agency},
      {R"({"agencyPreset":"commercial_mall"})", mall},
      {R"({"agencyPreset":"warehouses"})", agency},
      {R"({"agencyPreset":"gated_villas"})",
       "gated_villas|Gated Estate Maisonettes, Villas, Deposit Escrow & Estate Service Charge|Gated Estate / Court "
       "Phase|Villa / Maisonette Code|Estate Security, Landscaping & Lighting|6.0|4500.0|#047857|Estate "
       "Administrator|Facilities & Service Manager|Estate Board Signatory"},
      {R"({"agencyPreset":""})", agency},
      {R"({"agencyPreset":"hostel_serviced"})",
       "hostel_serviced|Student Hostels, Furnished Studios, Caution Deposits & Utility Billing|Hostel Residence / "
       "Wing|Room / Studio Code|Wi-Fi, Power & Housekeeping Fee|10.0|1500.0|#0e7490|Residence Warden / Desk|Hostel "
       "Operations Manager|Proprietor / Director"},
      {R"({"agencyPreset":7})", agency},
      {R"({"agencyPreset":"RESIDENTIAL_APARTMENTS"})",
       "residential_apartments|Residential Apartments, Courts, Garbage/Water Service & Arrears Control|Apartment "
       "Court / Block|Apartment / House Code|Garbage, Borehole & Security Fee|7.5|600.0|#0d9488|Caretaker / Rent "
       "Desk|Court Property Manager|Managing Landlord / Director"},
  };
  // The identity fields are set once and must survive every preset switch unchanged.
  ExpectJsonReply(Post("/api/settings", R"({"agencyName":"Jabali","addressLine":"Nakuru","phoneEmail":"P",
                                          "agencyRegInfo":"R","paybillBankInfo":"B","receiptFooter":"F",
                                          "logoDataURI":"L"})"),
                  200, R"({"ok":true})");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    ExpectJsonReply(Post("/api/preset", c.body), 200, R"({"ok":true})");
    EXPECT_EQ(Scalar("SELECT agency_preset || '|' || tagline || '|' || property_label || '|' || unit_label || '|' "
                     "|| service_charge_label || '|' || default_commission_pct || '|' || default_garbage_kes || '|' "
                     "|| brand_color || '|' || sign1_title || '|' || sign2_title || '|' || sign3_title AS v FROM "
                     "agency_settings;"),
              c.want);
    // The seven values are joined without separators, so one short string checks them all.
    EXPECT_EQ(Scalar("SELECT agency_name || address_line || phone_email || agency_reg_info || paybill_bank_info || "
                     "receipt_footer || logo_data_uri AS v FROM agency_settings;"),
              "JabaliNakuruPRBFL");
  }
}

TEST_F(SettingsRoutesTest, PresetCannotSaveOverAnInvalidAgencyName) {
  // A name emptied behind the API's back is still refused when a preset is saved over it.
  {
    // The lock is released at the closing brace, before the HTTP request below is sent.
    TRentalErpDB::Lock lock(Db());
    Db().Exec("UPDATE agency_settings SET agency_name = ' ';");
  }
  const std::string before = SettingsRow();
  // The stored blank name makes the preset save fail with the name message, so a preset save is
  // checked against the existing name too.
  ExpectJsonReply(Post("/api/preset", R"({"agencyPreset":"gated_villas"})"), 400,
                  R"({"ok":false,"error":"Property Agency or Estate name cannot be empty."})");
  EXPECT_EQ(SettingsRow(), before);
}

TEST_F(SettingsRoutesTest, UnitIsAddedThenEditedByItsCode) {
  // "apt b4" is stored as APT-B4, and both local-form phones are stored in +254 form. A named
  // tenant makes the unit OCCUPIED, and the commission defaults to 8.0.
  ExpectJsonReply(Post("/api/unit", R"({"unitCode":"apt b4","propertyName":"Jabali Court",
                                      "landlordName":"Wanjiru Kamau","landlordPhone":"0722 000 111",
                                      "tenantName":"Otieno","tenantPhone":"712345678","monthlyRentKES":25000,
                                      "garbageServiceKES":500,"securityDepositHeldKES":25000})"),
                  200, R"({"ok":true,"unitId":1})");
  EXPECT_EQ(Units(), "1:APT-B4:Jabali Court:Wanjiru Kamau:+254722000111:Otieno:+254712345678:OCCUPIED:25000.0:"
                     "500.0:25000.0:8.0");
  struct Case {
    std::string code;
    double deposit;
  };
  // The three spellings differ only in case, spaces or hyphens, and each must reach unit 1.
  const Case cases[] = {{"APT-B4", 20000}, {"aptb4", 30000}, {" Apt-B-4 ", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    Json body = {{"unitCode", c.code},        {"propertyName", "Jabali Court"}, {"landlordName", "Wanjiru Kamau"},
                 {"monthlyRentKES", 27500.5}, {"securityDepositHeldKES", c.deposit}, {"commissionPct", 10}};
    ExpectJsonReply(PostJson("/api/unit", body), 200, R"({"ok":true,"unitId":1})");
  }
  // The edits send no tenant, phones or garbage fee, so those become empty or 0.0 and the unit
  // VACANT. The deposit stays 30000 from the second edit even though the third sends 0.
  EXPECT_EQ(Units(), "1:APT-B4:Jabali Court:Wanjiru Kamau::::VACANT:27500.5:0.0:30000.0:10.0");
  // A different code creates a second unit.
  ExpectJsonReply(Post("/api/unit", R"({"unitCode":"SHOP-02","propertyName":"Mall","landlordName":"L",
                                      "monthlyRentKES":1})"),
                  200, R"({"ok":true,"unitId":2})");
}

TEST_F(SettingsRoutesTest, UnitRefusalsGive400WithTheLedgerMessage) {
  struct Case {
    std::string body;
    std::string error;
  };
  // Each case adds the field the one before lacked, walking the checks in order: code, property,
  // landlord, rent, garbage fee, deposit, commission. A string rent counts as absent, and 0.009
  // still counts as not above KES 0.00.
  const Case cases[] = {
      {R"({})", "Please enter a valid Unit Code (e.g. APT-B4 or SHOP-02)."},
      {R"({"unitCode":"A","propertyName":"","monthlyRentKES":0})",
       "Please enter a valid Unit Code (e.g. APT-B4 or SHOP-02)."},
      {R"({"unitCode":"A1"})", "Property or Building name is required."},
      {R"({"unitCode":"A1","propertyName":"P"})", "Landlord full name is required."},
      {R"({"unitCode":"A1","propertyName":"P","landlordName":"L"})",
       "Monthly rent amount must be greater than KES 0.00."},
      {R"({"unitCode":"A1","propertyName":"P","landlordName":"L","monthlyRentKES":"25000"})",
       "Monthly rent amount must be greater than KES 0.00."},
      {R"({"unitCode":"A1","propertyName":"P","landlordName":"L","monthlyRentKES":0.009})",
       "Monthly rent amount must be greater than KES 0.00."},
      {R"({"unitCode":"A1","propertyName":"P","landlordName":"L","monthlyRentKES":1,"garbageServiceKES":-1})",
       "Garbage / Service charge cannot be negative."},
      {R"({"unitCode":"A1","propertyName":"P","landlordName":"L","monthlyRentKES":1,"securityDepositHeldKES":-5})",
       "Security deposit held cannot be negative."},
      {R"({"unitCode":"A1","propertyName":"P","landlordName":"L","monthlyRentKES":1,"commissionPct":100.5})",
       "Management commission percentage must be between 0% and 100%."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    ExpectJsonReply(Post("/api/unit", c.body), 400, R"({"ok":false,"error":")" + c.error + R"("})");
    // No refusal may leave a partial unit row behind.
    EXPECT_EQ(Units(), "");
  }
}

TEST_F(SettingsRoutesTest, UnitCommissionDefaultsToEightNotTheAgencyDefault) {
  // The agency default is raised to 12.5 first, to show that a new unit does not inherit it.
  ExpectJsonReply(Post("/api/settings", R"({"defaultCommissionPct":12.5})"), 200, R"({"ok":true})");
  ExpectJsonReply(Post("/api/unit", R"({"unitCode":"A1","propertyName":"P","landlordName":"L",
                                      "monthlyRentKES":1000,"commissionPct":"12"})"),
                  200, R"({"ok":true,"unitId":1})");
  // The string "12" is ignored, so the unit gets 8.0, not 12 or 12.5.
  EXPECT_EQ(Scalar("SELECT commission_pct AS v FROM units;"), "8.0");
  ExpectJsonReply(Post("/api/unit", R"({"unitCode":"A1","propertyName":"P","landlordName":"L",
                                      "monthlyRentKES":1000,"commissionPct":0})"),
                  200, R"({"ok":true,"unitId":1})");
  // An explicit 0 is a value, not an absence, and is stored as given.
  EXPECT_EQ(Scalar("SELECT commission_pct AS v FROM units;"), "0.0");
}

TEST(SettingsRoutesProgram, TheRunningProgramSavesSettingsPresetsAndUnits) {
  TempDir dir;
  ProgramProcess program(dir.Path() / "app");
  // An empty result fails the test and prints the program's output.
  ASSERT_NE(program.Start({"--headless", "--port=" + std::to_string(FreePort())}), "") << program.Output();
  const int port = program.Port();
  EXPECT_EQ(HttpPost(port, "/api/settings", R"({"agencyName":" Jabali Estates "})").body, R"({"ok":true})");
  // " Hostel_Serviced " must be trimmed and lower-cased, and choosing it also sets the default fee
  // to 1500.
  EXPECT_EQ(HttpPost(port, "/api/preset", R"({"agencyPreset":" Hostel_Serviced "})").body, R"({"ok":true})");
  // The refused fee must leave that 1500 in place.
  HttpResult refused = HttpPost(port, "/api/settings", R"({"defaultGarbageServiceKES":-1})");
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.body, R"({"ok":false,"error":"Default service/garbage fee cannot be negative."})");
  const char* unit = R"({"unitCode":"%s","propertyName":"Court","landlordName":"L","monthlyRentKES":%d})";
  char body[256];
  int n = 0;
  for (const char* code : {"apt b4", "APT-B4", "aptb4"}) {
    // n runs 1, 2, 3, so the rents are 1000, 2000 and 3000, and all three codes must update the
    // same unit.
    std::snprintf(body, sizeof body, unit, code, 1000 * ++n);
    EXPECT_EQ(HttpPost(port, "/api/unit", body).body, R"({"ok":true,"unitId":1})") << code;
  }
  // The program must exit 0 on SIGTERM before its database file is reopened below.
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 0) << program.Output();

  TRentalErpDB db(dir.Path() / "app" / "data" / "rental_erp.sqlite3");
  TRentalSettings s = db.LoadSettings();
  EXPECT_EQ(s.agency_name, "Jabali Estates");
  EXPECT_EQ(s.agency_preset, "hostel_serviced");
  EXPECT_EQ(s.default_garbage_kes, 1500.0);
  auto q = db.OpenQuery("SELECT COUNT(*) AS n, MAX(unit_code) AS code, MAX(monthly_rent_kes) AS rent FROM units;");
  EXPECT_EQ(q->Int("n"), 1);
  EXPECT_EQ(q->Text("code"), "APT-B4");
  // One unit holding the last rent, 3000, shows that the three posts merged onto one row and the
  // final write was kept.
  EXPECT_EQ(q->Double("rent"), 3000.0);
}

}  // namespace
}  // namespace rmd::test
