// Endpoints of the postings group: work orders, remittances, sub-meter readings, move-out refunds, escalations.
#include <charconv>

#include "api/json_io.h"
#include "api/uapi.h"
#include "documents/ureceipt.h"
#include "ledger/udb.h"

namespace rmd {

namespace {

// A query field read as a plain decimal integer; anything else (absent, blank, letters, out of range) is 0.
int32_t DecimalParam(const ApiRequest& req, const std::string& name) {
  const std::string text = req.Param(name);
  std::string_view digits = text;
  // from_chars rejects a leading plus, so one is stripped here by hand.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  // A second plus, as in "++5", or a lone "+" gives 0.
  if (digits.empty() || digits.front() == '+') return 0;
  int32_t value = 0;
  // A leading minus is accepted, so "-3" gives -3; a value past int32 reports out_of_range and
  // gives 0.
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 10);
  // Trailing text such as "12abc" stops before the end and gives 0, and so does a leading space.
  if (ec != std::errc() || end != digits.data() + digits.size()) return 0;
  return value;
}

// Settings are loaded when the reply is built, so a work order shown again carries the current
// agency details; the HTML is built while the request lock is still held.
ApiReply WorkOrderReply(ApiContext& ctx, const TMaintenanceOrderRecord& order) {
  const TRentalSettings settings = ctx.db.LoadSettings();
  Json body = OkObject();
  body["workOrderNo"] = order.work_order_no;
  body["workOrderHTML"] = TReceiptFormatter::WorkOrderHtml(order, settings);
  return SendJson(body);
}

// Like WorkOrderReply: current settings, built under the request lock.
ApiReply VoucherReply(ApiContext& ctx, const TLandlordPayoutRecord& voucher) {
  const TRentalSettings settings = ctx.db.LoadSettings();
  Json body = OkObject();
  body["voucherNo"] = voucher.voucher_no;
  body["voucherHTML"] = TReceiptFormatter::RemittanceVoucherHtml(voucher, settings);
  return SendJson(body);
}

// Absent keys fall back to empty text, 0, or "LANDLORD" for chargeTo; whether those values make a
// valid order is decided by CreateMaintenanceOrder, whose message becomes the 400.
ApiReply PostMaintenance(ApiContext& ctx, const ApiRequest& req) {
  auto in = ParseJsonObject(req.body);
  if (!in) return BadBodyReply();
  const std::string notes = JsonText(*in, "notes");
  const std::string refCode = JsonText(*in, "refCode");
  const std::string chargeTo = JsonText(*in, "chargeTo", "LANDLORD");
  const double cost = JsonNumber(*in, "costKES");
  const std::string artisanPhone = JsonText(*in, "artisanPhone");
  const std::string artisanName = JsonText(*in, "artisanName");
  const std::string issueTitle = JsonText(*in, "issueTitle");
  const int32_t unitId = JsonInt(*in, "unitId");

  TMaintenanceOrderRecord order;
  std::string message;
  // order and message are filled by the call; order is used only on success.
  if (!ctx.db.CreateMaintenanceOrder(unitId, issueTitle, artisanName, artisanPhone, cost, chargeTo, refCode, notes,
                                     order, message)) {
    // Every failure from the ledger is reported as 400, whatever its cause.
    return ErrorReply(message, 400);
  }
  return WorkOrderReply(ctx, order);
}

ApiReply GetMaintenanceView(ApiContext& ctx, const ApiRequest& req) {
  TMaintenanceOrderRecord order;
  // An absent no parameter passes the empty string to the lookup.
  if (!ctx.db.LoadMaintenanceOrder(req.Param("no"), order)) {
    return ErrorReply("Maintenance work order not found.", 404);
  }
  return WorkOrderReply(ctx, order);
}

// Same pattern as maintenance: defaults here, rules in RecordLandlordPayout, its message as the
// 400.
ApiReply PostLandlordPayout(ApiContext& ctx, const ApiRequest& req) {
  auto in = ParseJsonObject(req.body);
  if (!in) return BadBodyReply();
  const std::string notes = JsonText(*in, "notes");
  const double amount = JsonNumber(*in, "amountKES");
  const std::string refCode = JsonText(*in, "refCode");
  const std::string paymentMode = JsonText(*in, "paymentMode", "Bank EFT");
  const int32_t unitId = JsonInt(*in, "unitId");

  TLandlordPayoutRecord voucher;
  std::string message;
  if (!ctx.db.RecordLandlordPayout(unitId, paymentMode, refCode, amount, notes, voucher, message)) {
    return ErrorReply(message, 400);
  }
  return VoucherReply(ctx, voucher);
}

ApiReply GetLandlordPayoutView(ApiContext& ctx, const ApiRequest& req) {
  TLandlordPayoutRecord voucher;
  if (!ctx.db.LoadLandlordPayout(req.Param("no"), voucher)) {
    return ErrorReply("Landlord remittance voucher not found.", 404);
  }
  return VoucherReply(ctx, voucher);
}

// Readings and rate default to 0; the units used, bill and arrears are computed by
// RecordUtilityReading and only echoed back.
ApiReply PostUtilityReading(ApiContext& ctx, const ApiRequest& req) {
  auto in = ParseJsonObject(req.body);
  if (!in) return BadBodyReply();
  const double rate = JsonNumber(*in, "ratePerUnit");
  const double current = JsonNumber(*in, "currReading");
  const double previous = JsonNumber(*in, "prevReading");
  const std::string utilityType = JsonText(*in, "utilityType", "Water Sub-Meter");
  const std::string readingDate = JsonText(*in, "readingDate");
  const int32_t unitId = JsonInt(*in, "unitId");

  int32_t readingId = 0;
  double unitsUsed = 0;
  double bill = 0;
  double arrearsAfter = 0;
  std::string message;
  // readingId, unitsUsed, bill and arrearsAfter are out values filled by the call.
  if (!ctx.db.RecordUtilityReading(unitId, readingDate, utilityType, previous, current, rate, readingId, unitsUsed,
                                   bill, arrearsAfter, message)) {
    return ErrorReply(message, 400);
  }
  Json body = OkObject();
  body["id"] = readingId;
  body["unitsUsed"] = unitsUsed;
  body["billAmountKES"] = bill;
  body["arrearsAfterKES"] = arrearsAfter;
  return SendJson(body);
}

// netRefundKES is sent only for a new posting; a statement shown again omits it, though the record
// holds it.
ApiReply RefundReply(ApiContext& ctx, const TDepositRefundRecord& refund, bool withNetRefund) {
  const TRentalSettings settings = ctx.db.LoadSettings();
  Json body = OkObject();
  body["id"] = refund.id;
  if (withNetRefund) body["netRefundKES"] = refund.net_refund_kes;
  // Built from the stored record and the current settings, under the request lock.
  body["refundHTML"] = TReceiptFormatter::RefundStatementHtml(refund, settings);
  return SendJson(body);
}

ApiReply PostDepositRefund(ApiContext& ctx, const ApiRequest& req) {
  auto in = ParseJsonObject(req.body);
  if (!in) return BadBodyReply();
  const std::string notes = JsonText(*in, "notes");
  // An absent or non-boolean vacateUnit reads as false.
  const bool vacate = JsonBool(*in, "vacateUnit");
  const double damage = JsonNumber(*in, "damageDeductionKES");
  const std::string refundDate = JsonText(*in, "refundDate");
  const int32_t unitId = JsonInt(*in, "unitId");

  TDepositRefundRecord refund;
  std::string message;
  if (!ctx.db.RecordDepositRefund(unitId, refundDate, damage, vacate, notes, refund, message)) {
    return ErrorReply(message, 400);
  }
  return RefundReply(ctx, refund, true);
}

// An id of 0 from unreadable input goes to the lookup like any other id.
ApiReply DepositRefundViewById(ApiContext& ctx, int32_t id) {
  TDepositRefundRecord refund;
  if (!ctx.db.LoadDepositRefund(id, refund)) {
    return ErrorReply("Move-out deposit refund statement not found.", 404);
  }
  return RefundReply(ctx, refund, false);
}

ApiReply GetDepositRefundView(ApiContext& ctx, const ApiRequest& req) {
  // ?id=17 gives 17; ?id=abc gives 0.
  return DepositRefundViewById(ctx, DecimalParam(req, "id"));
}

// A viewer asks by id: a missing or non-object body simply names no refund (404), it is not a bad request.
ApiReply PostDepositRefundView(ApiContext& ctx, const ApiRequest& req) {
  auto in = ParseJsonObject(req.body);
  // Malformed JSON still throws out of ParseJsonObject and ends as a 500, not a 404.
  return DepositRefundViewById(ctx, in ? JsonInt(*in, "id") : 0);
}

ApiReply PostEscalateRent(ApiContext& ctx, const ApiRequest& req) {
  auto in = ParseJsonObject(req.body);
  if (!in) return BadBodyReply();
  // The older screens send the percentage as pct; escalationPct wins whenever it is given and not 0.
  double pct = JsonNumber(*in, "escalationPct");
  // {"pct":7.5} gives 7.5; {"escalationPct":3,"pct":7.5} gives 3.
  if (pct == 0) pct = JsonNumber(*in, "pct");
  const int32_t unitId = JsonInt(*in, "unitId");

  double oldRent = 0;
  double newRent = 0;
  std::string unitCode;
  std::string message;
  // oldRent, newRent and unitCode are filled by the call and echoed in the reply.
  if (!ctx.db.EscalateRent(unitId, pct, oldRent, newRent, unitCode, message)) {
    return ErrorReply(message, 400);
  }
  Json body = OkObject();
  body["unitCode"] = unitCode;
  body["oldRentKES"] = oldRent;
  body["newRentKES"] = newRent;
  return SendJson(body);
}

// The dispatcher matches method and path exactly, so the deposit-refund-view path has a GET and a
// POST entry with different handlers.
const Route kRoutes[] = {
    {"POST", "/api/maintenance", &PostMaintenance},
    {"GET", "/api/maintenance-view", &GetMaintenanceView},
    {"POST", "/api/landlord-payout", &PostLandlordPayout},
    {"GET", "/api/landlord-payout-view", &GetLandlordPayoutView},
    {"POST", "/api/utility-reading", &PostUtilityReading},
    {"POST", "/api/deposit-refund", &PostDepositRefund},
    {"GET", "/api/deposit-refund-view", &GetDepositRefundView},
    {"POST", "/api/deposit-refund-view", &PostDepositRefundView},
    {"POST", "/api/escalate-rent", &PostEscalateRent},
};

}  // namespace

// The span views a static array, so it stays valid for the whole run.
std::span<const Route> PostingRoutes() { return kRoutes; }

}  // namespace rmd
