// Rent escalation: raises one unit's monthly rent by a percentage from the next billing run on.
#include "ledger/udb.h"

bool TRentalErpDB::EscalateRent(int32_t unitId, double percentage, double& oldRent, double& newRent,
                                std::string& unitCode, std::string& message) {
  Lock lock(*this);
  oldRent = 0;
  newRent = 0;
  unitCode.clear();
  message.clear();

  if (unitId <= 0) {
    message = "Please select a valid rental unit to escalate rent.";
    return false;
  }
  // The message names 0.1% but any increase above 0.009 passes: agencies do escalate by fractions of that.
  // Written so that a value that is not a number fails the check.
  if (!(percentage > 0.009) || !(percentage <= 100)) {
    message = "Rent escalation percentage must be between 0.1% and 100%.";
    return false;
  }

  Transaction tx(*this);
  double rent = 0;
  std::string code;
  {
    auto st = Sql("SELECT unit_code, monthly_rent_kes FROM units WHERE id = :id LIMIT 1;");
    st->Bind("id", unitId);
    if (!st->Step()) {
      message = "Selected rental unit was not found.";
      return false;
    }
    code = st->Text("unit_code");
    rent = st->Double("monthly_rent_kes");
  }
  const double before = RoundKes(rent);
  const double after = RoundKes((percentage / 100.0 + 1.0) * before);
  {
    // Only the rent moves: bills already issued keep their amounts and no balance changes.
    auto st = Sql("UPDATE units SET monthly_rent_kes = :nr WHERE id = :id;");
    st->Bind("nr", after).Bind("id", unitId);
    st->Run();
  }
  tx.Commit();
  oldRent = before;
  newRent = after;
  unitCode = code;
  return true;
}
