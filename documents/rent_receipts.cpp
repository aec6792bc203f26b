// Rent and deposit receipts: the A4 document and the 42-column text for 80 mm thermal printers.
#include <cmath>
#include <string>
#include <vector>

#include "documents/html_template.h"
#include "documents/ureceipt.h"

using rmd::docs::FillTemplate;
using rmd::docs::FirstChars;
using rmd::docs::FixedPoint;
using rmd::docs::Trim;
using rmd::docs::UpperAscii;
using rmd::docs::Utf8Prefix;

namespace {

// Layout of the A4 rent or deposit receipt that RentReceiptHtml fills. The badge, unit label,
// particulars and allocation text change with the document kind. amount appears twice, in the
// table row and under TOTAL RECEIPTED.
constexpr std::string_view kRentReceipt = R"~(<div class="jr-paper">
  <div class="jr-hdr">
    <div class="jr-brand">{{&crest}}<div>
      <h2 class="jr-title">{{agencyName}}</h2>
      <div class="jr-sub">{{tagline}}</div>
      <div class="jr-sub">{{addressLine}} &bull; {{regInfo}}</div>
    </div></div>
    <div class="jr-docbox">
      <span class="jr-badge">{{badge}}</span>
      <div style="font-size:16px;font-weight:900;margin-top:6px">{{receiptNo}}</div>
      <div class="jr-sub">{{createdAt}}</div>
    </div>
  </div>
  <div class="jr-grid">
    <div class="jr-kv"><strong>{{unitLabel}}:</strong> {{unitCode}} &mdash; {{propertyName}}</div>
    <div class="jr-kv"><strong>Tenant &amp; Phone:</strong> {{tenant}} ({{tenantPhone}})</div>
    <div class="jr-kv"><strong>Payment Channel &amp; Ref:</strong> {{paymentMode}} &bull; <code>{{refCode}}</code></div>
    <div class="jr-kv"><strong>Ledger Allocation:</strong> {{allocation}}</div>
  </div>
  <div class="jr-table-wrap"><table class="jr-tbl">
    <thead><tr><th>Receipt Particulars</th><th>Notes</th><th class="jr-num">Amount Received</th><th class="jr-num">Arrears Balance After</th><th class="jr-num">Deposit Held Escrow</th></tr></thead>
    <tbody><tr><td><strong>{{particulars}}</strong></td><td>{{notes}}</td><td class="jr-num"><strong>{{amount}}</strong></td><td class="jr-num">{{arrearsAfter}}</td><td class="jr-num">{{depositAfter}}</td></tr></tbody>
  </table></div>
  <div class="jr-tot">
    <div>
      <div style="font-size:11.5px;color:#475569;font-weight:700">AMOUNT IN WORDS</div>
      <div style="font-weight:800">{{amountWords}}</div>
      <div style="font-size:11.5px;color:#475569;margin-top:3px">{{paybillInfo}}</div>
    </div>
    <div style="text-align:right">
      <div style="font-size:11px;font-weight:800;color:#0f766e">TOTAL RECEIPTED</div>
      <div style="font-size:22px;font-weight:900">{{amount}}</div>
    </div>
  </div>
  <div class="jr-signs">
    <div class="jr-sign-line">{{sign1}}</div>
    <div class="jr-sign-line">Tenant / Payer Signature</div>
    <div class="jr-sign-line">{{sign2}}</div>
  </div>
  <div class="jr-foot">
    <div>{{&barcode}}<div class="jr-sub" style="margin-top:6px">{{receiptFooter}}</div></div>
    <div>{{&stamp}}</div>
  </div>
</div>)~";

// No thermal line is longer than this many bytes. Both rules are exactly this long, and
// LabelValueLine pads each of its lines to exactly this width.
constexpr size_t kThermalWidth = 42;
// The longest value LabelValueLine keeps. The label then gets the rest of the first 41 bytes,
// which is always at least 19.
constexpr size_t kThermalValueWidth = 22;
const std::string kDoubleRule(kThermalWidth, '=');
const std::string kSingleRule(kThermalWidth, '-');

// An arrears figure below this is a prepaid credit; a rounding crumb such as -0.005 is not.
constexpr double kCreditThreshold = -0.009;

// The comparison is strict: -0.009 itself is not a credit, while -0.01 is.
bool IsCredit(double arrears) { return arrears < kCreditThreshold; }

// A name that is empty or only blanks becomes Current Occupant; any other name is returned
// untrimmed.
std::string TenantDisplay(const TRentPaymentRecord& p) {
  return Trim(p.tenant_name).empty() ? std::string("Current Occupant") : p.tenant_name;
}

// Control bytes in a stored name must not reach the printer: they would break the 42-column
// lines or be taken as printer commands (ESC/POS opens the cash drawer with an ESC sequence).
std::string PrintableText(std::string_view text) {
  // Bytes 0x00 to 0x1F and 0x7F, tab included, are each replaced by one blank, so the length does
  // not change. Bytes from 0x80 up pass untouched, which keeps UTF-8 characters whole.
  std::string out(text);
  for (char& c : out) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) c = ' ';
  }
  return out;
}

}  // namespace

