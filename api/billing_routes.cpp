// Endpoints of the billing group: the monthly billing run, posting a payment, and a receipt shown again.
#include "api/json_io.h"
#include "api/uapi.h"
#include "documents/ureceipt.h"
#include "ledger/udb.h"

namespace rmd {

namespace {

// Both print forms of one stored payment, with the settings as they are now. The records are read under
// the request lock; the documents are built from those copies after it is released.
ApiReply ReceiptReply(ApiContext& ctx, const TRentPaymentRecord& payment) {
  ApiReply deferred;
  deferred.finish = [payment, settings = ctx.db.LoadSettings()](ApiReply& out) {
    Json reply = OkObject();
    reply["receiptNo"] = payment.receipt_no;
    reply["receiptHTML"] = TReceiptFormatter::RentReceiptHtml(payment, settings);
    reply["thermal80mm"] = TReceiptFormatter::ThermalReceiptText(payment, settings);
    out = SendJson(reply);
  };
  return deferred;
}

ApiReply PostRunBilling(ApiContext& ctx, const ApiRequest& req) {
  auto body = ParseJsonObject(req.body);
  if (!body) return BadBodyReply();
  const std::string notes = JsonText(*body, "notes");
  const std::string billingMonth = JsonText(*body, "billingMonth");
  int32_t billed = 0, skipped = 0;
  double total = 0;
  std::string message;
  if (!ctx.db.RunMonthlyBilling(billingMonth, notes, billed, skipped, total, message)) return ErrorReply(message);
  Json reply = OkObject();
  reply["billedUnitsCount"] = billed;
  reply["skippedDuplicateUnits"] = skipped;
  reply["totalBilledKES"] = total;
  return SendJson(reply);
}

ApiReply PostPayment(ApiContext& ctx, const ApiRequest& req) {
  auto body = ParseJsonObject(req.body);
  if (!body) return BadBodyReply();
  const std::string notes = JsonText(*body, "notes");
  const bool isSecurityDeposit = JsonBool(*body, "isSecurityDeposit");
  const double amount = JsonNumber(*body, "amountKES");
  const std::string refCode = JsonText(*body, "refCode");
  const std::string paymentMode = JsonText(*body, "paymentMode", "M-Pesa Paybill");
  const int32_t unitId = JsonInt(*body, "unitId");
  TRentPaymentRecord payment;
  std::string message;
  if (!ctx.db.RecordPayment(unitId, paymentMode, refCode, amount, isSecurityDeposit, notes, payment, message)) {
    return ErrorReply(message);
  }
  // The payment is committed by now: a failure while rendering leaves it stored and becomes a 500.
  return ReceiptReply(ctx, payment);
}

ApiReply GetPaymentView(ApiContext& ctx, const ApiRequest& req) {
  TRentPaymentRecord payment;
  if (!ctx.db.LoadPayment(req.Param("no"), payment)) return ErrorReply("Rent receipt not found.", 404);
  return ReceiptReply(ctx, payment);
}

const Route kRoutes[] = {
    {"POST", "/api/run-billing", &PostRunBilling},
    {"POST", "/api/payment", &PostPayment},
    {"GET", "/api/payment-view", &GetPaymentView},
};

}  // namespace

std::span<const Route> BillingRoutes() { return kRoutes; }

}  // namespace rmd
