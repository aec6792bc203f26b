// The ledger's schema: nine tables, then the lookup indexes, read top to bottom.
#include <sqlite3.h>

#include "ledger/udb.h"

namespace {

// Tables are created in this order, units before every table that refers to it. IF NOT EXISTS
// leaves an existing table exactly as it is, so columns added here are never added to an older
// table. agency_settings holds a single row, since its CHECK allows only id 1. Units carry the
// running balances that postings change, and each posting table copies the balances as they stood
// after it. A parked reference may appear once in mpesa_unmatched, and monthly_billings allows one
// bill per unit per month.
const char* const kTables[] = {
    R"(CREATE TABLE IF NOT EXISTS agency_settings (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  agency_name TEXT NOT NULL,
  agency_preset TEXT NOT NULL,
  tagline TEXT NOT NULL,
  address_line TEXT NOT NULL,
  phone_email TEXT NOT NULL,
  agency_reg_info TEXT NOT NULL,
  paybill_bank_info TEXT NOT NULL,
  property_label TEXT NOT NULL,
  unit_label TEXT NOT NULL,
  service_charge_label TEXT NOT NULL,
  default_commission_pct REAL NOT NULL DEFAULT 8.0,
  default_garbage_kes REAL NOT NULL DEFAULT 500.0,
  receipt_footer TEXT NOT NULL,
  logo_data_uri TEXT NOT NULL,
  brand_color TEXT NOT NULL DEFAULT '#0d9488',
  sign1_title TEXT NOT NULL,
  sign2_title TEXT NOT NULL,
  sign3_title TEXT NOT NULL
);)",
    R"(CREATE TABLE IF NOT EXISTS units (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  unit_code TEXT NOT NULL UNIQUE,
  property_name TEXT NOT NULL,
  landlord_name TEXT NOT NULL,
  landlord_phone TEXT NOT NULL,
  tenant_name TEXT NOT NULL,
  tenant_phone TEXT NOT NULL,
  occupancy_status TEXT NOT NULL DEFAULT 'OCCUPIED',
  monthly_rent_kes REAL NOT NULL DEFAULT 0,
  garbage_service_kes REAL NOT NULL DEFAULT 0,
  security_deposit_held_kes REAL NOT NULL DEFAULT 0,
  commission_pct REAL NOT NULL DEFAULT 8.0,
  tenant_arrears_kes REAL NOT NULL DEFAULT 0,
  total_billed_kes REAL NOT NULL DEFAULT 0,
  total_rent_paid_kes REAL NOT NULL DEFAULT 0,
  total_commission_kes REAL NOT NULL DEFAULT 0,
  total_landlord_repairs_kes REAL NOT NULL DEFAULT 0,
  landlord_payable_kes REAL NOT NULL DEFAULT 0,
  last_billed_month TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL
);)",
    R"(CREATE TABLE IF NOT EXISTS monthly_billings (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  invoice_no TEXT NOT NULL UNIQUE,
  unit_id INTEGER NOT NULL REFERENCES units(id),
  billing_month TEXT NOT NULL,
  rent_kes REAL NOT NULL,
  garbage_service_kes REAL NOT NULL,
  total_charge_kes REAL NOT NULL,
  arrears_after_kes REAL NOT NULL,
  notes TEXT NOT NULL,
  created_at TEXT NOT NULL,
  UNIQUE(unit_id, billing_month)
);)",
    R"(CREATE TABLE IF NOT EXISTS rent_payments (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  receipt_no TEXT NOT NULL UNIQUE,
  unit_id INTEGER NOT NULL REFERENCES units(id),
  payment_mode TEXT NOT NULL,
  ref_code TEXT NOT NULL,
  amount_kes REAL NOT NULL,
  is_security_deposit INTEGER NOT NULL DEFAULT 0,
  commission_pct REAL NOT NULL,
  commission_kes REAL NOT NULL,
  net_landlord_kes REAL NOT NULL,
  arrears_after_kes REAL NOT NULL,
  deposit_held_after_kes REAL NOT NULL,
  landlord_payable_after_kes REAL NOT NULL,
  notes TEXT NOT NULL,
  created_at TEXT NOT NULL
);)",
    R"(CREATE TABLE IF NOT EXISTS maintenance_orders (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  work_order_no TEXT NOT NULL UNIQUE,
  unit_id INTEGER NOT NULL REFERENCES units(id),
  issue_title TEXT NOT NULL,
  artisan_name TEXT NOT NULL,
  artisan_phone TEXT NOT NULL,
  cost_kes REAL NOT NULL,
  charge_to TEXT NOT NULL,
  ref_code TEXT NOT NULL,
  landlord_payable_after_kes REAL NOT NULL,
  tenant_arrears_after_kes REAL NOT NULL,
  notes TEXT NOT NULL,
  created_at TEXT NOT NULL
);)",
    R"(CREATE TABLE IF NOT EXISTS landlord_payouts (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  voucher_no TEXT NOT NULL UNIQUE,
  unit_id INTEGER NOT NULL REFERENCES units(id),
  landlord_name TEXT NOT NULL,
  landlord_phone TEXT NOT NULL,
  payment_mode TEXT NOT NULL,
  ref_code TEXT NOT NULL,
  available_before_kes REAL NOT NULL,
  amount_paid_kes REAL NOT NULL,
  payable_after_kes REAL NOT NULL,
  notes TEXT NOT NULL,
  created_at TEXT NOT NULL
);)",
    R"(CREATE TABLE IF NOT EXISTS mpesa_unmatched (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  ref_code TEXT NOT NULL UNIQUE,
  sender_phone TEXT NOT NULL,
  sender_name TEXT NOT NULL,
  acct_hint TEXT NOT NULL,
  amount_kes REAL NOT NULL,
  tx_time TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'OPEN'
);)",
    R"(CREATE TABLE IF NOT EXISTS utility_readings (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  reading_date TEXT NOT NULL,
  unit_id INTEGER NOT NULL REFERENCES units(id),
  unit_code TEXT NOT NULL,
  tenant_name TEXT NOT NULL,
  utility_type TEXT NOT NULL,
  prev_reading REAL NOT NULL DEFAULT 0,
  curr_reading REAL NOT NULL DEFAULT 0,
  units_used REAL NOT NULL DEFAULT 0,
  rate_per_unit REAL NOT NULL DEFAULT 0,
  bill_amount_kes REAL NOT NULL DEFAULT 0
);)",
    R"(CREATE TABLE IF NOT EXISTS deposit_refunds (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  refund_date TEXT NOT NULL,
  unit_id INTEGER NOT NULL REFERENCES units(id),
  unit_code TEXT NOT NULL,
  tenant_name TEXT NOT NULL,
  deposit_held_kes REAL NOT NULL DEFAULT 0,
  rent_arrears_kes REAL NOT NULL DEFAULT 0,
  damage_deduction_kes REAL NOT NULL DEFAULT 0,
  net_refund_kes REAL NOT NULL DEFAULT 0,
  notes TEXT NOT NULL DEFAULT ''
);)",
};

