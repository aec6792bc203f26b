// The A4 rent receipt and the 42-column thermal receipt.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "documents/ureceipt.h"
#include "tests/support/document_fixtures.h"

namespace rmd::test {
namespace {

// Splits on CRLF, the thermal line ending; text without a CRLF yields one element, and a trailing
// CRLF would yield a final empty string, so comparing whole vectors also proves the receipt has no
// trailing line break.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  for (;;) {
    size_t end = text.find("\r\n", pos);
    // When end is npos, substr takes the rest of the text as the last line.
    lines.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    if (end == std::string::npos) break;
    // Skips both bytes of the CRLF.
    pos = end + 2;
  }
  return lines;
}

bool Has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// Pins every label and figure on the A4 rent receipt for the sample payment, from the header and
// tagline through the table row and amount in words to the footer.
TEST(RentReceiptTest, RentReceiptCarriesEveryFigureAndLabel) {
  const TRentalSettings s = SampleSettings();
  const TRentPaymentRecord p = SampleRentPayment();
  const std::string html = TReceiptFormatter::RentReceiptHtml(p, s);

  // Starts-with check: the receipt opens with the default-colour styles and then the paper div.
  EXPECT_EQ(html.rfind(TReceiptFormatter::DocumentStyles("#0d9488") + "<div class=\"jr-paper\">", 0), 0u);
  // The agency commission shows with one decimal place, and the amount received, arrears after and
  // deposit held each sit in their own numeric cell.
  const char* const want[] = {
      "<h2 class=\"jr-title\">Acme Estates</h2>",
      "<div class=\"jr-sub\">Homes that work</div>",
      "<div class=\"jr-sub\">Moi Avenue, Nairobi &bull; EARB Reg. 0421</div>",
      "<span class=\"jr-badge\">OFFICIAL RENT &amp; ARREARS RECEIPT</span>",
      "<div style=\"font-size:16px;font-weight:900;margin-top:6px\">RNT-2026-0001</div>",
      "<div class=\"jr-sub\">2026-11-05 14:03:09</div>",
      "<strong>Unit / House Code:</strong> APT-B4 &mdash; Riverside Court",
      "<strong>Tenant &amp; Phone:</strong> Peter Otieno (+254712345678)",
      "<strong>Payment Channel &amp; Ref:</strong> M-Pesa Paybill &bull; <code>QK12ABC345</code>",
      "<strong>Ledger Allocation:</strong> Applied to Tenant Rent Roll (Agency Comm 10.0%)",
      "<th>Receipt Particulars</th><th>Notes</th><th class=\"jr-num\">Amount Received</th>"
      "<th class=\"jr-num\">Arrears Balance After</th><th class=\"jr-num\">Deposit Held Escrow</th>",
      "<td><strong>Monthly Rent &amp; Garbage &amp; Common Service Fee Settlement</strong></td>"
      "<td>Verified Receipt</td><td class=\"jr-num\"><strong>KES 12,500.00</strong></td>"
      "<td class=\"jr-num\">KES 3,000.00</td><td class=\"jr-num\">KES 25,000.00</td>",
      "<div style=\"font-size:11.5px;color:#475569;font-weight:700\">AMOUNT IN WORDS</div>",
      "<div style=\"font-weight:800\">Kenya Shillings Twelve Thousand Five Hundred Only</div>",
      "<div style=\"font-size:11.5px;color:#475569;margin-top:3px\">Paybill 522522 Acc: unit code</div>",
      "<div style=\"font-size:11px;font-weight:800;color:#0f766e\">TOTAL RECEIPTED</div>",
      "<div style=\"font-size:22px;font-weight:900\">KES 12,500.00</div>",
      "<div class=\"jr-sign-line\">Property Lettings Officer</div>",
      "<div class=\"jr-sign-line\">Tenant / Payer Signature</div>",
      "<div class=\"jr-sign-line\">Senior Property Manager</div>",
      "<div class=\"jr-sub\" style=\"margin-top:6px\">Official Property Office Receipt \xE2\x80\x94 Retain for "
      "Lease &amp; Deposit Escrow Audit</div>",
  };
  for (const char* part : want) {
    SCOPED_TRACE(part);
    EXPECT_TRUE(Has(html, part));
  }
  // The rent receipt uses crest size 58, against 54 on the work order; the stamp carries the
  // payment date with the RECEIPTED label.
  EXPECT_TRUE(Has(html, TReceiptFormatter::CrestHtml(s, 58)));
  EXPECT_TRUE(Has(html, TReceiptFormatter::BarcodeSvg("RNT-2026-0001")));
  EXPECT_TRUE(Has(html, TReceiptFormatter::StampSvg(s, "2026-11-05", "RECEIPTED")));
}

