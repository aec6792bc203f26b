// Endpoints of the billing group.
#include "api/json_io.h"
#include "api/uapi.h"
#include "ledger/udb.h"

namespace rmd {

namespace {
const Route kRoutes[] = {
    {"", "", nullptr},
};
}  // namespace

std::span<const Route> BillingRoutes() { return std::span<const Route>(kRoutes, 0); }

}  // namespace rmd
