// The unit register: adding and editing by code, the refusals in their order, occupancy and deposits.
#include <limits>

#include "tests/support/test_support.h"

namespace rmd::test {
namespace {

struct UnitInput {
  std::string code = "APT-B4";
  std::string property = "Jabali Court";
  std::string landlord = "Wanjiru Kamau";
  std::string landlordPhone = "0722 000 111";
  std::string tenant = "Otieno Odhiambo";
  std::string tenantPhone = "0712 345 678";
  double rent = 25000;
  double service = 500;
  double deposit = 25000;
  double commission = 8;
};

class UnitRegisterTest : public LedgerTest {
 protected:
  bool Save(const UnitInput& u, int32_t& id, std::string& message) {
    return Db().SaveUnit(u.code, u.property, u.landlord, u.landlordPhone, u.tenant, u.tenantPhone, u.rent, u.service,
                         u.deposit, u.commission, id, message);
  }
  int32_t SaveOk(const UnitInput& u) {
    int32_t id = -1;
    std::string message = "stale";
    EXPECT_TRUE(Save(u, id, message)) << message;
    EXPECT_EQ(message, "");
    return id;
  }
  std::string Col(int32_t id, const std::string& column) {
    return Scalar("SELECT " + column + " AS v FROM units WHERE id = " + std::to_string(id) + ";");
  }
  // Every column of every unit, to prove a refusal wrote nothing.
  std::string AllUnits() {
    return Scalar(
        "SELECT COALESCE(group_concat(id || unit_code || property_name || landlord_name || landlord_phone || "
        "tenant_name || tenant_phone || occupancy_status || monthly_rent_kes || garbage_service_kes || "
        "security_deposit_held_kes || commission_pct || tenant_arrears_kes || created_at, '/'), '') AS v FROM units;");
  }
};

TEST_F(UnitRegisterTest, NewUnitIsStoredNormalised) {
  UnitInput u;
  u.code = "  apt b4 ";
  u.property = "  Jabali Court ";
  u.landlord = " Wanjiru Kamau ";
  u.tenant = " Otieno Odhiambo ";
  u.rent = 25000.125;
  u.service = 500.135;
  u.deposit = 0.125;
  u.commission = 7.125;
  int32_t id = SaveOk(u);
  EXPECT_GT(id, 0);
  EXPECT_EQ(Col(id, "unit_code"), "APT-B4");
  EXPECT_EQ(Col(id, "property_name"), "Jabali Court");
  EXPECT_EQ(Col(id, "landlord_name"), "Wanjiru Kamau");
  EXPECT_EQ(Col(id, "tenant_name"), "Otieno Odhiambo");
  EXPECT_EQ(Col(id, "landlord_phone"), "+254722000111");
  EXPECT_EQ(Col(id, "tenant_phone"), "+254712345678");
  EXPECT_EQ(Col(id, "occupancy_status"), "OCCUPIED");
  EXPECT_EQ(Col(id, "monthly_rent_kes"), "25000.12");
  EXPECT_EQ(Col(id, "garbage_service_kes"), "500.14");
  EXPECT_EQ(Col(id, "security_deposit_held_kes"), "0.12");
  EXPECT_EQ(Col(id, "commission_pct"), "7.12");
  EXPECT_EQ(Col(id, "created_at"), "2026-11-05 14:03:09");
  EXPECT_EQ(Col(id,
                "tenant_arrears_kes || total_billed_kes || total_rent_paid_kes || total_commission_kes || "
                "total_landlord_repairs_kes || landlord_payable_kes || '[' || last_billed_month || ']'"),
            "0.00.00.00.00.00.0[]");
}

}  // namespace
}  // namespace rmd::test
