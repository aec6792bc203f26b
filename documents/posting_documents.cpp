// Work orders, landlord remittance vouchers and move-out deposit refund statements.
#include <cstdio>
#include <string>

#include "documents/html_template.h"
#include "documents/ureceipt.h"

using rmd::docs::FillTemplate;
using rmd::docs::FirstChars;
using rmd::docs::Trim;
using rmd::docs::UpperAscii;

namespace {

// The & placeholders (crest, barcode, stamp) receive the markup built by CrestHtml, BarcodeSvg and
// StampSvg; every other placeholder receives text taken from the order or the settings. cost
// appears twice, in the scope row and in the total box, and both come from the single cost entry
// that WorkOrderHtml passes.
constexpr std::string_view kWorkOrder = R"~(<div class="jr-paper">
  <div class="jr-hdr">
    <div class="jr-brand">{{&crest}}<div>
      <h2 class="jr-title">{{agencyName}}</h2>
      <div class="jr-sub">{{addressLine}} &bull; {{regInfo}}</div>
    </div></div>
    <div class="jr-docbox">
      <span class="jr-badge">MAINTENANCE WORK ORDER</span>
      <div style="font-size:16px;font-weight:900;margin-top:6px">{{workOrderNo}}</div>
      <div class="jr-sub">{{createdAt}}</div>
    </div>
  </div>
  <div class="jr-grid">
    <div class="jr-kv"><strong>Unit &amp; Property:</strong> {{unitCode}} &mdash; {{propertyName}}</div>
    <div class="jr-kv"><strong>Landlord / Tenant:</strong> {{landlordName}} / {{tenant}}</div>
    <div class="jr-kv"><strong>Assigned Artisan:</strong> {{artisanName}} ({{artisanPhone}})</div>
    <div class="jr-kv"><strong>Cost Allocation:</strong> {{allocation}} &bull; Ref <code>{{refCode}}</code></div>
  </div>
  <div class="jr-table-wrap"><table class="jr-tbl">
    <thead><tr><th>Repair / Maintenance Scope</th><th>Notes</th><th>Charged To</th><th class="jr-num">Approved Cost</th></tr></thead>
    <tbody><tr><td><strong>{{issueTitle}}</strong></td><td>{{notes}}</td><td><strong>{{chargeTo}}</strong></td><td class="jr-num"><strong>{{cost}}</strong></td></tr></tbody>
  </table></div>
  <div class="jr-tot">
    <div>
      <div style="font-weight:800">{{costWords}}</div>
      <div class="jr-sub">{{impact}}</div>
    </div>
    <div style="font-size:21px;font-weight:900">{{cost}}</div>
  </div>
  <div class="jr-signs">
    <div class="jr-sign-line">{{sign1}}</div>
    <div class="jr-sign-line">Artisan / Contractor Sign-Off</div>
    <div class="jr-sign-line">{{sign2}}</div>
  </div>
  <div class="jr-foot">
    <div>{{&barcode}}</div>
    <div>{{&stamp}}</div>
  </div>
</div>)~";