// Builds the A4 receipt. The is_security_deposit flag picks the badge, the particulars line and
// the allocation text; the commission percentage appears only on rent receipts.
std::string TReceiptFormatter::RentReceiptHtml(const TRentPaymentRecord& p, const TRentalSettings& s) {
  const bool deposit = p.is_security_deposit;
  const std::string badge = deposit ? "SECURITY DEPOSIT ESCROW RECEIPT" : "OFFICIAL RENT & ARREARS RECEIPT";
  const std::string particulars =
      deposit ? "Refundable Tenant Security Deposit (Held in Escrow \xE2\x80\x94 0% Rent Commission)"
              : "Monthly Rent & " + s.service_charge_label + " Settlement";
  const std::string allocation = deposit ? "Credited to Refundable Deposit Escrow"
                                         : "Applied to Tenant Rent Roll (Agency Comm " +
                                               FixedPoint(p.commission_pct, 1) + "%)";
  // A credit is shown as its absolute value with a Prepaid Credit note, so -1500 prints as the
  // formatted 1500 followed by (Prepaid Credit). A crumb such as -0.005 goes to FormatKes
  // unchanged.
  const std::string arrears = IsCredit(p.arrears_after_kes)
                                  ? TRentalErpDB::FormatKes(std::fabs(p.arrears_after_kes)) + " (Prepaid Credit)"
                                  : TRentalErpDB::FormatKes(p.arrears_after_kes);
  // The fallback applies only when the notes are blank; kept notes are printed untrimmed.
  const std::string notes = Trim(p.notes).empty() ? std::string("Verified Receipt") : p.notes;
  const std::string amount = TRentalErpDB::FormatKes(p.amount_kes);

  return DocumentStyles(BrandColor(s)) +
         FillTemplate(kRentReceipt,
                      {
                          {"crest", CrestHtml(s, 58)},
                          {"agencyName", s.agency_name},
                          {"tagline", s.tagline},
                          {"addressLine", s.address_line},
                          {"regInfo", s.agency_reg_info},
                          {"badge", badge},
                          {"receiptNo", p.receipt_no},
                          {"createdAt", p.created_at},
                          {"unitLabel", s.unit_label},
                          {"unitCode", p.unit_code},
                          {"propertyName", p.property_name},
                          {"tenant", TenantDisplay(p)},
                          {"tenantPhone", p.tenant_phone},
                          {"paymentMode", p.payment_mode},
                          {"refCode", p.ref_code},
                          {"allocation", allocation},
                          {"particulars", particulars},
                          {"notes", notes},
                          {"amount", amount},
                          {"arrearsAfter", arrears},
                          {"depositAfter", TRentalErpDB::FormatKes(p.deposit_held_after_kes)},
                          {"amountWords", TRentalErpDB::AmountInWords(p.amount_kes)},
                          {"paybillInfo", s.paybill_bank_info},
                          {"sign1", s.sign1_title},
                          {"sign2", s.sign2_title},
                          {"barcode", BarcodeSvg(p.receipt_no)},
                          {"receiptFooter", s.receipt_footer},
                          {"stamp", StampSvg(s, FirstChars(p.created_at, 10), "RECEIPTED")},
                      });
}

// Thermal widths count bytes; every cut steps back to the start of a UTF-8 character, so the
// printed text stays valid and a line is never wider than 42 bytes.
std::string TReceiptFormatter::CenterLine(std::string_view text) {
  // Trimmed text of 42 bytes or more is cut to the longest whole-character prefix, with no
  // padding. Shorter text gets (42 - size) / 2 leading blanks and no trailing ones, so 19 bytes
  // gets 11 blanks and the odd byte of slack is left off the right.
  std::string t = Trim(text);
  if (t.size() >= kThermalWidth) return std::string(Utf8Prefix(t, kThermalWidth));
  return std::string((kThermalWidth - t.size()) / 2, ' ') + t;
}

std::string TReceiptFormatter::LabelValueLine(std::string_view label, std::string_view value) {
  // The value is trimmed and kept to at most 22 bytes first, so the label is the part that gives
  // way when space runs short.
  const std::string v(Utf8Prefix(Trim(value), kThermalValueWidth));
  // Because v is at most 22 bytes, the first branch always applies. The label gets 41 - v.size()
  // bytes, which reserves at least one blank before the value.
  const size_t labelRoom = v.size() + 4 <= 41 ? 41 - v.size() : 4;
  const std::string l(Utf8Prefix(Trim(label), labelRoom));
  const size_t used = l.size() + v.size();
  // With used at most 41, the gap fills the line to exactly 42 bytes and puts the value flush
  // right. For example, "Receipt No:" (11 bytes) and a 10-byte value leave a gap of 21.
  const size_t gap = used + 1 <= kThermalWidth ? kThermalWidth - used : 1;
  return l + std::string(gap, ' ') + v;
}

