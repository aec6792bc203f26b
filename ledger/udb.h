// The rental ledger: one SQLite file, its schema, every business operation and the record types.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "ledger/sql.h"

struct sqlite3;

struct TRentalSettings {
  std::string agency_name;
  std::string agency_preset;
  std::string tagline;
  std::string address_line;
  std::string phone_email;
  std::string agency_reg_info;
  std::string paybill_bank_info;
  std::string property_label;
  std::string unit_label;
  std::string service_charge_label;
  double default_commission_pct = 0;
  double default_garbage_kes = 0;
  std::string receipt_footer;
  std::string logo_data_uri;
  std::string brand_color;
  std::string sign1_title;
  std::string sign2_title;
  std::string sign3_title;
};

struct TUnitToBill {
  int32_t id = 0;
  double monthly_rent_kes = 0;
  double garbage_service_kes = 0;
  double tenant_arrears_kes = 0;
  double total_billed_kes = 0;
};

struct TRentPaymentRecord {
  int32_t id = 0;
  std::string receipt_no;
  int32_t unit_id = 0;
  std::string unit_code;
  std::string property_name;
  std::string landlord_name;
  std::string tenant_name;
  std::string tenant_phone;
  std::string payment_mode;
  std::string ref_code;
  double amount_kes = 0;
  bool is_security_deposit = false;
  double commission_pct = 0;
  double commission_kes = 0;
  double net_landlord_kes = 0;
  double arrears_after_kes = 0;
  double deposit_held_after_kes = 0;
  double landlord_payable_after_kes = 0;
  std::string notes;
  std::string created_at;
};

struct TMaintenanceOrderRecord {
  int32_t id = 0;
  std::string work_order_no;
  int32_t unit_id = 0;
  std::string unit_code;
  std::string property_name;
  std::string landlord_name;
  std::string tenant_name;
  std::string issue_title;
  std::string artisan_name;
  std::string artisan_phone;
  double cost_kes = 0;
  std::string charge_to;
  std::string ref_code;
  double landlord_payable_after_kes = 0;
  double tenant_arrears_after_kes = 0;
  std::string notes;
  std::string created_at;
};

struct TLandlordPayoutRecord {
  int32_t id = 0;
  std::string voucher_no;
  int32_t unit_id = 0;
  std::string unit_code;
  std::string property_name;
  std::string landlord_name;
  std::string landlord_phone;
  std::string payment_mode;
  std::string ref_code;
  double available_before_kes = 0;
  double amount_paid_kes = 0;
  double payable_after_kes = 0;
  std::string notes;
  std::string created_at;
};

struct TDepositRefundRecord {
  int32_t id = 0;
  std::string refund_date;
  int32_t unit_id = 0;
  std::string unit_code;
  std::string property_name;
  std::string tenant_name;
  double deposit_held_kes = 0;
  double rent_arrears_kes = 0;
  double damage_deduction_kes = 0;
  double net_refund_kes = 0;
  std::string notes;
};

struct TPortfolioStats {
  int32_t unit_count = 0;
  int32_t occupied_count = 0;
  int32_t vacant_count = 0;
  double rent_roll_kes = 0;
  double total_billed_kes = 0;
  double total_rent_paid_kes = 0;
  double total_arrears_kes = 0;
  double total_deposits_kes = 0;
  double total_commission_kes = 0;
  double total_maintenance_kes = 0;
  double total_landlord_payable_kes = 0;
  double total_payouts_kes = 0;
  int32_t billing_count = 0;
  int32_t payment_count = 0;
  int32_t maintenance_count = 0;
  int32_t payout_count = 0;
  int32_t open_unmatched_count = 0;
};

// Where the ledger reads the local wall-clock time; tests hold it still.
class LedgerClock {
 public:
  virtual ~LedgerClock() = default;
  // Local time as "yyyy-mm-dd hh:nn:ss".
  virtual std::string Now() const;
};

// The ledger. One instance per process. Every public operation takes the ledger's own lock,
// so the one connection is only ever used by one thread at a time, whoever calls.
class TRentalErpDB {
 public:
  explicit TRentalErpDB(const std::filesystem::path& databasePath);
  ~TRentalErpDB();
  TRentalErpDB(const TRentalErpDB&) = delete;
  TRentalErpDB& operator=(const TRentalErpDB&) = delete;

  const std::filesystem::path& DatabasePath() const { return path_; }

  // Replaces the clock (tests). The ledger keeps a pointer; the clock must outlive it.
  void SetClock(const LedgerClock* clock);
  std::string NowText() const;    // "yyyy-mm-dd hh:nn:ss"
  std::string TodayText() const;  // "yyyy-mm-dd"

  // Read cursor on a SELECT, positioned on the first row. Holds the ledger lock until destroyed.
  std::unique_ptr<rmd::Cursor> OpenQuery(const std::string& sql);

  void CreateSchema();
  void EnsureDefaultSettings();

  // --- Money and code helpers (pure) ---
  static double RoundKes(double amount);
  static std::string FormatKes(double amount);
  static std::string AmountInWords(double amount);
  static std::string HundredsInWords(int32_t n);
  static std::string NormalizeUnitCode(std::string_view text);
  static std::string CompactUnitCode(std::string_view text);
  static std::string NormalizePhone(std::string_view text);
  static bool IsValidBillingPeriod(std::string_view text);