// Layout of the landlord remittance voucher that RemittanceVoucherHtml fills. The three settlement
// rows print available_before_kes, amount_paid_kes and payable_after_kes exactly as stored on the
// record, and nothing here checks that the closing balance equals the opening figure less the
// amount remitted. payableAfter appears both in the header grid and in the table, and amountPaid
// appears both in the table and in the total box.
constexpr std::string_view kRemittanceVoucher = R"~(<div class="jr-paper">
  <div class="jr-hdr">
    <div class="jr-brand">{{&crest}}<div>
      <h2 class="jr-title">{{agencyName}}</h2>
      <div class="jr-sub">{{addressLine}} &bull; {{regInfo}}</div>
    </div></div>
    <div class="jr-docbox">
      <span class="jr-badge">LANDLORD REMITTANCE VOUCHER</span>
      <div style="font-size:16px;font-weight:900;margin-top:6px">{{voucherNo}}</div>
      <div class="jr-sub">{{createdAt}}</div>
    </div>
  </div>
  <div class="jr-grid">
    <div class="jr-kv"><strong>Landlord:</strong> {{landlordName}} ({{landlordPhone}})</div>
    <div class="jr-kv"><strong>Unit &amp; Property:</strong> {{unitCode}} &mdash; {{propertyName}}</div>
    <div class="jr-kv"><strong>Remittance Channel &amp; Ref:</strong> {{paymentMode}} &bull; <code>{{refCode}}</code></div>
    <div class="jr-kv"><strong>Remaining Unremitted Balance:</strong> {{payableAfter}}</div>
  </div>
  <div class="jr-table-wrap"><table class="jr-tbl">
    <thead><tr><th>Remittance Settlement Line</th><th class="jr-num">Amount (KES)</th></tr></thead>
    <tbody>
      <tr><td>Verified Net Landlord Payable (After Agency Commission &amp; Approved Repairs)</td><td class="jr-num">{{availableBefore}}</td></tr>
      <tr><td><strong>NET AMOUNT REMITTED TO LANDLORD</strong></td><td class="jr-num"><strong>{{amountPaid}}</strong></td></tr>
      <tr><td>Closing Landlord Payable Balance Carried Forward</td><td class="jr-num">{{payableAfter}}</td></tr>
    </tbody>
  </table></div>
  <div class="jr-tot">
    <div>
      <div style="font-weight:800">{{amountWords}}</div>
      <div class="jr-sub">{{notes}}</div>
    </div>
    <div style="font-size:22px;font-weight:900">{{amountPaid}}</div>
  </div>
  <div class="jr-signs">
    <div class="jr-sign-line">{{sign1}}</div>
    <div class="jr-sign-line">{{sign2}}</div>
    <div class="jr-sign-line">{{sign3}}</div>
  </div>
  <div class="jr-foot">
    <div>{{&barcode}}</div>
    <div>{{&stamp}}</div>
  </div>
</div>)~";

// Layout of the move-out refund statement that RefundStatementHtml fills. The minus signs on the
// arrears and repair rows are literal text placed in front of the formatted amounts. The net row
// shows net_refund_kes as stored, not a difference computed here. notes appears twice, in the
// header grid and under the amount in words, and the settings footer sits under the barcode.
constexpr std::string_view kRefundStatement = R"~(<div class="jr-paper">
  <div class="jr-hdr">
    <div class="jr-brand">{{&crest}}<div>
      <h2 class="jr-title">{{agencyName}}</h2>
      <div class="jr-sub">{{addressLine}} &bull; {{phoneEmail}}</div>
      <div class="jr-sub">{{regInfo}}</div>
    </div></div>
    <div class="jr-docbox">
      <span class="jr-badge">MOVE-OUT DEPOSIT REFUND STATEMENT</span>
      <div style="font-size:16px;font-weight:900;margin-top:6px">{{statementNo}}</div>
      <div class="jr-sub">Settlement Date: {{refundDate}}</div>
    </div>
  </div>
  <div class="jr-grid">
    <div class="jr-kv"><strong>Unit &amp; Property:</strong> {{unitCode}} &mdash; {{propertyName}}</div>
    <div class="jr-kv"><strong>Outgoing Tenant:</strong> {{tenantName}}</div>
    <div class="jr-kv"><strong>Deposit Held in Escrow:</strong> {{depositHeld}}</div>
    <div class="jr-kv"><strong>Inspection &amp; Clearance Notes:</strong> {{notes}}</div>
  </div>
  <div class="jr-table-wrap"><table class="jr-tbl">
    <thead><tr><th>Move-Out Deposit Reconciliation Line</th><th class="jr-num">Amount (KES)</th></tr></thead>
    <tbody>
      <tr><td>Refundable Security Deposit Held in Escrow</td><td class="jr-num">{{depositHeld}}</td></tr>
      <tr><td>Less Unpaid Rent &amp; Utility Sub-Meter Arrears Offset</td><td class="jr-num">-{{arrears}}</td></tr>
      <tr><td>Less Joint Move-Out Inspection &amp; Repair Deduction</td><td class="jr-num">-{{damage}}</td></tr>
      <tr><td><strong>NET SECURITY DEPOSIT REFUNDABLE TO TENANT</strong></td><td class="jr-num"><strong>{{netRefund}}</strong></td></tr>
    </tbody>
  </table></div>
  <div class="jr-tot">
    <div>
      <div style="font-weight:800">{{netRefundWords}}</div>
      <div class="jr-sub">{{notes}}</div>
    </div>
    <div style="text-align:right">
      <div style="font-size:11px;font-weight:800;color:#0f766e">NET REFUND DUE</div>
      <div style="font-size:22px;font-weight:900">{{netRefund}}</div>
    </div>
  </div>
  <div class="jr-signs">
    <div class="jr-sign-line">{{sign1}}</div>
    <div class="jr-sign-line">Outgoing Tenant Sign-Off</div>
    <div class="jr-sign-line">{{sign2}}</div>
  </div>
  <div class="jr-foot">
    <div>{{&barcode}}<div class="jr-sub" style="margin-top:6px">{{receiptFooter}}</div></div>
    <div>{{&stamp}}</div>
  </div>