// Appends text to lines, wrapped so no line is longer than 42 bytes. Centred pieces go through
// CenterLine, and the others are cut to a whole-character prefix. Text that is blank after
// trimming adds no line.
void TReceiptFormatter::AddWrapped(std::vector<std::string>& lines, std::string_view text, bool centred) {
  auto add = [&](std::string_view line) {
    lines.push_back(centred ? CenterLine(line) : std::string(Utf8Prefix(line, kThermalWidth)));
  };
  std::string rest = Trim(text);
  if (rest.empty()) return;
  while (rest.size() > kThermalWidth) {
    // Break at the last blank within the first 42 columns, but not before column 13;
    // without one, break hard at column 42 (moved back to a character start).
    size_t p = 0;
    // Checks indexes 41 down to 12; rest is longer than 42 bytes, so every index is in range. A
    // blank at index 30 gives p = 31, so the piece is the first 31 bytes, and trimming then drops
    // that blank.
    for (size_t pos = kThermalWidth; pos >= 13; --pos) {
      if (rest[pos - 1] == ' ') {
        p = pos;
        break;
      }
    }
    if (p == 0) p = Utf8Prefix(rest, kThermalWidth).size();
    if (p == 0) p = kThermalWidth;  // not UTF-8 at all: cut where the width says
    // p is never zero here, so each pass removes at least one byte and the loop ends. Blanks
    // around the break are trimmed from both sides.
    add(Trim(std::string_view(rest).substr(0, p)));
    rest = Trim(std::string_view(rest).substr(p));
  }
  if (!rest.empty()) add(rest);
}

// Builds the thermal receipt. Every stored text goes through PrintableText, long free text
// (agency, address, property, tenant, footer) is wrapped, and every other field gets one
// label-value line.
std::string TReceiptFormatter::ThermalReceiptText(const TRentPaymentRecord& p, const TRentalSettings& s) {
  const bool deposit = p.is_security_deposit;
  std::string arrears = TRentalErpDB::FormatKes(p.arrears_after_kes);
  // A credit shows as a minus, the formatted absolute value and Cr; for example, -1500 prints as a
  // minus, the formatted 1500 and Cr. This is shorter than the A4 wording, which suits the 22-byte
  // value column.
  if (IsCredit(p.arrears_after_kes)) {
    arrears = "-";
    arrears += TRentalErpDB::FormatKes(std::fabs(p.arrears_after_kes));
    arrears += " Cr";
  }
  std::vector<std::string> lines;
  // Control bytes are blanked before the name is upper-cased and wrapped as centred lines.
  AddWrapped(lines, UpperAscii(PrintableText(s.agency_name)), true);
  AddWrapped(lines, PrintableText(s.address_line), true);
  lines.push_back(kDoubleRule);
  lines.push_back(CenterLine(deposit ? "SECURITY DEPOSIT ESCROW RECEIPT" : "OFFICIAL RENT & SERVICE RECEIPT"));
  lines.push_back(kSingleRule);
  lines.push_back(LabelValueLine("Receipt No:", PrintableText(p.receipt_no)));
  // Only the first 16 characters of created_at are printed.
  lines.push_back(LabelValueLine("Date:", FirstChars(PrintableText(p.created_at), 16)));
  lines.push_back(LabelValueLine("Unit Code:", PrintableText(p.unit_code)));
  // Property and tenant carry their label inside the wrapped text, because their values can run
  // past the 22-byte value column.
  AddWrapped(lines, std::string("Property: ").append(PrintableText(p.property_name)), false);
  AddWrapped(lines, std::string("Tenant: ").append(PrintableText(TenantDisplay(p))), false);
  lines.push_back(kSingleRule);
  lines.push_back(LabelValueLine("Channel:", PrintableText(p.payment_mode)));
  lines.push_back(LabelValueLine("Ref Code:", PrintableText(p.ref_code)));
  lines.push_back(LabelValueLine("Bucket:", deposit ? "Deposit Escrow" : "Rent & Service"));
  lines.push_back(kDoubleRule);
  lines.push_back(LabelValueLine("AMOUNT PAID:", TRentalErpDB::FormatKes(p.amount_kes)));
  lines.push_back(kDoubleRule);
  lines.push_back(LabelValueLine("Arrears After:", arrears));
  lines.push_back(LabelValueLine("Deposit Escrow:", TRentalErpDB::FormatKes(p.deposit_held_after_kes)));
  lines.push_back(kSingleRule);
  AddWrapped(lines, PrintableText(s.receipt_footer), true);

  // Lines are joined with CR LF, with no break after the last line. The loop below also drops any
  // trailing blanks or breaks, so the text ends on its last printed character.
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += lines[i];
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n')) text.pop_back();
  return text;
}
