// The ledger's money invariants: replays every unit's history from its journals and checks the balances.
//
// How a unit's balances are explained:
// - Arrears start at 0; bills, sub-meter bills and work orders charged to the tenant add their amount; rent
//   payments take their amount off (deposits do not move them); a move-out refund deducts positive arrears in
//   full, clears a credit, and leaves owing only what the deposit could not cover.
// - Landlord payable starts at 0; rent payments add their net landlord amount; repairs charged to the landlord
//   and remittances take their amount off, and neither may take it below 0 (the two shields).
// - Deposit held: the register enters an opening deposit and an edit may raise it (never lower it), and
//   neither leaves a journal row. So between two journal rows the deposit may rise by any amount but never
//   fall; a deposit payment adds its amount to whatever was held just before it. At the end the unit holds at
//   least what the replay reached (more only if an edit raised it since). A move-out refund empties it.
// Each journal keeps its own rows in id order, but rows of different journals written in the same second
// have no order between them. The replay therefore looks for one interleaving (respecting each journal's
// id order and created_at) in which every stored after-balance equals the running balance; the ledger is
// consistent when such an order exists and ends at the unit's current balances.
//
// Extending: a posting that moves a unit balance adds a reader to kJournals (its rows as events that move the
// running balances and check the after-balances the row stores), and a posting that moves a running total adds
// its sum to the matching entry of kTotalRules.
#include "tests/support/ledger_invariants.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace rmd::test {