// Lookups by upper-cased reference and by hyphen-free unit code would otherwise scan whole
// tables on every posting; these indexes match those expressions exactly.
const char* const kIndexes[] = {
    "CREATE INDEX IF NOT EXISTS ix_units_compact_code ON units(REPLACE(unit_code, '-', ''));",
    "CREATE INDEX IF NOT EXISTS ix_rent_payments_ref ON rent_payments(UPPER(ref_code));",
    "CREATE INDEX IF NOT EXISTS ix_rent_payments_unit ON rent_payments(unit_id);",
    "CREATE INDEX IF NOT EXISTS ix_landlord_payouts_ref ON landlord_payouts(UPPER(ref_code));",
    "CREATE INDEX IF NOT EXISTS ix_maintenance_orders_ref ON maintenance_orders(UPPER(ref_code));",
    "CREATE INDEX IF NOT EXISTS ix_mpesa_unmatched_ref ON mpesa_unmatched(UPPER(ref_code), status);",
};

}  // namespace

// Runs on an existing file without changing its data: every statement only creates what is absent.
// Tables come first because each index needs its table.
void TRentalErpDB::CreateSchema() {
  Transaction tx(*this);
  // A failure on any table throws out of the loop before the commit, so no table of this run is
  // kept.
  for (const char* sql : kTables) Exec(sql);
  // Indexes are tried one by one, so one that cannot be built does not stop the rest.
  for (const char* sql : kIndexes) {
    try {
      Exec(sql);
    } catch (const rmd::SqlError& e) {
      // A table kept from an older file may lack the indexed column; it is left as it is and simply goes
      // without the index (a speed aid only). Anything other than such an SQL error is a real failure.
      if (e.Code() != SQLITE_ERROR) throw;
    }
  }
  // The tables and whichever indexes were built are kept together by this one commit.
  tx.Commit();
}