</div>)~";

// Falls back only when the value is empty after trimming, but a value that is not blank comes back
// untrimmed: "   " gives the fallback, while " Plumber " keeps its spaces.
std::string OrDefault(const std::string& value, const char* fallback) {
  return Trim(value).empty() ? std::string(fallback) : value;
}

}  // namespace

// Builds the work order page as the stylesheet for the brand colour followed by kWorkOrder, filled
// from the order and the settings. The charge target decides both the allocation label and which
// post-repair balance is quoted on the impact line.
std::string TReceiptFormatter::WorkOrderHtml(const TMaintenanceOrderRecord& o, const TRentalSettings& s) {
  // Anything but a tenant charge is deducted from the landlord.
  const bool tenantCharge = UpperAscii(o.charge_to) == "TENANT";
  const std::string allocation = tenantCharge ? "TENANT DAMAGE / ARREARS CHARGE" : "LANDLORD PAYABLE DEDUCTION";
  // Only one balance reaches the page: tenant_arrears_after_kes for a tenant charge, and
  // landlord_payable_after_kes otherwise. The other field on the record is not used.
  const std::string impact =
      tenantCharge ? "Updated Tenant Arrears: " + TRentalErpDB::FormatKes(o.tenant_arrears_after_kes)
                   : "Net Landlord Payable After Repair: " + TRentalErpDB::FormatKes(o.landlord_payable_after_kes);
  // chargeTo prints the stored charge_to as typed, so the table can show a mixed-case value even
  // though the allocation label above is chosen from its upper-cased form.
  return DocumentStyles(BrandColor(s)) +
         FillTemplate(kWorkOrder, {
                                      {"crest", CrestHtml(s, 54)},
                                      {"agencyName", s.agency_name},
                                      {"addressLine", s.address_line},
                                      {"regInfo", s.agency_reg_info},
                                      {"workOrderNo", o.work_order_no},
                                      {"createdAt", o.created_at},
                                      {"unitCode", o.unit_code},
                                      {"propertyName", o.property_name},
                                      {"landlordName", o.landlord_name},
                                      {"tenant", OrDefault(o.tenant_name, "Vacant Unit")},
                                      {"artisanName", o.artisan_name},
                                      {"artisanPhone", OrDefault(o.artisan_phone, "On File")},
                                      {"allocation", allocation},
                                      {"refCode", o.ref_code},
                                      {"issueTitle", o.issue_title},
                                      {"notes", OrDefault(o.notes, "Verified Inspection")},
                                      {"chargeTo", o.charge_to},
                                      {"cost", TRentalErpDB::FormatKes(o.cost_kes)},
                                      {"costWords", TRentalErpDB::AmountInWords(o.cost_kes)},
                                      {"impact", impact},
                                      {"sign1", s.sign1_title},
                                      {"sign2", s.sign2_title},
                                      {"barcode", BarcodeSvg(o.work_order_no)},
                                      {"stamp", StampSvg(s, FirstChars(o.created_at, 10), "WORK ORDER")},
                                  });
}

