// Landlord remittances: money sent to a landlord against the unit's net payable, with a voucher.
#include <cmath>

#include "ledger/posting_text.h"
#include "ledger/udb.h"

namespace {

using rmd::posting::TrimText;
using rmd::posting::UpperText;

}  // namespace

bool TRentalErpDB::RecordLandlordPayout(int32_t unitId, std::string_view paymentMode, std::string_view reference,
                                        double amount, std::string_view notes, TLandlordPayoutRecord& voucher,
                                        std::string& message) {
  Lock lock(*this);
  voucher = TLandlordPayoutRecord{};
  message.clear();

  const std::string ref = UpperText(TrimText(reference));
  if (ref.empty()) {
    message = "Remittance reference code (Bank EFT / M-Pesa B2C / Cheque Ref) is required.";
    return false;
  }
  // The shield and the balance are read inside the posting's transaction: nothing can slip between the
  // check and the write, not even from another program on the same file.
  Transaction tx(*this);
  std::string place;
  if (FindReferenceUse(ref, place)) {
    message = "DUPLICATE REF SHIELD: Reference \"" + ref + "\" was already recorded on " + place + ".";
    return false;
  }

  std::string landlordName;
  std::string landlordPhone;
  double available = 0;
  {
    auto st = Sql("SELECT landlord_name, landlord_phone, landlord_payable_kes FROM units WHERE id = :id LIMIT 1;");
    st->Bind("id", unitId);
    if (!st->Step()) {
      message = "Selected rental unit was not found.";
      return false;
    }
    landlordName = st->Text("landlord_name");
    landlordPhone = st->Text("landlord_phone");
    available = st->Double("landlord_payable_kes");
  }
  if (available <= 0.009) {
    message = "OVER-PAYOUT SHIELD: Unit currently has KES 0.00 verified net landlord payable balance.";
    return false;
  }
  // No amount means "pay out everything owed"; a negative amount is a typing slip, not a request for that.
  // (Written so that a value that is not a finite number is refused here too.)
  if (!(amount >= 0) || !std::isfinite(amount)) {
    message = "Remittance amount cannot be negative.";
    return false;
  }
  const double paid = amount <= 0.009 ? RoundKes(available) : RoundKes(amount);
  if (paid > available + 0.009) {
    message = "OVER-PAYOUT SHIELD: Requested payout (" + FormatKes(paid) +
              ") exceeds net landlord balance after commission & repairs (" + FormatKes(available) + ").";
    return false;
  }
  const double after = RoundKes(available - paid);

  const std::string number = NextDocumentNumber("LND", "landlord_payouts", "voucher_no");
  std::string mode = TrimText(paymentMode);
  if (mode.empty()) mode = "Bank EFT";
  const std::string now = NowText();

  {
    auto st = Sql("UPDATE units SET landlord_payable_kes = :lp WHERE id = :id;");
    st->Bind("lp", after).Bind("id", unitId);
    st->Run();
  }
  {
    auto st = Sql("INSERT INTO landlord_payouts (voucher_no, unit_id, landlord_name, landlord_phone, payment_mode, "
                  "ref_code, available_before_kes, amount_paid_kes, payable_after_kes, notes, created_at) "
                  "VALUES (:vn, :uid, :ln, :lp, :pm, :rc, :ab, :ap, :pa, :nt, :ca);");
    // The landlord's name and phone are kept as they stand today: a later edit of the unit leaves vouchers alone.
    st->Bind("vn", number).Bind("uid", unitId).Bind("ln", landlordName).Bind("lp", landlordPhone);
    st->Bind("pm", mode).Bind("rc", ref).Bind("ab", available).Bind("ap", paid).Bind("pa", after);
    st->Bind("nt", TrimText(notes)).Bind("ca", now);
    st->Run();
  }
  tx.Commit();
  return LoadLandlordPayout(number, voucher);
}

bool TRentalErpDB::LoadLandlordPayout(std::string_view voucherNo, TLandlordPayoutRecord& voucher) {
  Lock lock(*this);
  voucher = TLandlordPayoutRecord{};
  const std::string number = TrimText(voucherNo);
  if (number.empty()) return false;
  auto st = Sql("SELECT p.*, u.unit_code, u.property_name FROM landlord_payouts p JOIN units u ON u.id = p.unit_id "
                "WHERE p.voucher_no = :vn LIMIT 1;");
  st->Bind("vn", number);
  if (!st->Step()) return false;
  voucher.id = st->Int("id");
  voucher.voucher_no = st->Text("voucher_no");
  voucher.unit_id = st->Int("unit_id");
  voucher.unit_code = st->Text("unit_code");
  voucher.property_name = st->Text("property_name");
  voucher.landlord_name = st->Text("landlord_name");
  voucher.landlord_phone = st->Text("landlord_phone");
  voucher.payment_mode = st->Text("payment_mode");
  voucher.ref_code = st->Text("ref_code");
  voucher.available_before_kes = st->Double("available_before_kes");
  voucher.amount_paid_kes = st->Double("amount_paid_kes");
  voucher.payable_after_kes = st->Double("payable_after_kes");
  voucher.notes = st->Text("notes");
  voucher.created_at = st->Text("created_at");
  return true;
}
