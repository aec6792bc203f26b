// Endpoints of the settings group: agency settings, presets and the unit register.
#include "api/json_io.h"
#include "api/uapi.h"
#include "ledger/udb.h"

namespace rmd {

namespace {

// Loads the stored settings, lets ApplyPreset change them in place and saves the whole set; an
// absent or non-text agencyPreset means "property_agency".
ApiReply PostPreset(ApiContext& ctx, const ApiRequest& req) {
  auto body = ParseJsonObject(req.body);
  if (!body) return BadBodyReply();
  TRentalSettings settings = ctx.db.LoadSettings();
  TRentalErpDB::ApplyPreset(JsonText(*body, "agencyPreset", "property_agency"), settings);
  std::string message;
  // A failed save returns the ledger's message as a 400.
  if (!ctx.db.SaveSettings(settings, message)) return ErrorReply(message, 400);
  return OkReply();
}

ApiReply PostSettings(ApiContext& ctx, const ApiRequest& req) {
  auto body = ParseJsonObject(req.body);
  if (!body) return BadBodyReply();
  // Every key defaults to what is stored now: an absent key leaves its setting alone. The preset name
  // is not read here; only the preset endpoint changes it.
  TRentalSettings s = ctx.db.LoadSettings();
  const Json& b = *body;
  // Text keys keep the stored value when absent or not a string; an empty string does replace it.
  s.agency_name = JsonText(b, "agencyName", s.agency_name);
  s.tagline = JsonText(b, "tagline", s.tagline);
  s.address_line = JsonText(b, "addressLine", s.address_line);
  s.phone_email = JsonText(b, "phoneEmail", s.phone_email);
  s.agency_reg_info = JsonText(b, "agencyRegInfo", s.agency_reg_info);
  s.paybill_bank_info = JsonText(b, "paybillBankInfo", s.paybill_bank_info);
  s.property_label = JsonText(b, "propertyLabel", s.property_label);
  s.unit_label = JsonText(b, "unitLabel", s.unit_label);
  s.service_charge_label = JsonText(b, "serviceChargeLabel", s.service_charge_label);
  // A number sent as text, such as "10", is not a number here and leaves the stored value.
  s.default_commission_pct = JsonNumber(b, "defaultCommissionPct", s.default_commission_pct);
  s.default_garbage_kes = JsonNumber(b, "defaultGarbageServiceKES", s.default_garbage_kes);
  s.receipt_footer = JsonText(b, "receiptFooter", s.receipt_footer);
  // The logo arrives as text inside the body, so the server's body limit caps its size.
  s.logo_data_uri = JsonText(b, "logoDataURI", s.logo_data_uri);
  s.brand_color = JsonText(b, "brandColor", s.brand_color);
  s.sign1_title = JsonText(b, "sign1Title", s.sign1_title);
  s.sign2_title = JsonText(b, "sign2Title", s.sign2_title);
  s.sign3_title = JsonText(b, "sign3Title", s.sign3_title);
  std::string message;
  if (!ctx.db.SaveSettings(s, message)) return ErrorReply(message, 400);
  return OkReply();
}

// Every other field defaults to 0 or empty text, and a value of the wrong JSON type gets the
// default instead of a 400.
ApiReply PostUnit(ApiContext& ctx, const ApiRequest& req) {
  auto body = ParseJsonObject(req.body);
  if (!body) return BadBodyReply();
  const Json& b = *body;
  // No id is read: the code names the unit to add or edit. The agency's default commission is not
  // consulted; an absent commission is 8 %.
  const double commissionPct = JsonNumber(b, "commissionPct", 8);
  const double securityDeposit = JsonNumber(b, "securityDepositHeldKES", 0);
  const double serviceCharge = JsonNumber(b, "garbageServiceKES", 0);
  const double monthlyRent = JsonNumber(b, "monthlyRentKES", 0);
  const std::string tenantPhone = JsonText(b, "tenantPhone");
  const std::string tenantName = JsonText(b, "tenantName");
  const std::string landlordPhone = JsonText(b, "landlordPhone");
  const std::string landlordName = JsonText(b, "landlordName");
  const std::string propertyName = JsonText(b, "propertyName");
  const std::string unitCode = JsonText(b, "unitCode");
  // unitId is filled by SaveUnit and returned so the client learns the id of the unit added or
  // edited.
  int32_t unitId = 0;
  std::string message;
  // Whether the code adds or edits, and what a blank code means, is decided by SaveUnit; its
  // message becomes the 400.
  if (!ctx.db.SaveUnit(unitCode, propertyName, landlordName, landlordPhone, tenantName, tenantPhone, monthlyRent,
                       serviceCharge, securityDeposit, commissionPct, unitId, message)) {
    return ErrorReply(message, 400);
  }
  Json reply = OkObject();
  reply["unitId"] = unitId;
  return SendJson(reply);
}

// The dispatcher compares method and path exactly; these three are POST only.
const Route kRoutes[] = {
    {"POST", "/api/preset", &PostPreset},
    {"POST", "/api/settings", &PostSettings},
    {"POST", "/api/unit", &PostUnit},
};

}  // namespace

// The span views a static array and stays valid for the whole run.
std::span<const Route> SettingsRoutes() { return kRoutes; }

}  // namespace rmd