namespace {

constexpr double kTolerance = 0.005;

bool Near(double a, double b) { return std::fabs(a - b) <= kTolerance; }

std::string Amount(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f", v);
  return buf;
}

struct Balances {
  double arrears = 0;
  double payable = 0;
  double deposit = 0;
};

// One journal row of a unit. apply moves the running balances and returns what disagrees ("" when all agree).
struct Event {
  std::string label;
  std::string when;  // created_at or a date; empty when the row carries no time
  std::function<std::string(Balances&)> apply;
};

using UnitEvents = std::map<int32_t, std::vector<Event>>;
// Reads one journal in id order; row-level faults (figures that disagree within the row) go to problems.
using JournalReader = UnitEvents (*)(TRentalErpDB& db, std::vector<std::string>& problems);

std::string Mismatch(const std::string& label, const char* what, double stored, double replayed) {
  return label + ": " + what + " stored " + Amount(stored) + " but the replay gives " + Amount(replayed);
}

UnitEvents ReadBills(TRentalErpDB& db, std::vector<std::string>& problems) {
  UnitEvents out;
  for (auto q = db.OpenQuery("SELECT * FROM monthly_billings ORDER BY id ASC;"); !q->Eof(); q->Next()) {
    std::string label = q->Text("invoice_no");
    double total = q->Double("total_charge_kes");
    double after = q->Double("arrears_after_kes");
    double parts = TRentalErpDB::RoundKes(q->Double("rent_kes") + q->Double("garbage_service_kes"));
    if (!Near(total, parts)) problems.push_back(Mismatch(label, "total charge", total, parts));
    out[q->Int("unit_id")].push_back({label, q->Text("created_at"), [=](Balances& b) -> std::string {
                                        double replayed = b.arrears + total;
                                        if (!Near(after, replayed)) return Mismatch(label, "arrears after", after, replayed);
                                        b.arrears = after;
                                        return {};
                                      }});
  }
  return out;
}

UnitEvents ReadPayments(TRentalErpDB& db, std::vector<std::string>& problems) {
  UnitEvents out;
  for (auto q = db.OpenQuery("SELECT * FROM rent_payments ORDER BY id ASC;"); !q->Eof(); q->Next()) {
    std::string label = q->Text("receipt_no");
    double amount = q->Double("amount_kes");
    bool deposit = q->Int("is_security_deposit") != 0;
    double pct = q->Double("commission_pct");
    double commission = q->Double("commission_kes");
    double net = q->Double("net_landlord_kes");
    double arrearsAfter = q->Double("arrears_after_kes");
    double depositAfter = q->Double("deposit_held_after_kes");
    double payableAfter = q->Double("landlord_payable_after_kes");
    if (!(amount > 0.009)) problems.push_back(label + ": amount " + Amount(amount) + " is not positive");
    if (deposit) {
      if (pct != 0 || commission != 0 || net != 0) {
        problems.push_back(label + ": a deposit carries commission " + Amount(pct) + "% " + Amount(commission) +
                           " / net " + Amount(net));
      }
    } else {
      double wantCommission = TRentalErpDB::RoundKes(pct / 100.0 * amount);
      if (!Near(commission, wantCommission)) problems.push_back(Mismatch(label, "commission", commission, wantCommission));
      if (!Near(net, amount - commission)) problems.push_back(Mismatch(label, "net landlord", net, amount - commission));
    }
    out[q->Int("unit_id")].push_back({label, q->Text("created_at"), [=](Balances& b) -> std::string {
                                        if (deposit) {
                                          // Held just before may exceed the replay's figure (an edit raised it).
                                          double before = depositAfter - amount;
                                          if (before < b.deposit - kTolerance) {
                                            return Mismatch(label, "deposit held before", before, b.deposit);
                                          }
                                          b.deposit = depositAfter;
                                        } else {
                                          b.arrears -= amount;
                                          b.payable += net;
                                          if (depositAfter < b.deposit - kTolerance) {
                                            return Mismatch(label, "deposit held after", depositAfter, b.deposit);
                                          }
                                          b.deposit = depositAfter;
                                        }
                                        if (!Near(arrearsAfter, b.arrears)) {
                                          return Mismatch(label, "arrears after", arrearsAfter, b.arrears);
                                        }
                                        if (!Near(payableAfter, b.payable)) {
                                          return Mismatch(label, "landlord payable after", payableAfter, b.payable);
                                        }
                                        b.arrears = arrearsAfter;
                                        b.payable = payableAfter;
                                        return {};
                                      }});
  }
  return out;
}

UnitEvents ReadWorkOrders(TRentalErpDB& db, std::vector<std::string>& problems) {
  UnitEvents out;
  for (auto q = db.OpenQuery("SELECT * FROM maintenance_orders ORDER BY id ASC;"); !q->Eof(); q->Next()) {
    std::string label = q->Text("work_order_no");
    double cost = q->Double("cost_kes");
    std::string target = q->Text("charge_to");
    double payableAfter = q->Double("landlord_payable_after_kes");
    double arrearsAfter = q->Double("tenant_arrears_after_kes");
    if (!(cost > 0.009)) problems.push_back(label + ": cost " + Amount(cost) + " is not positive");
    if (target != "LANDLORD" && target != "TENANT") problems.push_back(label + ": charged to \"" + target + "\"");
    bool landlord = target == "LANDLORD";
    out[q->Int("unit_id")].push_back({label, q->Text("created_at"), [=](Balances& b) -> std::string {
                                        if (landlord) {
                                          // The over-deduction shield: a repair never takes the payable below 0.
                                          if (b.payable - cost < -kTolerance) {
                                            return Mismatch(label, "payable before the repair", b.payable, cost);
                                          }
                                          b.payable -= cost;
                                        } else {
                                          b.arrears += cost;
                                        }
                                        if (!Near(payableAfter, b.payable)) {
                                          return Mismatch(label, "landlord payable after", payableAfter, b.payable);
                                        }
                                        if (!Near(arrearsAfter, b.arrears)) {
                                          return Mismatch(label, "arrears after", arrearsAfter, b.arrears);
                                        }
                                        b.payable = payableAfter;
                                        b.arrears = arrearsAfter;
                                        return {};
                                      }});
  }
  return out;
}

UnitEvents ReadPayouts(TRentalErpDB& db, std::vector<std::string>& problems) {
  UnitEvents out;
  for (auto q = db.OpenQuery("SELECT * FROM landlord_payouts ORDER BY id ASC;"); !q->Eof(); q->Next()) {
    std::string label = q->Text("voucher_no");
    double available = q->Double("available_before_kes");
    double paid = q->Double("amount_paid_kes");
    double after = q->Double("payable_after_kes");
    if (!(paid > 0.009)) problems.push_back(label + ": amount paid " + Amount(paid) + " is not positive");
    // The over-payout shield: never more than was owed.
    if (paid > available + 0.009) problems.push_back(Mismatch(label, "amount paid above available", paid, available));
    if (!Near(after, available - paid)) problems.push_back(Mismatch(label, "payable after", after, available - paid));
    out[q->Int("unit_id")].push_back({label, q->Text("created_at"), [=](Balances& b) -> std::string {
                                        if (!Near(available, b.payable)) {
                                          return Mismatch(label, "available before", available, b.payable);
                                        }
                                        b.payable = after;
                                        return {};
                                      }});
  }
  return out;
}

// Readings and refunds carry only a date the user may have typed (often back-dated), so they take no part in
// the time order: the replay may place them anywhere after the journal's earlier rows.
UnitEvents ReadUtilityReadings(TRentalErpDB& db, std::vector<std::string>& problems) {
  UnitEvents out;
  for (auto q = db.OpenQuery("SELECT * FROM utility_readings ORDER BY id ASC;"); !q->Eof(); q->Next()) {
    std::string label = "MTR-" + std::to_string(q->Int("id"));
    double used = q->Double("units_used");
    double bill = q->Double("bill_amount_kes");
    double rate = q->Double("rate_per_unit");
    double meters = q->Double("curr_reading") - q->Double("prev_reading");
    if (!(bill > 0.009)) problems.push_back(label + ": bill " + Amount(bill) + " is not positive");
    // The readings and the tariff are stored to the cent while the bill used them as typed.
    if (std::fabs(used - meters) > 0.01 + kTolerance) problems.push_back(Mismatch(label, "units used", used, meters));
    if (std::fabs(bill - used * rate) > used * 0.005 + kTolerance) {
      problems.push_back(Mismatch(label, "bill", bill, used * rate));
    }
    out[q->Int("unit_id")].push_back({label, "", [=](Balances& b) -> std::string {
                                        b.arrears += bill;
                                        return {};
                                      }});
  }
  return out;
}

UnitEvents ReadDepositRefunds(TRentalErpDB& db, std::vector<std::string>& problems) {
  UnitEvents out;
  for (auto q = db.OpenQuery("SELECT * FROM deposit_refunds ORDER BY id ASC;"); !q->Eof(); q->Next()) {
    std::string label = "refund " + std::to_string(q->Int("id"));
    double held = q->Double("deposit_held_kes");
    double arrears = q->Double("rent_arrears_kes");
    double damage = q->Double("damage_deduction_kes");
    double net = q->Double("net_refund_kes");
    if (arrears < 0 || damage < 0 || net < 0 || held < 0) {
      problems.push_back(label + ": a negative figure (held " + Amount(held) + ", arrears " + Amount(arrears) +
                         ", damage " + Amount(damage) + ", net " + Amount(net) + ")");
    }
    double wantNet = std::max(0.0, TRentalErpDB::RoundKes(held - arrears - damage));
    if (!Near(net, wantNet)) problems.push_back(Mismatch(label, "net refund", net, wantNet));
    // What the deposit could not cover stays owed.
    double left = arrears + damage <= held + 0.009 ? 0.0 : TRentalErpDB::RoundKes(arrears + damage - held);
    out[q->Int("unit_id")].push_back({label, "", [=](Balances& b) -> std::string {
                                        // An edit may have raised the deposit since the last journal row.
                                        if (held < b.deposit - kTolerance) {
                                          return Mismatch(label, "deposit held", held, b.deposit);
                                        }
                                        // Positive arrears are deducted in full; a credit (or nothing owed) is
                                        // deducted as 0 and cleared.
                                        if (arrears > 0 ? !Near(arrears, b.arrears) : b.arrears > kTolerance) {
                                          return Mismatch(label, "arrears deducted", arrears, b.arrears);
                                        }
                                        b.deposit = 0;
                                        b.arrears = left;
                                        return {};
                                      }});
  }
  return out;
}

// Every journal that moves a unit's arrears, landlord payable or deposit held.
const JournalReader kJournals[] = {
    &ReadBills, &ReadPayments, &ReadWorkOrders, &ReadPayouts, &ReadUtilityReadings, &ReadDepositRefunds,
};

// Running totals of a unit and the journal sums that must make them up (SQL over unit alias u).
struct TotalRule {
  const char* column;
  const char* expected;
};
const TotalRule kTotalRules[] = {
    {"total_billed_kes",
     "COALESCE((SELECT SUM(j.total_charge_kes) FROM monthly_billings j WHERE j.unit_id = u.id), 0) + "
     "COALESCE((SELECT SUM(j.bill_amount_kes) FROM utility_readings j WHERE j.unit_id = u.id), 0)"},
    {"total_rent_paid_kes",
     "COALESCE((SELECT SUM(j.amount_kes) FROM rent_payments j WHERE j.unit_id = u.id AND j.is_security_deposit = 0), "
     "0)"},
    {"total_commission_kes",
     "COALESCE((SELECT SUM(j.commission_kes) FROM rent_payments j WHERE j.unit_id = u.id), 0)"},
    {"total_landlord_repairs_kes",
     "COALESCE((SELECT SUM(j.cost_kes) FROM maintenance_orders j WHERE j.unit_id = u.id AND j.charge_to = 'LANDLORD'), "
     "0)"},
};

// Rows of different journals are ordered by time only where their times differ (a date against a full time
// compares on the date).
bool Before(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  size_t n = std::min(a.size(), b.size());
  return a.compare(0, n, b, 0, n) < 0;
}

struct Unit {
  int32_t id = 0;
  std::string code;
  Balances held;
};

class Replay {
 public:
  Replay(const Unit& unit, std::vector<const std::vector<Event>*> journals)
      : unit_(unit), journals_(std::move(journals)), total_(0) {
    for (auto* j : journals_) total_ += j->size();
  }