  // --- Agency settings ---
  TRentalSettings LoadSettings();
  bool SaveSettings(const TRentalSettings& settings, std::string& message);
  static void ApplyPreset(std::string_view presetKey, TRentalSettings& settings);

  // --- Unit register ---
  bool SaveUnit(std::string_view unitCode, std::string_view propertyName, std::string_view landlordName,
                std::string_view landlordPhone, std::string_view tenantName, std::string_view tenantPhone,
                double monthlyRent, double serviceCharge, double securityDeposit, double commissionPct,
                int32_t& unitId, std::string& message);

  // --- Document numbers and the reference shield ---
  // table and column must be one of the four document kinds; anything else throws.
  std::string NextDocumentNumber(std::string_view prefix, std::string_view table, std::string_view column);
  bool FindReferenceUse(std::string_view reference, std::string& place);

  // --- Billing run ---
  bool RunMonthlyBilling(std::string_view period, std::string_view notes, int32_t& billedCount,
                         int32_t& skippedCount, double& totalBilled, std::string& message);

  // --- Payments ---
  bool RecordPayment(int32_t unitId, std::string_view paymentMode, std::string_view reference, double amount,
                     bool isSecurityDeposit, std::string_view notes, TRentPaymentRecord& payment,
                     std::string& message);
  bool LoadPayment(std::string_view receiptNo, TRentPaymentRecord& payment);

  // --- Work orders ---
  bool CreateMaintenanceOrder(int32_t unitId, std::string_view issueTitle, std::string_view artisanName,
                              std::string_view artisanPhone, double cost, std::string_view chargeTo,
                              std::string_view reference, std::string_view notes, TMaintenanceOrderRecord& order,
                              std::string& message);
  bool LoadMaintenanceOrder(std::string_view workOrderNo, TMaintenanceOrderRecord& order);

  // --- Landlord remittances ---
  bool RecordLandlordPayout(int32_t unitId, std::string_view paymentMode, std::string_view reference, double amount,
                            std::string_view notes, TLandlordPayoutRecord& voucher, std::string& message);
  bool LoadLandlordPayout(std::string_view voucherNo, TLandlordPayoutRecord& voucher);

  // --- Paybill statements ---
  bool ImportPaybillCsv(const std::filesystem::path& path, int32_t& matched, int32_t& parked, int32_t& skipped,
                        std::string& message);
  bool AssignUnmatchedPayment(int32_t parkedId, int32_t unitId, bool isSecurityDeposit, TRentPaymentRecord& payment,
                              std::string& summary, std::string& message);
  bool WritePaybillTemplate(const std::filesystem::path& path);

  // --- Utility sub-meters ---
  bool RecordUtilityReading(int32_t unitId, std::string_view readingDate, std::string_view utilityType,
                            double previousReading, double currentReading, double ratePerUnit, int32_t& readingId,
                            double& unitsUsed, double& billAmount, double& arrearsAfter, std::string& message);

  // --- Move-out refunds ---
  bool RecordDepositRefund(int32_t unitId, std::string_view refundDate, double damageDeduction, bool vacateUnit,
                           std::string_view notes, TDepositRefundRecord& refund, std::string& message);
  bool LoadDepositRefund(int32_t refundId, TDepositRefundRecord& refund);

  // --- Rent escalation ---
  bool EscalateRent(int32_t unitId, double percentage, double& oldRent, double& newRent, std::string& unitCode,
                    std::string& message);

  // --- Portfolio statistics ---
  TPortfolioStats GetPortfolioStats();

  // --- Internals shared by the operation files (not for callers outside ledger/) ---
  // Holds the ledger lock for as long as it lives; operations start with one.
  class Lock {
   public:
    explicit Lock(const TRentalErpDB& db);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    const TRentalErpDB& db_;
  };

  // All-or-nothing unit of work: rolls back on destruction unless Commit() was called.
  // Nests: an inner guard becomes a savepoint of the outer one.
  class Transaction {
   public:
    explicit Transaction(TRentalErpDB& db);
    ~Transaction();
    void Commit();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

   private:
    TRentalErpDB& db_;
    Lock lock_;
    int depth_;
    bool done_ = false;
  };

  // A prepared statement from the ledger's cache, reset and cleared when the handle goes.
  // The caller must hold the ledger lock (checked).
  rmd::StatementHandle Sql(const std::string& text);
  // Runs SQL text without parameters (schema, pragmas). The caller must hold the ledger lock.
  void Exec(const std::string& text);
  // Drops in-memory caches of table contents (after tables were replaced wholesale).
  void InvalidateCaches();

 private:
  void AssertLocked() const;
  int64_t RowCount(std::string_view table);
  void OnRowChange(int op, const char* table);
  void ResetRowCounts();

  std::filesystem::path path_;
  sqlite3* db_ = nullptr;
  rmd::StatementCache cache_;
  const LedgerClock* clock_ = nullptr;

  mutable std::recursive_mutex mu_;
  mutable std::thread::id owner_;
  mutable int lockDepth_ = 0;
  int txDepth_ = 0;
  std::unordered_map<std::string, int64_t> rowCounts_;
  int64_t dataVersion_ = -1;
  int64_t hookChanges_ = 0;   // rows the update hook reported since the counts were last reset
  int64_t changesBase_ = 0;   // sqlite3_total_changes64 at that reset
};
