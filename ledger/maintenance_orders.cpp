// Maintenance work orders: a repair charged to the landlord's net payable or to the tenant's arrears.
#include <cmath>

#include "ledger/posting_text.h"
#include "ledger/udb.h"

namespace {

using rmd::posting::TrimText;
using rmd::posting::UpperText;

// The one place a landlord repair is checked against what the agency owes the landlord.
std::string OverDeductionMessage(double cost, double payable) {
  return "OVER-DEDUCTION SHIELD: Landlord repair cost (" + TRentalErpDB::FormatKes(cost) +
         ") exceeds available net landlord payable (" + TRentalErpDB::FormatKes(payable) + ").";
}

}  // namespace

bool TRentalErpDB::CreateMaintenanceOrder(int32_t unitId, std::string_view issueTitle, std::string_view artisanName,
                                          std::string_view artisanPhone, double cost, std::string_view chargeTo,
                                          std::string_view reference, std::string_view notes,
                                          TMaintenanceOrderRecord& order, std::string& message) {
  Lock lock(*this);
  order = TMaintenanceOrderRecord{};
  message.clear();

  const std::string title = TrimText(issueTitle);
  const std::string artisan = TrimText(artisanName);
  if (title.empty()) {
    message = "Please describe the maintenance issue or repair task.";
    return false;
  }
  if (artisan.empty()) {
    message = "Assigned artisan or contractor name is required.";
    return false;
  }
  // Written so that a value that is not a finite number fails the check too.
  if (!(cost > 0.009) || !std::isfinite(cost)) {
    message = "Work order cost must be greater than KES 0.00.";
    return false;
  }
  std::string target = UpperText(TrimText(chargeTo));
  if (target.empty()) target = "LANDLORD";
  if (target != "LANDLORD" && target != "TENANT") {
    message = "Charge target must be LANDLORD or TENANT.";
    return false;
  }
  std::string ref = UpperText(TrimText(reference));

  // The shield and the balances are read inside the posting's transaction: nothing can slip between the
  // check and the write, not even from another program on the same file.
  Transaction tx(*this);
  if (!ref.empty()) {
    std::string place;
    if (FindReferenceUse(ref, place)) {
      message = "DUPLICATE REF SHIELD: Reference \"" + ref + "\" was already used on " + place + ".";
      return false;
    }
  }

  const double amount = RoundKes(cost);
  const std::string phone = NormalizePhone(artisanPhone);

  double payable = 0;
  double arrears = 0;
  double repairs = 0;
  {
    auto st = Sql("SELECT landlord_payable_kes, tenant_arrears_kes, total_landlord_repairs_kes FROM units "
                  "WHERE id = :id LIMIT 1;");
    st->Bind("id", unitId);
    if (!st->Step()) {
      message = "Selected rental unit was not found.";
      return false;
    }
    payable = st->Double("landlord_payable_kes");
    arrears = st->Double("tenant_arrears_kes");
    repairs = st->Double("total_landlord_repairs_kes");
  }

  double payableAfter = payable;
  double arrearsAfter = arrears;
  double repairsAfter = repairs;
  if (target == "LANDLORD") {
    // The agency never deducts more for repairs than it holds for the landlord on this unit.
    if (amount > payable + 0.009) {
      message = OverDeductionMessage(amount, payable);
      return false;
    }
    payableAfter = RoundKes(payable - amount);
    repairsAfter = RoundKes(repairs + amount);
  } else {
    arrearsAfter = RoundKes(arrears + amount);
  }

  const std::string number = NextDocumentNumber("MNT", "maintenance_orders", "work_order_no");
  // An order without an outside reference is known by its own number, which then counts as used.
  if (ref.empty()) ref = number;
  const std::string now = NowText();

  {
    auto st = Sql("UPDATE units SET landlord_payable_kes = :lp, tenant_arrears_kes = :ta, "
                  "total_landlord_repairs_kes = :lr WHERE id = :id;");
    st->Bind("lp", payableAfter).Bind("ta", arrearsAfter).Bind("lr", repairsAfter).Bind("id", unitId);
    st->Run();
  }
  {
    auto st = Sql("INSERT INTO maintenance_orders (work_order_no, unit_id, issue_title, artisan_name, artisan_phone, "
                  "cost_kes, charge_to, ref_code, landlord_payable_after_kes, tenant_arrears_after_kes, notes, "
                  "created_at) VALUES (:wn, :uid, :it, :an, :ap, :ck, :ct, :rc, :lpa, :taa, :nt, :ca);");
    st->Bind("wn", number).Bind("uid", unitId).Bind("it", title).Bind("an", artisan).Bind("ap", phone);
    st->Bind("ck", amount).Bind("ct", target).Bind("rc", ref).Bind("lpa", payableAfter).Bind("taa", arrearsAfter);
    st->Bind("nt", TrimText(notes)).Bind("ca", now);
    st->Run();
  }
  tx.Commit();
  return LoadMaintenanceOrder(number, order);
}

bool TRentalErpDB::LoadMaintenanceOrder(std::string_view workOrderNo, TMaintenanceOrderRecord& order) {
  Lock lock(*this);
  order = TMaintenanceOrderRecord{};
  const std::string number = TrimText(workOrderNo);
  if (number.empty()) return false;
  auto st = Sql("SELECT m.*, u.unit_code, u.property_name, u.landlord_name, u.tenant_name FROM maintenance_orders m "
                "JOIN units u ON u.id = m.unit_id WHERE m.work_order_no = :wn LIMIT 1;");
  st->Bind("wn", number);
  if (!st->Step()) return false;
  order.id = st->Int("id");
  order.work_order_no = st->Text("work_order_no");
  order.unit_id = st->Int("unit_id");
  order.unit_code = st->Text("unit_code");
  order.property_name = st->Text("property_name");
  order.landlord_name = st->Text("landlord_name");
  order.tenant_name = st->Text("tenant_name");
  order.issue_title = st->Text("issue_title");
  order.artisan_name = st->Text("artisan_name");
  order.artisan_phone = st->Text("artisan_phone");
  order.cost_kes = st->Double("cost_kes");
  order.charge_to = st->Text("charge_to");
  order.ref_code = st->Text("ref_code");
  order.landlord_payable_after_kes = st->Double("landlord_payable_after_kes");
  order.tenant_arrears_after_kes = st->Double("tenant_arrears_after_kes");
  order.notes = st->Text("notes");
  order.created_at = st->Text("created_at");
  return true;
}