// Each section class must first appear after the previous one, so the skeleton keeps its order
// whatever the content.
TEST(RentReceiptTest, SkeletonPartsComeInOrder) {
  const std::string html = TReceiptFormatter::RentReceiptHtml(SampleRentPayment(), SampleSettings());
  const char* const order[] = {"class=\"jr-paper\"", "class=\"jr-hdr\"",   "class=\"jr-brand\"",
                               "class=\"jr-docbox\"", "class=\"jr-grid\"",  "class=\"jr-table-wrap\"",
                               "class=\"jr-tot\"",    "class=\"jr-signs\"", "class=\"jr-foot\""};
  // Starting from 0 also requires the paper div not to sit at index 0, which holds because the
  // styles come first.
  size_t last = 0;
  for (const char* part : order) {
    SCOPED_TRACE(part);
    size_t at = html.find(part);
    ASSERT_NE(at, std::string::npos);
    EXPECT_GT(at, last);
    last = at;
  }
  // The document ends by closing a div, with nothing after it.
  EXPECT_EQ(html.substr(html.size() - 6), "</div>");
}

// A deposit payment changes the badge, the table row wording, the ledger allocation and the
// thermal bucket.
TEST(RentReceiptTest, DepositPaymentIsWordedAsEscrow) {
  TRentPaymentRecord p = SampleRentPayment();
  p.is_security_deposit = true;
  p.commission_pct = 0;
  const std::string html = TReceiptFormatter::RentReceiptHtml(p, SampleSettings());
  const std::string thermal = TReceiptFormatter::ThermalReceiptText(p, SampleSettings());
  EXPECT_TRUE(Has(html, "<span class=\"jr-badge\">SECURITY DEPOSIT ESCROW RECEIPT</span>"));
  EXPECT_TRUE(Has(html, "<strong>Refundable Tenant Security Deposit (Held in Escrow \xE2\x80\x94 0% Rent "
                        "Commission)</strong>"));
  EXPECT_TRUE(Has(html, "<strong>Ledger Allocation:</strong> Credited to Refundable Deposit Escrow"));
  // The 31-character title is centred with 5 leading blanks, (42 - 31) / 2 rounded down, and no
  // trailing padding.
  EXPECT_TRUE(Has(thermal, "\r\n     SECURITY DEPOSIT ESCROW RECEIPT\r\n"));
  EXPECT_TRUE(Has(thermal, "\r\nBucket:                     Deposit Escrow\r\n"));
}