  // "" when some order of the journals explains the unit's balances; otherwise the deepest disagreement.
  std::string Run() {
    std::vector<size_t> pos(journals_.size(), 0);
    if (Search(pos, Balances{}, 0)) return {};
    return "unit " + unit_.code + " (id " + std::to_string(unit_.id) + "): " + deepestMessage_;
  }

 private:
  bool Search(std::vector<size_t>& pos, const Balances& b, size_t consumed) {
    if (consumed == total_) {
      std::string why;
      if (!Near(b.arrears, unit_.held.arrears)) {
        why = "arrears held " + Amount(unit_.held.arrears) + " but the journals give " + Amount(b.arrears);
      } else if (!Near(b.payable, unit_.held.payable)) {
        why = "landlord payable held " + Amount(unit_.held.payable) + " but the journals give " + Amount(b.payable);
      } else if (unit_.held.deposit < b.deposit - kTolerance) {
        why = "deposit held " + Amount(unit_.held.deposit) + " is below what the journals give " + Amount(b.deposit);
      }
      if (why.empty()) return true;
      Note(consumed, why);
      return false;
    }
    std::string key = Key(pos, b);
    if (failed_.count(key)) return false;
    for (size_t i = 0; i < journals_.size(); ++i) {
      if (pos[i] >= journals_[i]->size()) continue;
      const Event& next = (*journals_[i])[pos[i]];
      bool blocked = false;
      for (size_t k = 0; k < journals_.size() && !blocked; ++k) {
        if (k != i && pos[k] < journals_[k]->size() && Before((*journals_[k])[pos[k]].when, next.when)) blocked = true;
      }
      if (blocked) continue;
      Balances after = b;
      std::string why = next.apply(after);
      if (!why.empty()) {
        Note(consumed, why);
        continue;
      }
      ++pos[i];
      bool ok = Search(pos, after, consumed + 1);
      --pos[i];
      if (ok) return true;
    }
    failed_.insert(key);
    return false;
  }

