// Sample and hostile records for document tests.
#include "tests/support/document_fixtures.h"

namespace rmd::test {

namespace {
// Prefixes the markup characters to the field name, so each hostile field differs and a failing
// test shows which field went unescaped.
std::string H(std::string_view field) { return std::string(kHostile) + std::string(field); }
}  // namespace

// The service charge label already holds an ampersand, so even the plain sample needs escaping.
// The footer holds a three-byte UTF-8 sequence that documents must carry through intact.
TRentalSettings SampleSettings() {
  TRentalSettings s;
  s.agency_name = "Acme Estates";
  s.agency_preset = "property_agency";
  s.tagline = "Homes that work";
  s.address_line = "Moi Avenue, Nairobi";
  s.phone_email = "0712 345 678 | office@acme.example";
  s.agency_reg_info = "EARB Reg. 0421";
  s.paybill_bank_info = "Paybill 522522 Acc: unit code";
  s.property_label = "Property / Building Name";
  s.unit_label = "Unit / House Code";
  s.service_charge_label = "Garbage & Common Service Fee";
  s.default_commission_pct = 8.0;
  s.default_garbage_kes = 500.0;
  s.receipt_footer = "Official Property Office Receipt \xE2\x80\x94 Retain for Lease & Deposit Escrow Audit";
  s.brand_color = "#0d9488";
  s.sign1_title = "Property Lettings Officer";
  s.sign2_title = "Senior Property Manager";
  s.sign3_title = "Principal Estate Agent";
  return s;
}

// The figures agree with each other: 10% of 12,500 is 1,250 commission, leaving 11,250 net for the
// landlord, which is also the payable after.
TRentPaymentRecord SampleRentPayment() {
  TRentPaymentRecord p;
  p.id = 1;
  p.receipt_no = "RNT-2026-0001";
  p.unit_id = 1;
  p.unit_code = "APT-B4";
  p.property_name = "Riverside Court";
  p.landlord_name = "Jane Wanjiru";
  p.tenant_name = "Peter Otieno";
  p.tenant_phone = "+254712345678";
  p.payment_mode = "M-Pesa Paybill";
  p.ref_code = "QK12ABC345";
  p.amount_kes = 12500;
  p.commission_pct = 10;
  p.commission_kes = 1250;
  p.net_landlord_kes = 11250;
  p.arrears_after_kes = 3000;
  p.deposit_held_after_kes = 25000;
  p.landlord_payable_after_kes = 11250;
  p.created_at = "2026-11-05 14:03:09";
  return p;
}

// A repair of 2,450 charged to the landlord, so tenant arrears match the rent payment's 3,000.
TMaintenanceOrderRecord SampleWorkOrder() {
  TMaintenanceOrderRecord o;
  o.id = 3;
  o.work_order_no = "MNT-2026-0003";
  o.unit_id = 1;
  o.unit_code = "APT-B4";
  o.property_name = "Riverside Court";
  o.landlord_name = "Jane Wanjiru";
  o.tenant_name = "Peter Otieno";
  o.issue_title = "Replace kitchen sink tap";
  o.artisan_name = "Kamau Plumbing";
  o.artisan_phone = "+254722000111";
  o.cost_kes = 2450;
  o.charge_to = "LANDLORD";
  o.ref_code = "MNT-REF-1";
  o.landlord_payable_after_kes = 8800;
  o.tenant_arrears_after_kes = 3000;
  o.created_at = "2026-11-06 09:15:00";
  return o;
}

// Available 11,250, the rent payment's net, less 10,000 paid leaves 1,250 payable.
TLandlordPayoutRecord SampleVoucher() {
  TLandlordPayoutRecord v;
  v.id = 2;
  v.voucher_no = "LND-2026-0002";
  v.unit_id = 1;
  v.unit_code = "APT-B4";
  v.property_name = "Riverside Court";
  v.landlord_name = "Jane Wanjiru";
  v.landlord_phone = "+254711222333";
  v.payment_mode = "Bank Transfer";
  v.ref_code = "FT26310ABC";
  v.available_before_kes = 11250;
  v.amount_paid_kes = 10000;
  v.payable_after_kes = 1250;
  v.created_at = "2026-11-30 16:40:00";
  return v;
}

// Net refund: 25,000 held - 3,000 arrears - 1,200 damage = 20,800.
TDepositRefundRecord SampleRefund() {
  TDepositRefundRecord r;
  r.id = 7;
  r.refund_date = "2026-03-31";
  r.unit_id = 1;
  r.unit_code = "APT-B4";
  r.property_name = "Riverside Court";
  r.tenant_name = "Peter Otieno";
  r.deposit_held_kes = 25000;
  r.rent_arrears_kes = 3000;
  r.damage_deduction_kes = 1200;
  r.net_refund_kes = 20800;
  return r;
}

// Starts from the sample so every number stays as in the plain record and only text changes. The
// brand colour is replaced as well.
TRentalSettings HostileSettings() {
  TRentalSettings s = SampleSettings();
  s.agency_name = H("agency");
  s.agency_preset = H("preset");
  s.tagline = H("tagline");
  s.address_line = H("address");
  s.phone_email = H("phone");
  s.agency_reg_info = H("reg");
  s.paybill_bank_info = H("paybill");
  s.property_label = H("propertyLabel");
  s.unit_label = H("unitLabel");
  s.service_charge_label = H("serviceLabel");
  s.receipt_footer = H("footer");
  s.brand_color = H("brand");
  s.sign1_title = H("sign1");
  s.sign2_title = H("sign2");
  s.sign3_title = H("sign3");
  return s;
}

// Only the hostile records set notes, so the plain samples leave that field at its default.
TRentPaymentRecord HostileRentPayment() {
  TRentPaymentRecord p = SampleRentPayment();
  p.receipt_no = H("receipt");
  p.unit_code = H("unit");
  p.property_name = H("property");
  p.landlord_name = H("landlord");
  p.tenant_name = H("tenant");
  p.tenant_phone = H("tenantPhone");
  p.payment_mode = H("mode");
  p.ref_code = H("ref");
  p.notes = H("notes");
  p.created_at = H("created");
  return p;
}

TMaintenanceOrderRecord HostileWorkOrder() {
  TMaintenanceOrderRecord o = SampleWorkOrder();
  o.work_order_no = H("workOrder");
  o.unit_code = H("unit");
  o.property_name = H("property");
  o.landlord_name = H("landlord");
  o.tenant_name = H("tenant");
  o.issue_title = H("issue");
  o.artisan_name = H("artisan");
  o.artisan_phone = H("artisanPhone");
  o.charge_to = H("charge");
  o.ref_code = H("ref");
  o.notes = H("notes");
  o.created_at = H("created");
  return o;
}

TLandlordPayoutRecord HostileVoucher() {
  TLandlordPayoutRecord v = SampleVoucher();
  v.voucher_no = H("voucher");
  v.unit_code = H("unit");
  v.property_name = H("property");
  v.landlord_name = H("landlord");
  v.landlord_phone = H("landlordPhone");
  v.payment_mode = H("mode");
  v.ref_code = H("ref");
  v.notes = H("notes");
  v.created_at = H("created");
  return v;
}

TDepositRefundRecord HostileRefund() {
  TDepositRefundRecord r = SampleRefund();
  r.refund_date = H("date");
  r.unit_code = H("unit");
  r.property_name = H("property");
  r.tenant_name = H("tenant");
  r.notes = H("notes");
  return r;
}

// Reads the sequence length from the lead byte's high bits: 0xxxxxxx gives 1, 110xxxxx gives 2,
// 1110xxxx gives 3, and 11110xxx gives 4. Anything else, such as a stray continuation byte, gives
// 0 and fails.
bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    auto b = static_cast<unsigned char>(text[i]);
    size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    // A sequence cut off by the end of the text also fails.
    if (len == 0 || i + len > text.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      // Each following byte must have the form 10xxxxxx. For example, the lead byte 0xE2 gives 3,
      // and both later bytes of that footer sequence pass this mask.
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += len;
  }
  return true;
}

}  // namespace rmd::test