// A negative arrears balance is a prepaid credit: the A4 shows its absolute value with a Prepaid
// Credit note, the thermal line a minus sign and Cr.
TEST(RentReceiptTest, ArrearsDisplayShowsACreditAsSuch) {
  struct Case {
    double arrears;
    std::string_view a4;
    std::string_view thermal;
  };
  const Case cases[] = {
      {-500, "KES 500.00 (Prepaid Credit)", "Arrears After:              -KES 500.00 Cr"},
      {-0.005, "KES 0.00", "Arrears After:                    KES 0.00"},
      {-0.01, "KES 0.01 (Prepaid Credit)", "Arrears After:                -KES 0.01 Cr"},
      {0, "KES 0.00", "Arrears After:                    KES 0.00"},
      {1234.5, "KES 1,234.50", "Arrears After:                KES 1,234.50"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arrears);
    TRentPaymentRecord p = SampleRentPayment();
    p.arrears_after_kes = c.arrears;
    const std::string html = TReceiptFormatter::RentReceiptHtml(p, SampleSettings());
    EXPECT_TRUE(Has(html, "<td class=\"jr-num\">" + std::string(c.a4) + "</td>"));
    // The thermal line is matched whole, so its right alignment to 42 columns is checked too: for
    // -500 that is 14 label characters, 14 blanks and 14 value characters.
    std::vector<std::string> lines = Lines(TReceiptFormatter::ThermalReceiptText(p, SampleSettings()));
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::string(c.thermal)), lines.end());
  }
}

// Blank values, including one holding a tab, count as missing.
TEST(RentReceiptTest, VacantUnitAndBlankNotes) {
  TRentPaymentRecord p = SampleRentPayment();
  p.tenant_name = "   ";
  p.notes = " \t ";
  const std::string html = TReceiptFormatter::RentReceiptHtml(p, SampleSettings());
  // A blank tenant reads Current Occupant here, not the Vacant Unit wording of the work order, on
  // both A4 and thermal.
  EXPECT_TRUE(Has(html, "<strong>Tenant &amp; Phone:</strong> Current Occupant (+254712345678)"));
  EXPECT_TRUE(Has(html, "<td>Verified Receipt</td>"));
  EXPECT_TRUE(Has(TReceiptFormatter::ThermalReceiptText(p, SampleSettings()), "\r\nTenant: Current Occupant\r\n"));
  // Real notes replace the Verified Receipt default in the Notes cell.
  p.notes = "Paid at the office";
  EXPECT_TRUE(Has(TReceiptFormatter::RentReceiptHtml(p, SampleSettings()), "<td>Paid at the office</td>"));
}

// Expects the whole thermal receipt line by line: centred uppercase agency and address, label
// lines right-aligned to 42 columns, the date cut to minutes, property and tenant as left-aligned
// wrapped text, and the footer wrapped and centred.
TEST(RentReceiptTest, ThermalReceiptLineByLine) {
  const std::string text = TReceiptFormatter::ThermalReceiptText(SampleRentPayment(), SampleSettings());
  // The footer breaks at the blank after the em dash: the first line is 36 bytes, the dash
  // counting as three, so it gets 3 blanks of centring, and the 39-byte second line gets 1.
  const std::vector<std::string> want = {
      "               ACME ESTATES",
      "           Moi Avenue, Nairobi",
      "==========================================",
      "     OFFICIAL RENT & SERVICE RECEIPT",
      "------------------------------------------",
      "Receipt No:                  RNT-2026-0001",
      "Date:                     2026-11-05 14:03",
      "Unit Code:                          APT-B4",
      "Property: Riverside Court",
      "Tenant: Peter Otieno",
      "------------------------------------------",
      "Channel:                    M-Pesa Paybill",
      "Ref Code:                       QK12ABC345",
      "Bucket:                     Rent & Service",
      "==========================================",
      "AMOUNT PAID:                 KES 12,500.00",
      "==========================================",
      "Arrears After:                KES 3,000.00",
      "Deposit Escrow:              KES 25,000.00",
      "------------------------------------------",
      "   Official Property Office Receipt \xE2\x80\x94",
      " Retain for Lease & Deposit Escrow Audit",
  };
  EXPECT_EQ(Lines(text), want);
}