  static std::string Key(const std::vector<size_t>& pos, const Balances& b) {
    std::string key;
    for (size_t p : pos) key += std::to_string(p) + ",";
    key += Amount(b.arrears) + "," + Amount(b.payable) + "," + Amount(b.deposit);
    return key;
  }

  void Note(size_t depth, const std::string& why) {
    if (deepestMessage_.empty() || depth >= deepest_) {
      deepest_ = depth;
      deepestMessage_ = why;
    }
  }

  const Unit& unit_;
  std::vector<const std::vector<Event>*> journals_;
  size_t total_;
  std::set<std::string> failed_;
  size_t deepest_ = 0;
  std::string deepestMessage_;
};

}  // namespace

::testing::AssertionResult LedgerInvariantsHold(TRentalErpDB& db) {
  std::vector<std::string> problems;

  std::vector<Unit> units;
  for (auto q = db.OpenQuery("SELECT id, unit_code, tenant_arrears_kes, landlord_payable_kes, "
                             "security_deposit_held_kes FROM units ORDER BY id ASC;");
       !q->Eof(); q->Next()) {
    Unit u;
    u.id = q->Int("id");
    u.code = q->Text("unit_code");
    u.held = {q->Double("tenant_arrears_kes"), q->Double("landlord_payable_kes"), q->Double("security_deposit_held_kes")};
    if (u.held.deposit < -kTolerance) problems.push_back("unit " + u.code + ": negative deposit held " + Amount(u.held.deposit));
    units.push_back(u);
  }

  std::vector<UnitEvents> journals;
  for (JournalReader read : kJournals) journals.push_back(read(db, problems));

  for (const Unit& unit : units) {
    std::vector<const std::vector<Event>*> histories;
    static const std::vector<Event> kNone;
    for (const UnitEvents& journal : journals) {
      auto it = journal.find(unit.id);
      histories.push_back(it == journal.end() ? &kNone : &it->second);
    }
    std::string why = Replay(unit, histories).Run();
    if (!why.empty()) problems.push_back(why);
  }

  for (const TotalRule& rule : kTotalRules) {
    std::string sql = std::string("SELECT u.unit_code AS code, u.") + rule.column + " AS actual, " + rule.expected +
                      " AS expected FROM units u ORDER BY u.id ASC;";
    for (auto q = db.OpenQuery(sql); !q->Eof(); q->Next()) {
      if (!Near(q->Double("actual"), q->Double("expected"))) {
        problems.push_back("unit " + q->Text("code") + ": " + rule.column + " holds " + Amount(q->Double("actual")) +
                           " but its journal sums to " + Amount(q->Double("expected")));
      }
    }
  }

  // An outside reference is used once in the whole ledger, and kept trimmed and in upper case.
  for (auto q = db.OpenQuery(
           "SELECT UPPER(ref_code) AS ref, COUNT(*) AS uses FROM ("
           "SELECT ref_code FROM rent_payments UNION ALL SELECT ref_code FROM landlord_payouts "
           "UNION ALL SELECT ref_code FROM maintenance_orders) GROUP BY UPPER(ref_code) HAVING COUNT(*) > 1;");
       !q->Eof(); q->Next()) {
    problems.push_back("reference " + q->Text("ref") + " is used " + std::to_string(q->Int("uses")) + " times");
  }
  for (auto q = db.OpenQuery(
           "SELECT ref_code FROM rent_payments WHERE ref_code <> UPPER(TRIM(ref_code)) OR ref_code = '' "
           "UNION ALL SELECT ref_code FROM landlord_payouts WHERE ref_code <> UPPER(TRIM(ref_code)) OR ref_code = '' "
           "UNION ALL SELECT ref_code FROM maintenance_orders WHERE ref_code <> UPPER(TRIM(ref_code)) OR ref_code = '';");
       !q->Eof(); q->Next()) {
    problems.push_back("reference \"" + q->Text("ref_code") + "\" is not stored trimmed and in upper case");
  }

  // A parked Paybill receipt is either OPEN with its reference on no document, or MATCHED with it on
  // exactly one rent payment of the same amount.
  for (auto q = db.OpenQuery(
           "SELECT m.ref_code, m.status, m.amount_kes, "
           "(SELECT COUNT(*) FROM rent_payments r WHERE UPPER(r.ref_code) = UPPER(m.ref_code)) AS payments, "
           "(SELECT COUNT(*) FROM rent_payments r WHERE UPPER(r.ref_code) = UPPER(m.ref_code) "
           "AND ABS(r.amount_kes - m.amount_kes) < 0.005) AS same_amount, "
           "(SELECT COUNT(*) FROM landlord_payouts p WHERE UPPER(p.ref_code) = UPPER(m.ref_code)) + "
           "(SELECT COUNT(*) FROM maintenance_orders o WHERE UPPER(o.ref_code) = UPPER(m.ref_code)) AS others "
           "FROM mpesa_unmatched m ORDER BY m.id ASC;");
       !q->Eof(); q->Next()) {
    const std::string ref = q->Text("ref_code");
    const std::string status = q->Text("status");
    if (status == "OPEN" && q->Int("payments") + q->Int("others") > 0) {
      problems.push_back("parked receipt " + ref + " is OPEN but its reference is already on a document");
    } else if (status == "MATCHED" && (q->Int("payments") != 1 || q->Int("same_amount") != 1 || q->Int("others") > 0)) {
      problems.push_back("parked receipt " + ref + " is MATCHED without exactly one rent payment of its amount");
    } else if (status != "OPEN" && status != "MATCHED") {
      problems.push_back("parked receipt " + ref + " has status \"" + status + "\"");
    }
    if (!(q->Double("amount_kes") > 0.009)) problems.push_back("parked receipt " + ref + " has no amount");
  }

  if (problems.empty()) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure() << "ledger invariants broken:";
  for (const std::string& p : problems) failure << "\n  " << p;
  return failure;
}

}  // namespace rmd::test

namespace rmd::test {

int32_t LedgerScenarioTest::AddUnit(const std::string& code, const std::string& tenant, double rent,
                                    double serviceCharge, double deposit, double commissionPct) {
  int32_t id = 0;
  std::string message;
  bool saved = Db().SaveUnit(code, "Riverside Court", "Jane Landlord", "0722 000 111", tenant,
                             tenant.empty() ? "" : "0711 222 333", rent, serviceCharge, deposit, commissionPct, id,
                             message);
  EXPECT_TRUE(saved) << message;
  return id;
}

}  // namespace rmd::test
