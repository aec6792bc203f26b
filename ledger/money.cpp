// Rounding to cents and money text: the two helpers every stored and shown amount passes through.
#include <cmath>
#include <cstdio>

#include "ledger/udb.h"

double TRentalErpDB::RoundKes(double amount) {
  // nearbyint follows the default rounding mode, ties to even; never changed in this program.
  return std::nearbyint(amount * 100.0) / 100.0;
}

std::string TRentalErpDB::FormatKes(double amount) {
  if (!std::isfinite(amount)) return "KES 0.00";
  double cents = std::nearbyint(std::fabs(amount) * 100.0);
  bool negative = amount < 0 && cents > 0;
  // Whole shillings and cents from an integer count of cents: no locale, no printf grouping.
  double whole = std::floor(cents / 100.0);
  int c = static_cast<int>(cents - whole * 100.0);
  char digits[400];
  std::snprintf(digits, sizeof digits, "%.0f", whole);
  std::string grouped;
  std::string d = digits;
  for (size_t i = 0; i < d.size(); ++i) {
    if (i > 0 && (d.size() - i) % 3 == 0) grouped += ',';
    grouped += d[i];
  }
  char tail[8];
  std::snprintf(tail, sizeof tail, ".%02d", c);
  return std::string("KES ") + (negative ? "-" : "") + grouped + tail;
}
