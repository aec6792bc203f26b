// The state snapshot behind GET /api/state: settings, KPIs, progress, the unit register and the recent journals.
#pragma once

#include <string>

#include "api/json_io.h"
#include "ledger/udb.h"

namespace rmd {

// The agency settings as the user interface reads them, members in their fixed order.
Json SettingsToJson(const TRentalSettings& settings);

// The whole snapshot, built under the ledger lock so every part comes from one moment.
Json BuildStateDocument(TRentalErpDB& db);

// The snapshot as JSON text.
std::string BuildStateJson(TRentalErpDB& db);

}  // namespace rmd
