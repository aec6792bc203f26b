// Work order, remittance voucher and move-out refund statement.
#include <gtest/gtest.h>

#include <string>

#include "documents/ureceipt.h"
#include "tests/support/document_fixtures.h"

namespace rmd::test {
namespace {

// Plain substring search; every check in this file only asserts that a fragment occurs somewhere
// in the output, not where it sits.
bool Has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// Checks each fragment on its own so one missing piece does not hide the rest; the scoped trace
// names the fragment that failed.
void ExpectAll(const std::string& html, std::initializer_list<std::string_view> parts) {
  for (std::string_view part : parts) {
    SCOPED_TRACE(part);
    EXPECT_TRUE(Has(html, part));
  }
}

// Renders the sample work order and pins the header, party lines, cost table, amount in words and
// sign-off labels; the approved cost of KES 2,450.00 appears both in the table and as the large
// total, and in words as Two Thousand Four Hundred Fifty.
TEST(WorkOrderTest, LandlordChargeShowsTheLandlordPayableAfterRepair) {
  const TRentalSettings s = SampleSettings();
  const std::string html = TReceiptFormatter::WorkOrderHtml(SampleWorkOrder(), s);
  // rfind with start position 0 can only match at index 0, so this asserts the document begins
  // with the shared styles for the default colour followed immediately by the paper div.
  EXPECT_EQ(html.rfind(TReceiptFormatter::DocumentStyles("#0d9488") + "<div class=\"jr-paper\">", 0), 0u);
  ExpectAll(html, {
                      "<h2 class=\"jr-title\">Acme Estates</h2>",
                      "<div class=\"jr-sub\">Moi Avenue, Nairobi &bull; EARB Reg. 0421</div>",
                      "<span class=\"jr-badge\">MAINTENANCE WORK ORDER</span>",
                      "<div style=\"font-size:16px;font-weight:900;margin-top:6px\">MNT-2026-0003</div>",
                      "<div class=\"jr-sub\">2026-11-06 09:15:00</div>",
                      "<strong>Unit &amp; Property:</strong> APT-B4 &mdash; Riverside Court",
                      "<strong>Landlord / Tenant:</strong> Jane Wanjiru / Peter Otieno",
                      "<strong>Assigned Artisan:</strong> Kamau Plumbing (+254722000111)",
                      "<strong>Cost Allocation:</strong> LANDLORD PAYABLE DEDUCTION &bull; Ref <code>MNT-REF-1</code>",
                      "<th>Repair / Maintenance Scope</th><th>Notes</th><th>Charged To</th>"
                      "<th class=\"jr-num\">Approved Cost</th>",
                      "<td><strong>Replace kitchen sink tap</strong></td><td>Verified Inspection</td>"
                      "<td><strong>LANDLORD</strong></td><td class=\"jr-num\"><strong>KES 2,450.00</strong></td>",
                      "<div style=\"font-weight:800\">Kenya Shillings Two Thousand Four Hundred Fifty Only</div>",
                      "<div class=\"jr-sub\">Net Landlord Payable After Repair: KES 8,800.00</div>",
                      "<div style=\"font-size:21px;font-weight:900\">KES 2,450.00</div>",
                      "<div class=\"jr-sign-line\">Property Lettings Officer</div>",
                      "<div class=\"jr-sign-line\">Artisan / Contractor Sign-Off</div>",
                      "<div class=\"jr-sign-line\">Senior Property Manager</div>",
                  });
  // The crest, barcode and stamp are compared against the formatter's own helpers, so these lines
  // check which arguments the work order passes (crest size 54, the work order number as barcode,
  // the creation date with the WORK ORDER label), not how they look.
  EXPECT_TRUE(Has(html, TReceiptFormatter::CrestHtml(s, 54)));
  EXPECT_TRUE(Has(html, TReceiptFormatter::BarcodeSvg("MNT-2026-0003")));
  EXPECT_TRUE(Has(html, TReceiptFormatter::StampSvg(s, "2026-11-06", "WORK ORDER")));
}

// Only a value equal to tenant when letter case is ignored takes the tenant path; every other
// value, including Agency, is treated as a landlord deduction.
TEST(WorkOrderTest, ChargeToTenantIsMatchedInAnyCase) {
  struct Case {
    std::string_view chargeTo;
    std::string_view allocation;
    std::string_view impact;
  };
  // Each case pairs a charge_to value with the allocation label and the impact line it should
  // select; the two tenant cases differ only in letter case.
  const Case cases[] = {
      {"TENANT", "TENANT DAMAGE / ARREARS CHARGE", "Updated Tenant Arrears: KES 3,000.00"},
      {"tenant", "TENANT DAMAGE / ARREARS CHARGE", "Updated Tenant Arrears: KES 3,000.00"},
      {"LANDLORD", "LANDLORD PAYABLE DEDUCTION", "Net Landlord Payable After Repair: KES 8,800.00"},
      {"Agency", "LANDLORD PAYABLE DEDUCTION", "Net Landlord Payable After Repair: KES 8,800.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chargeTo);
    TMaintenanceOrderRecord o = SampleWorkOrder();
    o.charge_to = std::string(c.chargeTo);
    const std::string html = TReceiptFormatter::WorkOrderHtml(o, SampleSettings());
    EXPECT_TRUE(Has(html, "<strong>Cost Allocation:</strong> " + std::string(c.allocation)));
    EXPECT_TRUE(Has(html, "<div class=\"jr-sub\">" + std::string(c.impact) + "</div>"));
    // The Charged To cell echoes the stored value as written, so lowercase tenant stays lowercase
    // even though it selected the tenant wording.
    EXPECT_TRUE(Has(html, "<td><strong>" + std::string(c.chargeTo) + "</strong></td>"));
  }
}

// Empty or blank fields get fixed placeholder wording rather than empty output.
TEST(WorkOrderTest, VacantUnitBlankPhoneAndBlankNotes) {
  TMaintenanceOrderRecord o = SampleWorkOrder();
  o.tenant_name = "";
  // Two blanks, not an empty string: the phone still counts as missing once trimmed, giving the On
  // File wording.
  o.artisan_phone = "  ";
  o.notes = "";
  const std::string html = TReceiptFormatter::WorkOrderHtml(o, SampleSettings());
  // An empty tenant name is shown as Vacant Unit beside the landlord, and empty notes fall back to
  // Verified Inspection in the Notes cell.
  ExpectAll(html, {"Jane Wanjiru / Vacant Unit", "Kamau Plumbing (On File)", "<td>Verified Inspection</td>"});
}

// The voucher lists the payable before remittance, the amount remitted and what is carried
// forward: 11,250.00 less 10,000.00 leaves the 1,250.00 that also appears as the remaining
// unremitted balance.
TEST(RemittanceVoucherTest, FiguresBeforeRemittedAndCarriedForward) {
  const TRentalSettings s = SampleSettings();
  const std::string html = TReceiptFormatter::RemittanceVoucherHtml(SampleVoucher(), s);
  ExpectAll(html, {
                      "<span class=\"jr-badge\">LANDLORD REMITTANCE VOUCHER</span>",
                      "<div style=\"font-size:16px;font-weight:900;margin-top:6px\">LND-2026-0002</div>",
                      "<div class=\"jr-sub\">2026-11-30 16:40:00</div>",
                      "<strong>Landlord:</strong> Jane Wanjiru (+254711222333)",
                      "<strong>Unit &amp; Property:</strong> APT-B4 &mdash; Riverside Court",
                      "<strong>Remittance Channel &amp; Ref:</strong> Bank Transfer &bull; <code>FT26310ABC</code>",
                      "<strong>Remaining Unremitted Balance:</strong> KES 1,250.00",
                      "<th>Remittance Settlement Line</th><th class=\"jr-num\">Amount (KES)</th>",
                      "<td>Verified Net Landlord Payable (After Agency Commission &amp; Approved Repairs)</td>"
                      "<td class=\"jr-num\">KES 11,250.00</td>",
                      "<td><strong>NET AMOUNT REMITTED TO LANDLORD</strong></td>"
                      "<td class=\"jr-num\"><strong>KES 10,000.00</strong></td>",
                      "<td>Closing Landlord Payable Balance Carried Forward</td><td class=\"jr-num\">KES 1,250.00</td>",
                      "<div style=\"font-weight:800\">Kenya Shillings Ten Thousand Only</div>",
                      "<div class=\"jr-sub\">Verified Net Landlord Disbursement</div>",
                      "<div style=\"font-size:22px;font-weight:900\">KES 10,000.00</div>",
                      "<div class=\"jr-sign-line\">Property Lettings Officer</div>",
                      "<div class=\"jr-sign-line\">Senior Property Manager</div>",
                      "<div class=\"jr-sign-line\">Principal Estate Agent</div>",
                  });
  EXPECT_TRUE(Has(html, TReceiptFormatter::BarcodeSvg("LND-2026-0002")));
  EXPECT_TRUE(Has(html, TReceiptFormatter::StampSvg(s, "2026-11-30", "REMITTED")));
  // With notes set, the voucher shows them as a sub line, which the default sample does not
  // exercise.
  TLandlordPayoutRecord v = SampleVoucher();
  v.notes = "November net rent";
  EXPECT_TRUE(Has(TReceiptFormatter::RemittanceVoucherHtml(v, s), "<div class=\"jr-sub\">November net rent</div>"));
}

// The number is MVR-, then the year taken from the refund date, then the id padded with zeros to
// four digits; a longer id such as 12345 is kept whole, not cut.
TEST(RefundStatementTest, NumberHasTheYearAndAtLeastFourDigits) {
  struct Case {
    int32_t id;
    std::string_view date;
    std::string_view want;
  };
  const Case cases[] = {
      {7, "2026-03-31", "MVR-2026-0007"},
      {12345, "2026-03-31", "MVR-2026-12345"},
      {1, "2027-01-01", "MVR-2027-0001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    // Only the id and the date change, so the year in the result follows the refund date alone, as
    // the 2027 case shows.
    TDepositRefundRecord r = SampleRefund();
    r.id = c.id;
    r.refund_date = std::string(c.date);
    EXPECT_EQ(TReceiptFormatter::RefundStatementNumber(r), c.want);
  }
}

// 25,000.00 held, less 3,000.00 arrears and 1,200.00 repair deduction, gives the 20,800.00 net
// refund shown in the table, in words and as the total; each deduction prints with a leading
// minus.
TEST(RefundStatementTest, DeductionsAreSubtractedOnTheWayToTheNetRefund) {
  const TRentalSettings s = SampleSettings();
  const std::string html = TReceiptFormatter::RefundStatementHtml(SampleRefund(), s);
  // Unlike the work order header, the refund statement puts phone and email on the address line
  // and the registration on a sub line of its own.
  ExpectAll(html, {
                      "<div class=\"jr-sub\">Moi Avenue, Nairobi &bull; 0712 345 678 | office@acme.example</div>",
                      "<div class=\"jr-sub\">EARB Reg. 0421</div>",
                      "<span class=\"jr-badge\">MOVE-OUT DEPOSIT REFUND STATEMENT</span>",
                      "<div style=\"font-size:16px;font-weight:900;margin-top:6px\">MVR-2026-0007</div>",
                      "<div class=\"jr-sub\">Settlement Date: 2026-03-31</div>",
                      "<strong>Unit &amp; Property:</strong> APT-B4 &mdash; Riverside Court",
                      "<strong>Outgoing Tenant:</strong> Peter Otieno",
                      "<strong>Deposit Held in Escrow:</strong> KES 25,000.00",
                      "<strong>Inspection &amp; Clearance Notes:</strong> Joint Move-Out Inspection &amp; Security "
                      "Deposit Escrow Reconciliation",
                      "<th>Move-Out Deposit Reconciliation Line</th><th class=\"jr-num\">Amount (KES)</th>",
                      "<td>Refundable Security Deposit Held in Escrow</td><td class=\"jr-num\">KES 25,000.00</td>",
                      "<td>Less Unpaid Rent &amp; Utility Sub-Meter Arrears Offset</td>"
                      "<td class=\"jr-num\">-KES 3,000.00</td>",
                      "<td>Less Joint Move-Out Inspection &amp; Repair Deduction</td>"
                      "<td class=\"jr-num\">-KES 1,200.00</td>",
                      "<td><strong>NET SECURITY DEPOSIT REFUNDABLE TO TENANT</strong></td>"
                      "<td class=\"jr-num\"><strong>KES 20,800.00</strong></td>",
                      "<div style=\"font-weight:800\">Kenya Shillings Twenty Thousand Eight Hundred Only</div>",
                      "<div style=\"font-size:11px;font-weight:800;color:#0f766e\">NET REFUND DUE</div>",
                      "<div style=\"font-size:22px;font-weight:900\">KES 20,800.00</div>",
                      "<div class=\"jr-sign-line\">Outgoing Tenant Sign-Off</div>",
                      "<div class=\"jr-sub\" style=\"margin-top:6px\">Official Property Office Receipt",
                  });
  // The barcode carries the statement number and the stamp uses the settlement date with the
  // CLEARED label.
  EXPECT_TRUE(Has(html, TReceiptFormatter::BarcodeSvg("MVR-2026-0007")));
  EXPECT_TRUE(Has(html, TReceiptFormatter::StampSvg(s, "2026-03-31", "CLEARED")));
}

// Zero deductions still print their rows, as -KES 0.00, rather than being dropped.
TEST(RefundStatementTest, ZeroDeductionsMissingPropertyAndOwnNotes) {
  TDepositRefundRecord r = SampleRefund();
  r.rent_arrears_kes = 0;
  r.damage_deduction_kes = 0;
  // The net refund is set by hand to match the zeroed deductions so the record stays consistent.
  r.net_refund_kes = 25000;
  // A blank property name falls back to the agency name after the unit code.
  r.property_name = " ";
  // Notes with surrounding blanks are trimmed, then replace the default inspection wording and
  // also appear as a sub line.
  r.notes = "  Keys returned, walls repainted  ";
  const std::string html = TReceiptFormatter::RefundStatementHtml(r, SampleSettings());
  ExpectAll(html, {
                      "Arrears Offset</td><td class=\"jr-num\">-KES 0.00</td>",
                      "Repair Deduction</td><td class=\"jr-num\">-KES 0.00</td>",
                      "APT-B4 &mdash; Acme Estates</div>",
                      "<strong>Inspection &amp; Clearance Notes:</strong> Keys returned, walls repainted</div>",
                      "<div class=\"jr-sub\">Keys returned, walls repainted</div>",
                  });
}

// Each posting document is rendered from the hostile fixtures and must contain every listed field
// only in escaped form; the field lists name which record and settings values each document
// prints.
TEST(PostingDocumentsTest, EveryValueIsEscaped) {
  const TRentalSettings s = HostileSettings();
  struct Case {
    std::string_view name;
    std::string html;
    std::vector<std::string_view> fields;
  };
  const Case cases[] = {
      {"work order",
       TReceiptFormatter::WorkOrderHtml(HostileWorkOrder(), s),
       {"agency", "address", "reg", "sign1", "sign2", "workOrder", "unit", "property", "landlord", "tenant", "issue",
        "artisan", "artisanPhone", "charge", "ref", "notes", "created"}},
      {"voucher",
       TReceiptFormatter::RemittanceVoucherHtml(HostileVoucher(), s),
       {"agency", "address", "reg", "sign1", "sign2", "sign3", "voucher", "unit", "property", "landlord",
        "landlordPhone", "mode", "ref", "notes", "created"}},
      {"refund",
       TReceiptFormatter::RefundStatementHtml(HostileRefund(), s),
       {"agency", "address", "phone", "reg", "sign1", "sign2", "footer", "date", "unit", "property", "tenant",
        "notes"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A raw tag, or an ampersand followed by an unescaped quote, would mean some value reached the
    // markup unchanged.
    EXPECT_FALSE(Has(c.html, "<b>"));
    EXPECT_FALSE(Has(c.html, "&\"x"));
    for (std::string_view field : c.fields) {
      SCOPED_TRACE(field);
      // Each field is expected as kHostileEscaped immediately followed by the field's name.
      EXPECT_TRUE(Has(c.html, std::string(kHostileEscaped) + std::string(field)));
    }
  }
}

// A logo data URI holding a double quote must not close the src attribute; the three posting
// documents and the rent receipt are all checked.
TEST(PostingDocumentsTest, HostileLogoStaysInsideItsAttribute) {
  TRentalSettings s = SampleSettings();
  s.logo_data_uri = "data:image/png;base64,AAAA\" onerror=\"alert(1)";
  for (const std::string& html : {TReceiptFormatter::WorkOrderHtml(SampleWorkOrder(), s),
                                  TReceiptFormatter::RemittanceVoucherHtml(SampleVoucher(), s),
                                  TReceiptFormatter::RefundStatementHtml(SampleRefund(), s),
                                  TReceiptFormatter::RentReceiptHtml(SampleRentPayment(), s)}) {
    // The quotes inside the URI come out as &quot;, so the onerror text stays part of the src
    // value.
    EXPECT_TRUE(Has(html, "<img src=\"data:image/png;base64,AAAA&quot; onerror=&quot;alert(1)\" alt=\"Agency Crest\""));
    // No raw quote-blank-onerror sequence may remain anywhere in the page.
    EXPECT_FALSE(Has(html, "\" onerror=\""));
  }
}

}  // namespace
}  // namespace rmd::test
