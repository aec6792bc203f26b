// GET /api/state: everything the user interface shows, in one document rebuilt on every call.
#include <span>

#include "api/json_io.h"
#include "api/state_json.h"
#include "api/uapi.h"
#include "ledger/udb.h"

namespace rmd {

namespace {

// How ListToJson reads a column: Text and Number through the query's Text and Double getters,
// Integer through Int64, and Boolean through Int64 compared with zero.
enum class Kind { Text, Integer, Number, Boolean };

// One JSON member of a journal row and the result column it is read from by name. The array order
// of these entries is the order ListToJson writes the members in.
struct Field {
  const char* member;
  const char* column;
  Kind kind;
};

// One journal of the snapshot: its member, the query that fills it (newest first, with its limit) and the
// row fields in the order the user interface expects them.
struct JournalList {
  const char* member;
  const char* sql;
  // Only the columns listed here reach the snapshot. Any other column a SELECT * returns is
  // dropped.
  std::span<const Field> fields;
};

// Each column is looked up by name in the query's result. Renaming a column in the table or the
// query means changing its entry here as well.
constexpr Field kUnitFields[] = {
    {"id", "id", Kind::Integer},
    {"unitCode", "unit_code", Kind::Text},
    {"propertyName", "property_name", Kind::Text},
    {"landlordName", "landlord_name", Kind::Text},
    {"landlordPhone", "landlord_phone", Kind::Text},
    {"tenantName", "tenant_name", Kind::Text},
    {"tenantPhone", "tenant_phone", Kind::Text},
    {"occupancyStatus", "occupancy_status", Kind::Text},
    {"monthlyRentKES", "monthly_rent_kes", Kind::Number},
    {"garbageServiceKES", "garbage_service_kes", Kind::Number},
    {"securityDepositHeldKES", "security_deposit_held_kes", Kind::Number},
    {"commissionPct", "commission_pct", Kind::Number},
    {"tenantArrearsKES", "tenant_arrears_kes", Kind::Number},
    {"totalBilledKES", "total_billed_kes", Kind::Number},
    {"totalRentPaidKES", "total_rent_paid_kes", Kind::Number},
    {"totalCommissionKES", "total_commission_kes", Kind::Number},
    {"totalLandlordRepairsKES", "total_landlord_repairs_kes", Kind::Number},
    {"landlordPayableKES", "landlord_payable_kes", Kind::Number},
    {"lastBilledMonth", "last_billed_month", Kind::Text},
};

// unitCode, propertyName and tenantName come from the join with units. The other columns come from
// rent_payments. is_security_deposit is stored as an integer and leaves here as true or false.
constexpr Field kPaymentFields[] = {
    {"receiptNo", "receipt_no", Kind::Text},
    {"unitId", "unit_id", Kind::Integer},
    {"unitCode", "unit_code", Kind::Text},
    {"propertyName", "property_name", Kind::Text},
    {"tenantName", "tenant_name", Kind::Text},
    {"paymentMode", "payment_mode", Kind::Text},
    {"refCode", "ref_code", Kind::Text},
    {"amountKES", "amount_kes", Kind::Number},
    {"isSecurityDeposit", "is_security_deposit", Kind::Boolean},
    {"commissionKES", "commission_kes", Kind::Number},
    {"netLandlordKES", "net_landlord_kes", Kind::Number},
    {"arrearsAfterKES", "arrears_after_kes", Kind::Number},
    {"createdAt", "created_at", Kind::Text},
};

// The unit, property and tenant members come from the join with units. The rest come from the
// monthly_billings row.
constexpr Field kBillingFields[] = {
    {"invoiceNo", "invoice_no", Kind::Text},
    {"unitCode", "unit_code", Kind::Text},
    {"propertyName", "property_name", Kind::Text},
    {"tenantName", "tenant_name", Kind::Text},
    {"billingMonth", "billing_month", Kind::Text},
    {"rentKES", "rent_kes", Kind::Number},
    {"garbageServiceKES", "garbage_service_kes", Kind::Number},
    {"totalChargeKES", "total_charge_kes", Kind::Number},
    {"arrearsAfterKES", "arrears_after_kes", Kind::Number},
    {"createdAt", "created_at", Kind::Text},
};

// There is no tenant member: the maintenance query selects only unit_code and property_name from
// units.
constexpr Field kMaintenanceFields[] = {
    {"workOrderNo", "work_order_no", Kind::Text},
    {"unitCode", "unit_code", Kind::Text},
    {"propertyName", "property_name", Kind::Text},
    {"issueTitle", "issue_title", Kind::Text},
    {"artisanName", "artisan_name", Kind::Text},
    {"costKES", "cost_kes", Kind::Number},
    {"chargeTo", "charge_to", Kind::Text},
    {"createdAt", "created_at", Kind::Text},
};

// availableBeforeKES, amountPaidKES and payableAfterKES are stored per voucher, so each row shows
// the balance as it was at that payout.
constexpr Field kPayoutFields[] = {
    {"voucherNo", "voucher_no", Kind::Text},
    {"unitCode", "unit_code", Kind::Text},
    {"propertyName", "property_name", Kind::Text},
    {"landlordName", "landlord_name", Kind::Text},
    {"paymentMode", "payment_mode", Kind::Text},
    {"refCode", "ref_code", Kind::Text},
    {"availableBeforeKES", "available_before_kes", Kind::Number},
    {"amountPaidKES", "amount_paid_kes", Kind::Number},
    {"payableAfterKES", "payable_after_kes", Kind::Number},
    {"createdAt", "created_at", Kind::Text},
};

// id is the key of the parked item. /api/assign-unmatched takes an unmatchedId in its body to say
// which item to assign.
constexpr Field kUnmatchedFields[] = {
    {"id", "id", Kind::Integer},
    {"refCode", "ref_code", Kind::Text},
    {"senderPhone", "sender_phone", Kind::Text},
    {"senderName", "sender_name", Kind::Text},
    {"acctHint", "acct_hint", Kind::Text},
    {"amountKES", "amount_kes", Kind::Number},
};

// Only property_name and tenant_phone come from units, through a LEFT JOIN with COALESCE.
// unit_code and tenant_name are read from the reading row itself. A reading whose unit no longer
// exists still appears, with those two members as empty strings.
constexpr Field kReadingFields[] = {
    {"id", "id", Kind::Integer},
    {"readingDate", "reading_date", Kind::Text},
    {"unitId", "unit_id", Kind::Integer},
    {"unitCode", "unit_code", Kind::Text},
    {"propertyName", "property_name", Kind::Text},
    {"tenantName", "tenant_name", Kind::Text},
    {"tenantPhone", "tenant_phone", Kind::Text},
    {"utilityType", "utility_type", Kind::Text},
    {"prevReading", "prev_reading", Kind::Number},
    {"currReading", "curr_reading", Kind::Number},
    {"unitsUsed", "units_used", Kind::Number},
    {"ratePerUnit", "rate_per_unit", Kind::Number},
    {"billAmountKES", "bill_amount_kes", Kind::Number},
};

// As with readings, only propertyName comes from the LEFT JOIN, defaulting to an empty string.
// Every other member is the refund row's own column.
constexpr Field kRefundFields[] = {
    {"id", "id", Kind::Integer},
    {"refundDate", "refund_date", Kind::Text},
    {"unitId", "unit_id", Kind::Integer},
    {"unitCode", "unit_code", Kind::Text},
    {"propertyName", "property_name", Kind::Text},
    {"tenantName", "tenant_name", Kind::Text},
    {"depositHeldKES", "deposit_held_kes", Kind::Number},
    {"rentArrearsKES", "rent_arrears_kes", Kind::Number},
    {"damageDeductionKES", "damage_deduction_kes", Kind::Number},
    {"netRefundKES", "net_refund_kes", Kind::Number},
    {"notes", "notes", Kind::Text},
};

// In the order of the snapshot's members. Only the open Paybill items have no limit: every one of them
// needs the user's attention.
const JournalList kLists[] = {
    {"units", "SELECT * FROM units ORDER BY property_name ASC, unit_code ASC;", kUnitFields},
    {"recentPayments",
     "SELECT r.*, u.unit_code, u.property_name, u.tenant_name FROM rent_payments r "
     "JOIN units u ON u.id = r.unit_id ORDER BY r.id DESC LIMIT 50;",
     kPaymentFields},
    {"recentBillings",
     "SELECT b.*, u.unit_code, u.property_name, u.tenant_name FROM monthly_billings b "
     "JOIN units u ON u.id = b.unit_id ORDER BY b.id DESC LIMIT 40;",
     kBillingFields},
    {"maintenanceOrders",
     "SELECT m.*, u.unit_code, u.property_name FROM maintenance_orders m "
     "JOIN units u ON u.id = m.unit_id ORDER BY m.id DESC LIMIT 40;",
     kMaintenanceFields},
    {"landlordPayouts",
     "SELECT p.*, u.unit_code, u.property_name FROM landlord_payouts p "
     "JOIN units u ON u.id = p.unit_id ORDER BY p.id DESC LIMIT 40;",
     kPayoutFields},
    {"unmatchedMpesa", "SELECT * FROM mpesa_unmatched WHERE status = 'OPEN' ORDER BY id DESC;", kUnmatchedFields},
    {"utilityReadings",
     "SELECT r.*, COALESCE(u.property_name, '') AS property_name, COALESCE(u.tenant_phone, '') AS tenant_phone "
     "FROM utility_readings r LEFT JOIN units u ON u.id = r.unit_id ORDER BY r.id DESC LIMIT 100;",
     kReadingFields},
    {"depositRefunds",
     "SELECT d.*, COALESCE(u.property_name, '') AS property_name FROM deposit_refunds d "
     "LEFT JOIN units u ON u.id = d.unit_id ORDER BY d.id DESC LIMIT 100;",
     kRefundFields},
};

// Runs the list's query and builds one object per row, members in the list's field order. A query
// that returns no rows gives an empty array, never null. The query object q lives only for this
// loop.
Json ListToJson(TRentalErpDB& db, const JournalList& list) {
  Json rows = Json::array();
  for (auto q = db.OpenQuery(list.sql); !q->Eof(); q->Next()) {
    Json row = Json::object();
    for (const Field& f : list.fields) {
      switch (f.kind) {
        case Kind::Text:
          row[f.member] = q->Text(f.column);
          break;
        case Kind::Integer:
          row[f.member] = q->Int64(f.column);
          break;
        case Kind::Number:
          row[f.member] = q->Double(f.column);
          break;
        case Kind::Boolean:
          // Any nonzero stored value becomes true. For example, 1 and 2 both give true, and only 0
          // gives false.
          row[f.member] = q->Int64(f.column) != 0;
          break;
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Copies the portfolio figures one to one under the names the user interface reads. Nothing is
// computed here; for example, total_payouts_kes is sent as totalLandlordDisbursedKES.
Json KpisToJson(const TPortfolioStats& s) {
  Json k = Json::object();
  k["unitCount"] = s.unit_count;
  k["occupiedCount"] = s.occupied_count;
  k["vacantCount"] = s.vacant_count;
  k["monthlyRentRollKES"] = s.rent_roll_kes;
  k["totalBilledKES"] = s.total_billed_kes;
  k["totalRentCollectedKES"] = s.total_rent_paid_kes;
  k["totalTenantArrearsKES"] = s.total_arrears_kes;
  k["totalDepositsHeldKES"] = s.total_deposits_kes;
  k["totalCommissionEarnedKES"] = s.total_commission_kes;
  k["totalMaintenanceKES"] = s.total_maintenance_kes;
  k["totalLandlordPayableKES"] = s.total_landlord_payable_kes;
  k["totalLandlordDisbursedKES"] = s.total_payouts_kes;
  k["billingInvoiceCount"] = s.billing_count;
  k["paymentCount"] = s.payment_count;
  k["maintenanceCount"] = s.maintenance_count;
  k["payoutCount"] = s.payout_count;
  k["unmatchedMpesaCount"] = s.open_unmatched_count;
  return k;
}

Json Milestone(const char* code, const char* title, const char* desc, const char* icon, bool unlocked) {
  Json m = Json::object();
  m["code"] = code;
  m["title"] = title;
  m["desc"] = desc;
  m["icon"] = icon;
  m["unlocked"] = unlocked;
  return m;
}

// The weights add up to 100. An empty ledger scores 15, because having no open unmatched items
// counts. Units and invoices with no payments, two open unmatched items and no payouts score 25 +
// 20 = 45.
Json ProgressToJson(const TPortfolioStats& s) {
  int health = 0;
  if (s.unit_count > 0) health += 25;
  if (s.billing_count > 0) health += 20;
  if (s.payment_count > 0) health += 25;
  if (s.open_unmatched_count == 0) health += 15;
  if (s.payout_count > 0) health += 15;

  // Units are checked before invoices. A ledger with units but no billing reads "Ready to Bill
  // Rent". Once anything is billed it reads "Portfolio Active", even with no payments yet.
  const char* label = "Portfolio Active";
  if (s.unit_count == 0) {
    label = "Ready for Units";
  } else if (s.billing_count == 0) {
    label = "Ready to Bill Rent";
  }

  Json milestones = Json::array();
  milestones.push_back(Milestone(
      "dup_billing_shield", "Duplicate Month Billing Shield",
      "Bills occupied leases for YYYY-MM and blocks double-billing any unit in the same month", "fa-calendar-check",
      s.billing_count > 0));
  // Unlocked in every state of the ledger; no figure is checked.
  milestones.push_back(Milestone(
      "escrow_split", "Deposit Escrow Isolation",
      "Separates refundable tenant security deposits from commissionable landlord rent income", "fa-shield-halved",
      true));
  milestones.push_back(Milestone(
      "comm_waterfall", "Auto Commission Split",
      "Deducts management commission % automatically and credits verified net landlord payable", "fa-receipt",
      s.payment_count > 0));
  // Requires at least one unit. An empty ledger gets health points for having no open items but
  // does not unlock this milestone.
  milestones.push_back(Milestone("mpesa_clean", "Paybill Unit Code Matched",
                                 "Matches UnitCode (Rent) & UnitCode-DEP (Escrow) with zero unmatched M-Pesa items",
                                 "fa-bolt", s.unit_count > 0 && s.open_unmatched_count == 0));
  milestones.push_back(Milestone("payout_shield", "Over-Payout & Repair Guard",
                                 "Deducts landlord repairs and blocks remitting above verified net landlord balance",
                                 "fa-sack-dollar", s.payout_count > 0));

  Json p = Json::object();
  p["healthPct"] = health;
  p["statusLabel"] = label;
  p["milestones"] = std::move(milestones);
  return p;
}

// Ignores the request and rebuilds the whole document on every call; nothing is cached between
// calls.
ApiReply GetState(ApiContext& ctx, const ApiRequest&) { return SendJson(BuildStateJson(ctx.db), 200); }

const Route kRoutes[] = {
    {"GET", "/api/state", &GetState},
};

}  // namespace

// Copies every setting under its camelCase member as stored, with no checks or defaults applied
// here.
Json SettingsToJson(const TRentalSettings& s) {
  Json j = Json::object();
  j["agencyName"] = s.agency_name;
  j["agencyPreset"] = s.agency_preset;
  j["tagline"] = s.tagline;
  j["addressLine"] = s.address_line;
  j["phoneEmail"] = s.phone_email;
  j["agencyRegInfo"] = s.agency_reg_info;
  j["paybillBankInfo"] = s.paybill_bank_info;
  j["propertyLabel"] = s.property_label;
  j["unitLabel"] = s.unit_label;
  j["serviceChargeLabel"] = s.service_charge_label;
  j["defaultCommissionPct"] = s.default_commission_pct;
  j["defaultGarbageServiceKES"] = s.default_garbage_kes;
  j["receiptFooter"] = s.receipt_footer;
  j["logoDataURI"] = s.logo_data_uri;
  j["brandColor"] = s.brand_color;
  j["sign1Title"] = s.sign1_title;
  j["sign2Title"] = s.sign2_title;
  j["sign3Title"] = s.sign3_title;
  return j;
}

Json BuildStateDocument(TRentalErpDB& db) {
  // Held across every read: no other writer of this process can land between the figures and the lists.
  TRentalErpDB::Lock lock(db);
  // Settings and figures are read before the journal lists, but all inside the same lock, so the
  // KPI counts agree with the rows listed.
  const TRentalSettings settings = db.LoadSettings();
  const TPortfolioStats stats = db.GetPortfolioStats();
  Json state = Json::object();
  state["settings"] = SettingsToJson(settings);
  state["kpis"] = KpisToJson(stats);
  state["progress"] = ProgressToJson(stats);
  // The eight queries run one after another in kLists order while the lock is still held.
  for (const JournalList& list : kLists) state[list.member] = ListToJson(db, list);
  return state;
}

// The lock is a local of BuildStateDocument, so it is released before DumpJson serialises the
// text. Serialisation does not hold up other ledger writers.
std::string BuildStateJson(TRentalErpDB& db) { return DumpJson(BuildStateDocument(db)); }

// kRoutes has static storage, so the returned span stays valid for the program's lifetime.
std::span<const Route> StateRoutes() { return kRoutes; }

}  // namespace rmd