// A blank footer adds no wrapped lines, so the text ends with a CRLF and 42 dashes, 44 bytes, and
// nothing after.
TEST(RentReceiptTest, EmptyFooterEndsWithTheDashedLine) {
  TRentalSettings s = SampleSettings();
  s.receipt_footer = "  ";
  const std::string text = TReceiptFormatter::ThermalReceiptText(SampleRentPayment(), s);
  EXPECT_EQ(text.substr(text.size() - 44), "\r\n" + std::string(42, '-'));
}

// A label-value line puts the trimmed label on the left and the trimmed value flush right within
// 42 columns.
TEST(ThermalLineTest, LabelValueLines) {
  struct Case {
    std::string_view label;
    std::string_view value;
    std::string_view want;
  };
  // Unit Code case: the 26-letter value keeps its first 22 letters, leaving 10 label characters
  // and 10 blanks. Long label case: 42 minus the 8-character value minus one blank leaves 33 label
  // characters. An empty label and value give 42 blanks.
  const Case cases[] = {
      {"Receipt No:", "RCT-2026-0001", "Receipt No:                  RCT-2026-0001"},
      // A value is cut to 22 characters.
      {"Unit Code:", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "Unit Code:          ABCDEFGHIJKLMNOPQRSTUV"},
      // A long label is cut so one blank still separates it from the value.
      {"A very long label that goes on and on and on", "KES 1.00", "A very long label that goes on an KES 1.00"},
      {"  Date: ", "  2026-11-05 ", "Date:                           2026-11-05"},
      {"", "", std::string_view("                                          ")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string line = TReceiptFormatter::LabelValueLine(c.label, c.value);
    EXPECT_EQ(line, c.want);
    // Every case must also stay within 42 bytes.
    EXPECT_LE(line.size(), 42u);
  }
}

// Centring trims the text and pads on the left by half the spare width rounded down, 19 blanks for
// ABC, adding nothing on the right; text over 42 bytes is cut rather than centred, and empty text
// gives 21 blanks.
TEST(ThermalLineTest, CenterLines) {
  EXPECT_EQ(TReceiptFormatter::CenterLine("  ABC "), std::string(19, ' ') + "ABC");
  EXPECT_EQ(TReceiptFormatter::CenterLine(std::string(50, 'x')), std::string(42, 'x'));
  EXPECT_EQ(TReceiptFormatter::CenterLine(""), std::string(21, ' '));
  // 44 bytes whose 42nd is inside the em dash: the cut moves back to the dash's start.
  EXPECT_EQ(TReceiptFormatter::CenterLine(std::string(41, 'x') + "\xE2\x80\x94"), std::string(41, 'x'));
}

// Wrapping breaks at the last blank at or before column 42, but only when that blank lies past
// column 12; otherwise it cuts at 42 bytes, stepping back to the start of a multi-byte character.
TEST(ThermalLineTest, WrappingBreaksAtBlanksOrHard) {
  struct Case {
    std::string_view text;
    bool centred;
    std::vector<std::string> want;
  };
  // In the second case the first line is 39 characters and the blank it broke at goes to neither
  // line; blank-only input adds no lines, and the centred case pads short with 18 blanks.
  const Case cases[] = {
      // 60 characters without a blank after column 12: hard break at 42.
      {"Property: ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ",
       false,
       {"Property: ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEF", "GHIJKLMNOPQRSTUVWXYZ"}},
      // The last blank at or before column 42.
      {"one two three four five six seven eight nine ten", false,
       {"one two three four five six seven eight", "nine ten"}},
      // A blank before column 13 does not count.
      {"abc defghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz", false,
       {"abc defghijklmnopqrstuvwxyzabcdefghijklmno", "pqrstuvwxyz"}},
      // A hard cut that would split the em dash moves back to its first byte.
      {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\xE2\x80\x94yz", false,
       {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "\xE2\x80\x94yz"}},
      {"   ", false, {}},
      {"short", true, {std::string(18, ' ') + "short"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> lines;
    TReceiptFormatter::AddWrapped(lines, c.text, c.centred);
    EXPECT_EQ(lines, c.want);
  }
}

// Builds names from rotating multi-byte and single-byte pieces, lengths 1 to 197 in steps of 7
// with five rotations, puts them in every printed field and requires each line to stay within 42
// bytes and the text and every line to be valid UTF-8.
TEST(ThermalLineTest, NoLineIsWiderThan42AndNoCharacterIsSplit) {
  // Names of multi-byte letters and dashes, with and without blanks, from 1 to 200 characters.
  const std::string pieces[] = {"\xC3\x91", "\xE2\x80\x94", "\xF0\x9F\x8F\xA0", "a", " "};
  for (size_t length = 1; length <= 200; length += 7) {
    for (size_t offset = 0; offset < 5; ++offset) {
      std::string name;
      for (size_t i = 0; i < length; ++i) name += pieces[(i * 3 + offset) % 5];
      SCOPED_TRACE(name);
      TRentalSettings s = SampleSettings();
      s.agency_name = name;
      s.address_line = name;
      // The footer places an em dash between two copies so wrapping meets a multi-byte dash next
      // to blanks.
      s.receipt_footer = name + " \xE2\x80\x94 " + name;
      TRentPaymentRecord p = SampleRentPayment();
      p.property_name = name;
      p.tenant_name = name;
      p.unit_code = name;
      p.payment_mode = name;
      p.ref_code = name;
      const std::string text = TReceiptFormatter::ThermalReceiptText(p, s);
      EXPECT_TRUE(IsValidUtf8(text));
      for (const std::string& line : Lines(text)) {
        EXPECT_LE(line.size(), 42u) << line;
        EXPECT_TRUE(IsValidUtf8(line)) << line;
      }
    }
  }
}

// An escape byte in a name must not reach the output; it shows up as a blank between Peter and p.
TEST(ThermalLineTest, ControlCharactersNeverReachThePrinter) {
  TRentPaymentRecord p = SampleRentPayment();
  // The literal is split after \x1B so the hex escape ends there, and the explicit length 7 keeps
  // all seven bytes.
  p.tenant_name = std::string("Peter\x1B" "p", 7) + "\r\nOtieno";
  const std::string text = TReceiptFormatter::ThermalReceiptText(p, SampleSettings());
  EXPECT_EQ(text.find('\x1B'), std::string::npos);
  EXPECT_TRUE(Has(text, "\r\nTenant: Peter p"));
}

// On A4 every printed value is escaped; the thermal text is plain and carries the same values raw.
TEST(RentReceiptTest, EveryValueIsEscapedOnA4AndPlainOnThermal) {
  const TRentalSettings s = HostileSettings();
  const TRentPaymentRecord p = HostileRentPayment();
  const std::string html = TReceiptFormatter::RentReceiptHtml(p, s);
  EXPECT_FALSE(Has(html, "<b>"));
  EXPECT_FALSE(Has(html, "&\"x"));
  const char* const printed[] = {"agency",  "tagline", "address", "reg",   "paybill",   "unitLabel",
                                 "serviceLabel", "footer", "sign1", "sign2", "receipt", "unit",
                                 "property", "tenant", "tenantPhone", "mode", "ref", "notes", "created"};
  for (const char* field : printed) {
    SCOPED_TRACE(field);
    EXPECT_TRUE(Has(html, std::string(kHostileEscaped) + field));
  }
  // A hostile brand colour falls back to the standard teal.
  EXPECT_TRUE(Has(html, "border-bottom:3px solid #0d9488;"));

  // The thermal header prints the agency name uppercased with its markup characters unchanged, and
  // the tenant line holds the raw value.
  const std::string thermal = TReceiptFormatter::ThermalReceiptText(p, s);
  EXPECT_TRUE(Has(thermal, "Tenant: " + std::string(kHostile) + "tenant"));
  EXPECT_TRUE(Has(thermal, "<B>&\"XAGENCY"));
}

}  // namespace
}  // namespace rmd::test