// Builds the voucher page from the payout record. Unlike the work order, the landlord phone has no
// fallback, so a blank phone prints as empty brackets. This is the only document that uses the
// third signature title. The stamp word is REMITTED, and the desk code is the first ten characters
// of created_at.
std::string TReceiptFormatter::RemittanceVoucherHtml(const TLandlordPayoutRecord& v, const TRentalSettings& s) {
  return DocumentStyles(BrandColor(s)) +
         FillTemplate(kRemittanceVoucher,
                      {
                          {"crest", CrestHtml(s, 54)},
                          {"agencyName", s.agency_name},
                          {"addressLine", s.address_line},
                          {"regInfo", s.agency_reg_info},
                          {"voucherNo", v.voucher_no},
                          {"createdAt", v.created_at},
                          {"landlordName", v.landlord_name},
                          {"landlordPhone", v.landlord_phone},
                          {"unitCode", v.unit_code},
                          {"propertyName", v.property_name},
                          {"paymentMode", v.payment_mode},
                          {"refCode", v.ref_code},
                          {"availableBefore", TRentalErpDB::FormatKes(v.available_before_kes)},
                          {"amountPaid", TRentalErpDB::FormatKes(v.amount_paid_kes)},
                          {"payableAfter", TRentalErpDB::FormatKes(v.payable_after_kes)},
                          {"amountWords", TRentalErpDB::AmountInWords(v.amount_paid_kes)},
                          {"notes", OrDefault(v.notes, "Verified Net Landlord Disbursement")},
                          {"sign1", s.sign1_title},
                          {"sign2", s.sign2_title},
                          {"sign3", s.sign3_title},
                          {"barcode", BarcodeSvg(v.voucher_no)},
                          {"stamp", StampSvg(s, FirstChars(v.created_at, 10), "REMITTED")},
                      });
}

// Builds the number from refund_date and id alone, so the same record always yields the same
// number. RefundStatementHtml uses that number for both the printed header and the barcode.
std::string TReceiptFormatter::RefundStatementNumber(const TDepositRefundRecord& r) {
  // At least four digits, zero-padded: record 7 is 0007, record 12345 stays 12345.
  char id[16];
  // The .4 precision on an integer sets a minimum digit count, not a width, so 42 becomes 0042.
  std::snprintf(id, sizeof id, "%.4d", r.id);
  std::string number = "MVR-";
  // The year part is whatever the leading four characters of refund_date are; the date is not
  // parsed or checked here.
  number += FirstChars(r.refund_date, 4);
  number += '-';
  number += id;
  return number;
}

// Builds the refund statement page. statementNo is computed once, so the printed number and the
// barcode drawn from it always agree.
std::string TReceiptFormatter::RefundStatementHtml(const TDepositRefundRecord& r, const TRentalSettings& s) {
  const std::string statementNo = RefundStatementNumber(r);
  // Unlike OrDefault, property and notes are trimmed when they are kept. A blank property name
  // falls back to the agency name, and " Block C " prints as "Block C".
  const std::string property = Trim(r.property_name).empty() ? s.agency_name : Trim(r.property_name);
  const std::string notes = Trim(r.notes).empty()
                                ? std::string("Joint Move-Out Inspection & Security Deposit Escrow Reconciliation")
                                : Trim(r.notes);
  // The stamp's desk code is the whole refund_date, whereas the other documents cut created_at to
  // ten characters. The tenant name has no fallback when it is blank.
  return DocumentStyles(BrandColor(s)) +
         FillTemplate(kRefundStatement,
                      {
                          {"crest", CrestHtml(s, 54)},
                          {"agencyName", s.agency_name},
                          {"addressLine", s.address_line},
                          {"phoneEmail", s.phone_email},
                          {"regInfo", s.agency_reg_info},
                          {"statementNo", statementNo},
                          {"refundDate", r.refund_date},
                          {"unitCode", r.unit_code},
                          {"propertyName", property},
                          {"tenantName", r.tenant_name},
                          {"depositHeld", TRentalErpDB::FormatKes(r.deposit_held_kes)},
                          {"notes", notes},
                          {"arrears", TRentalErpDB::FormatKes(r.rent_arrears_kes)},
                          {"damage", TRentalErpDB::FormatKes(r.damage_deduction_kes)},
                          {"netRefund", TRentalErpDB::FormatKes(r.net_refund_kes)},
                          {"netRefundWords", TRentalErpDB::AmountInWords(r.net_refund_kes)},
                          {"sign1", s.sign1_title},
                          {"sign2", s.sign2_title},
                          {"barcode", BarcodeSvg(statementNo)},
                          {"receiptFooter", s.receipt_footer},
                          {"stamp", StampSvg(s, r.refund_date, "CLEARED")},
                      });
}
