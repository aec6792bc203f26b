// Agency settings: seeding, loading, saving and the five presets.
#include <cmath>

#include "ledger/udb.h"

namespace {

// Blanks and control characters around a text never belong to a setting.
std::string Trim(std::string_view s) {
  // Returns a copy, unlike the view-returning trimmer used for payments, because the result is
  // bound or compared after the source may be gone.
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

// Lets preset keys match whatever the case, so " Commercial_Mall " picks the commercial preset
// once trimmed and lowered.
std::string LowerAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// All texts are views into string literals, so the table lives for the whole program and copying a
// field into settings is always valid.
struct Preset {
  std::string_view key;
  std::string_view tagline;
  std::string_view propertyLabel;
  std::string_view unitLabel;
  std::string_view serviceChargeLabel;
  double commissionPct;
  double garbageKes;
  std::string_view brandColor;
  std::string_view sign1;
  std::string_view sign2;
  std::string_view sign3;
};

// The last row is the general agency preset, also taken for any key that names none of the others.
constexpr Preset kPresets[] = {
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

}  // namespace

// Overwrites eleven fields (preset key, tagline, the three labels, default commission, default
// fee, brand colour and the three signature titles) and leaves the rest, such as agency name,
// address, footer and logo, untouched. The stored key is the chosen preset's own, so an unknown or
// empty key is saved as "property_agency".
void TRentalErpDB::ApplyPreset(std::string_view presetKey, TRentalSettings& settings) {
  const std::string key = LowerAscii(Trim(presetKey));
  // The fallback is chosen before the search, so a key that matches no row keeps the last one.
  const Preset* chosen = &kPresets[std::size(kPresets) - 1];
  for (const auto& preset : kPresets) {
    if (preset.key == key) {
      chosen = &preset;
      break;
    }
  }
  settings.agency_preset = chosen->key;
  settings.tagline = chosen->tagline;
  settings.property_label = chosen->propertyLabel;
  settings.unit_label = chosen->unitLabel;
  settings.service_charge_label = chosen->serviceChargeLabel;
  settings.default_commission_pct = chosen->commissionPct;
  settings.default_garbage_kes = chosen->garbageKes;
  settings.brand_color = chosen->brandColor;
  settings.sign1_title = chosen->sign1;
  settings.sign2_title = chosen->sign2;
  settings.sign3_title = chosen->sign3;
}

// Seeds the single settings row only when the table is empty, by inserting a placeholder row and
// then saving the full defaults over it.
void TRentalErpDB::EnsureDefaultSettings() {
  Lock lock(*this);
  // Counted inside the write transaction, so two programs opening a new file at once seed it once.
  Transaction tx(*this);
  {
    auto count = Sql("SELECT COUNT(*) AS cnt FROM agency_settings;");
    count->Step();
    // Returning here leaves the transaction uncommitted, and an existing row is read, never
    // rewritten.
    if (count->Int64("cnt") > 0) return;  // an existing row is never touched
  }

  TRentalSettings defaults;
  defaults.agency_name = "Our Property Management & Estates Agency";
  defaults.address_line = "P.O. Box 100, Nairobi, Kenya";
  defaults.phone_email = "+254 700 000 000 | info@agency.example";
  defaults.agency_reg_info = "EARB Reg: EA/0000 | KRA PIN: P000000000A";
  defaults.paybill_bank_info = "Rent Paybill: Account = UnitCode (Rent) or UnitCode-DEP (Deposit Escrow)";
  defaults.receipt_footer = "Official Property Office Receipt \u2014 Retain for Lease & Deposit Escrow Audit";
  ApplyPreset("property_agency", defaults);

  // The row must exist first because SaveSettings only updates id 1 and would change nothing on an
  // empty table. These placeholder values are all replaced by the save below.
  Exec(
      "INSERT INTO agency_settings (id, agency_name, agency_preset, tagline, address_line, phone_email, "
      "agency_reg_info, paybill_bank_info, property_label, unit_label, service_charge_label, "
      "default_commission_pct, default_garbage_kes, receipt_footer, logo_data_uri, brand_color, sign1_title, "
      "sign2_title, sign3_title) VALUES (1, 'Our Property Management & Estates Agency', 'property_agency', '', '', "
      "'', '', '', 'Property / Building Name', 'Unit / House Code', 'Garbage & Common Service Fee', 8.0, 500.0, '', "
      "'', '#0d9488', 'Officer', 'Manager', 'Director');");
  std::string ignored;
  // The defaults pass every check in SaveSettings (non-empty name, 8% commission, 500 fee), so its
  // message is not needed.
  SaveSettings(defaults, ignored);
  // The row and its full defaults land together or not at all.
  tx.Commit();
}

// With no row yet, this returns a default-constructed settings value rather than failing.
TRentalSettings TRentalErpDB::LoadSettings() {
  Lock lock(*this);
  TRentalSettings s;
  auto st = Sql("SELECT * FROM agency_settings WHERE id = 1;");
  if (!st->Step()) return s;
  s.agency_name = st->Text("agency_name");
  s.agency_preset = st->Text("agency_preset");
  s.tagline = st->Text("tagline");
  s.address_line = st->Text("address_line");
  s.phone_email = st->Text("phone_email");
  s.agency_reg_info = st->Text("agency_reg_info");
  s.paybill_bank_info = st->Text("paybill_bank_info");
  s.property_label = st->Text("property_label");
  s.unit_label = st->Text("unit_label");
  s.service_charge_label = st->Text("service_charge_label");
  s.default_commission_pct = st->Double("default_commission_pct");
  s.default_garbage_kes = st->Double("default_garbage_kes");
  s.receipt_footer = st->Text("receipt_footer");
  s.logo_data_uri = st->Text("logo_data_uri");
  s.brand_color = st->Text("brand_color");
  s.sign1_title = st->Text("sign1_title");
  s.sign2_title = st->Text("sign2_title");
  s.sign3_title = st->Text("sign3_title");
  return s;
}

// Checks the name and both numbers, then writes every field into row 1 in one update. If row 1
// does not exist the update changes nothing, yet true is still returned.
bool TRentalErpDB::SaveSettings(const TRentalSettings& settings, std::string& message) {
  Lock lock(*this);
  message.clear();
  if (Trim(settings.agency_name).empty()) {
    message = "Property Agency or Estate name cannot be empty.";
    return false;
  }
  // Written as "not within" so that a value that is not a number is refused too.
  if (!(settings.default_commission_pct >= 0 && settings.default_commission_pct <= 100)) {
    message = "Default management commission percentage must be between 0% and 100%.";
    return false;
  }
  // Negative, infinite and not-a-number fees are all refused, though the message only names the
  // negative case.
  if (!(settings.default_garbage_kes >= 0) || !std::isfinite(settings.default_garbage_kes)) {
    message = "Default service/garbage fee cannot be negative.";
    return false;
  }

  Transaction tx(*this);
  auto st = Sql(
      "UPDATE agency_settings SET agency_name = :nm, agency_preset = :ap, tagline = :tg, address_line = :ad, "
      "phone_email = :pe, agency_reg_info = :ar, paybill_bank_info = :pb, property_label = :pl, unit_label = :ul, "
      "service_charge_label = :sl, default_commission_pct = :dc, default_garbage_kes = :dg, receipt_footer = :rf, "
      "logo_data_uri = :lg, brand_color = :bc, sign1_title = :s1, sign2_title = :s2, sign3_title = :s3 "
      "WHERE id = 1;");
  // Every text setting except the logo is trimmed before it is stored, so blanks typed around a
  // value never reach the row.
  st->Bind("nm", Trim(settings.agency_name));
  st->Bind("ap", Trim(settings.agency_preset));
  st->Bind("tg", Trim(settings.tagline));
  st->Bind("ad", Trim(settings.address_line));
  st->Bind("pe", Trim(settings.phone_email));
  st->Bind("ar", Trim(settings.agency_reg_info));
  st->Bind("pb", Trim(settings.paybill_bank_info));
  st->Bind("pl", Trim(settings.property_label));
  st->Bind("ul", Trim(settings.unit_label));
  st->Bind("sl", Trim(settings.service_charge_label));
  // The percentage is rounded the same way as money amounts before it is stored.
  st->Bind("dc", RoundKes(settings.default_commission_pct));
  st->Bind("dg", RoundKes(settings.default_garbage_kes));
  st->Bind("rf", Trim(settings.receipt_footer));
  // The logo is an encoded image: passed through byte for byte.
  st->Bind("lg", settings.logo_data_uri);
  st->Bind("bc", Trim(settings.brand_color));
  st->Bind("s1", Trim(settings.sign1_title));
  st->Bind("s2", Trim(settings.sign2_title));
  st->Bind("s3", Trim(settings.sign3_title));
  st->Run();
  tx.Commit();
  return true;
}
