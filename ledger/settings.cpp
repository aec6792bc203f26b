// Agency settings: seeding, loading, saving and the five presets.
#include "ledger/udb.h"

void TRentalErpDB::EnsureDefaultSettings() {}
