// Rent and deposit payments: receipts, the commission split and the deposit escrow.
#include <cmath>
#include <cstdio>

#include "ledger/udb.h"

namespace {

// Returns a view into the caller's text, not a copy, so it is only valid while that text lives.
// Every byte at or below the space counts as a blank, so "  QK7R2\t" gives "QK7R2" and a text of
// only blanks gives an empty view.
std::string_view TrimBlanks(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

// ASCII only: references and modes are Latin codes; other bytes pass through untouched.
std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Expects a row carrying every rent_payments column plus the unit_code, property_name,
// landlord_name, tenant_name and tenant_phone that LoadPayment joins in from units; each field is
// read by column name.
void FillPayment(const rmd::Statement& st, TRentPaymentRecord& p) {
  p.id = st.Int("id");
  p.receipt_no = st.Text("receipt_no");
  p.unit_id = st.Int("unit_id");
  p.unit_code = st.Text("unit_code");
  p.property_name = st.Text("property_name");
  p.landlord_name = st.Text("landlord_name");
  p.tenant_name = st.Text("tenant_name");
  p.tenant_phone = st.Text("tenant_phone");
  p.payment_mode = st.Text("payment_mode");
  p.ref_code = st.Text("ref_code");
  p.amount_kes = st.Double("amount_kes");
  p.is_security_deposit = st.Int("is_security_deposit") != 0;
  p.commission_pct = st.Double("commission_pct");
  p.commission_kes = st.Double("commission_kes");
  p.net_landlord_kes = st.Double("net_landlord_kes");
  p.arrears_after_kes = st.Double("arrears_after_kes");
  p.deposit_held_after_kes = st.Double("deposit_held_after_kes");
  p.landlord_payable_after_kes = st.Double("landlord_payable_after_kes");
  p.notes = st.Text("notes");
  p.created_at = st.Text("created_at");
}

}  // namespace

// Checks the input, then inside one transaction tests the reference, reads the unit's running
// balances, computes the new ones, updates the unit and inserts the receipt row. Any refusal
// returns before the commit, leaving no receipt and no changed balance. On success the stored
// receipt is reloaded into payment.
bool TRentalErpDB::RecordPayment(int32_t unitId, std::string_view paymentMode, std::string_view reference,
                                 double amount, bool isSecurityDeposit, std::string_view notes,
                                 TRentPaymentRecord& payment, std::string& message) {
  Lock lock(*this);
  payment = TRentPaymentRecord{};
  message.clear();

  // Not-a-number and infinity fail here too: rounding would otherwise turn them into a receipt for nothing.
  if (!(amount > 0.009) || !std::isfinite(amount)) {
    message = "Payment amount must be greater than KES 0.00.";
    return false;
  }
  std::string mode(TrimBlanks(paymentMode));
  // An all-blank mode is stored as the Paybill mode.
  if (mode.empty()) mode = "M-Pesa Paybill";
  std::string ref = UpperAscii(TrimBlanks(reference));
  // Only a mode containing CASH in any letter case, such as "Cash" or "petty cash", may come
  // without a reference.
  if (ref.empty() && UpperAscii(mode).find("CASH") == std::string::npos) {
    message = "M-Pesa or Bank transaction reference code is required.";
    return false;
  }

  // The shield and the unit's balances are read inside the posting's transaction, so nothing can slip
  // between the check and the write.
  Transaction tx(*this);
  std::string place;
  // A cash payment with no reference skips the shield here; it is given its receipt number as
  // reference further down.
  if (!ref.empty() && FindReferenceUse(ref, place)) {
    message = "DUPLICATE REF SHIELD: Reference \"" + ref + "\" was already used on " + place + ".";
    return false;
  }

  // These running totals on the unit row are the base every "after" figure is computed from.
  double commissionPct = 0, arrears = 0, depositHeld = 0, landlordPayable = 0, rentPaid = 0, commissionTotal = 0;
  {
    auto unit = Sql("SELECT * FROM units WHERE id = :id LIMIT 1;");
    unit->Bind("id", unitId);
    if (!unit->Step()) {
      message = "Selected rental unit was not found.";
      return false;
    }
    commissionPct = unit->Double("commission_pct");
    arrears = unit->Double("tenant_arrears_kes");
    depositHeld = unit->Double("security_deposit_held_kes");
    landlordPayable = unit->Double("landlord_payable_kes");
    rentPaid = unit->Double("total_rent_paid_kes");
    commissionTotal = unit->Double("total_commission_kes");
  }

  const double paid = RoundKes(amount);
  // Drawn only after the shield and unit checks pass, so a refused posting never asks for a
  // receipt number.
  const std::string receiptNo = NextDocumentNumber("RNT", "rent_payments", "receipt_no");
  // A cash payment without a reference is known by its own receipt number, which the shield then guards.
  if (ref.empty()) ref = receiptNo;
  const std::string createdAt = NowText();

  double commission = 0, netLandlord = 0;
  // Each "after" value starts as the current balance, so a deposit leaves arrears, payable, rent
  // paid and commission totals exactly as they were.
  double arrearsAfter = arrears, depositAfter = depositHeld, payableAfter = landlordPayable;
  double rentPaidAfter = rentPaid, commissionTotalAfter = commissionTotal;
  if (isSecurityDeposit) {
    // Deposits carry no commission and are not the landlord's: they are the tenant's money, held in escrow.
    depositAfter = RoundKes(depositHeld + paid);
  } else {
    // Worked case: 10,000 paid at 8% gives commission 800 and net 9,200; arrears of 12,000 fall to
    // 2,000 and the landlord's payable grows by 9,200.
    commission = RoundKes(commissionPct / 100.0 * paid);
    netLandlord = RoundKes(paid - commission);
    arrearsAfter = RoundKes(arrears - paid);  // may go below 0: a credit the next bills use up
    payableAfter = RoundKes(landlordPayable + netLandlord);
    rentPaidAfter = RoundKes(rentPaid + paid);
    commissionTotalAfter = RoundKes(commissionTotal + commission);
  }

  {
    // All five balances are written whether or not they changed, which keeps one statement for
    // both rent and deposits.
    auto update = Sql(
        "UPDATE units SET tenant_arrears_kes = :ta, security_deposit_held_kes = :sd, "
        "landlord_payable_kes = :lp, total_rent_paid_kes = :rp, total_commission_kes = :tc WHERE id = :id;");
    update->Bind("ta", arrearsAfter);
    update->Bind("sd", depositAfter);
    update->Bind("lp", payableAfter);
    update->Bind("rp", rentPaidAfter);
    update->Bind("tc", commissionTotalAfter);
    update->Bind("id", unitId);
    update->Run();
  }
  {
    auto insert = Sql(
        "INSERT INTO rent_payments (receipt_no, unit_id, payment_mode, ref_code, amount_kes, "
        "is_security_deposit, commission_pct, commission_kes, net_landlord_kes, "
        "arrears_after_kes, deposit_held_after_kes, landlord_payable_after_kes, notes, created_at) "
        "VALUES (:rn, :uid, :pm, :rc, :am, :isd, :cp, :ck, :nl, :aa, :da, :lpa, :nt, :ca);");
    insert->Bind("rn", receiptNo);
    insert->Bind("uid", unitId);
    insert->Bind("pm", mode);
    insert->Bind("rc", ref);
    insert->Bind("am", paid);
    insert->Bind("isd", isSecurityDeposit);
    // A deposit's receipt records a rate of 0 rather than the unit's rate, matching its zero
    // commission.
    insert->Bind("cp", isSecurityDeposit ? 0.0 : commissionPct);
    insert->Bind("ck", commission);
    insert->Bind("nl", netLandlord);
    insert->Bind("aa", arrearsAfter);
    insert->Bind("da", depositAfter);
    insert->Bind("lpa", payableAfter);
    insert->Bind("nt", TrimBlanks(notes));
    insert->Bind("ca", createdAt);
    insert->Run();
  }
  // The reload runs after the commit, so the result reports whether the receipt could be read
  // back, not whether it was stored.
  tx.Commit();
  return LoadPayment(receiptNo, payment);
}

// Fills payment with the receipt joined to its unit's names and phone; on a blank number or no
// match it returns false with payment reset.
bool TRentalErpDB::LoadPayment(std::string_view receiptNo, TRentPaymentRecord& payment) {
  Lock lock(*this);
  payment = TRentPaymentRecord{};
  std::string_view number = TrimBlanks(receiptNo);
  if (number.empty()) return false;
  auto st = Sql(
      "SELECT r.*, u.unit_code, u.property_name, u.landlord_name, u.tenant_name, u.tenant_phone "
      "FROM rent_payments r JOIN units u ON u.id = r.unit_id WHERE r.receipt_no = :rn LIMIT 1;");
  st->Bind("rn", number);
  if (!st->Step()) return false;
  FillPayment(*st, payment);
  return true;
}
