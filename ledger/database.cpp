// Opening, closing, locking and transactions of the ledger; the schema lives in schema.cpp.
#include <sqlite3.h>

#include <ctime>

#include "ledger/udb.h"

std::string LedgerClock::Now() const {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  char buf[32];
  // Local time in the form "YYYY-MM-DD HH:MM:SS"; TodayText keeps the first ten characters.
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
  return buf;
}

namespace {
const LedgerClock& SystemClock() {
  static const LedgerClock clock;
  return clock;
}
}  // namespace

TRentalErpDB::TRentalErpDB(const std::filesystem::path& databasePath) : path_(databasePath) {
  clock_ = &SystemClock();
  if (path_.has_parent_path()) std::filesystem::create_directories(path_.parent_path());
  // FULLMUTEX has SQLite serialise calls made on this connection from several threads.
  int rc = sqlite3_open_v2(path_.string().c_str(), &db_,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open can still yield a handle, which carries the detailed message and still has to
    // be closed.
    std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    db_ = nullptr;
    throw rmd::SqlError("Cannot open the ledger database " + path_.string() + ": " + message, rc);
  }
  try {
    Lock lock(*this);
    // Results ignored on purpose: a file on which WAL cannot be enabled still opens.
    sqlite3_exec(db_,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA temp_store=MEMORY; "
                 "PRAGMA cache_size=-8000; PRAGMA mmap_size=33554432; PRAGMA busy_timeout=5000; "
                 "PRAGMA foreign_keys=ON;",
                 nullptr, nullptr, nullptr);
    // Every insert, update or delete on this connection is reported to OnRowChange with the
    // operation and the table name.
    sqlite3_update_hook(
        db_,
        [](void* self, int op, const char*, const char* table, sqlite3_int64) {
          static_cast<TRentalErpDB*>(self)->OnRowChange(op, table);
        },
        this);
    CreateSchema();
    EnsureDefaultSettings();
  } catch (...) {
    // Cached statements are finalised before the close, because open statements keep the
    // connection from closing.
    cache_.Clear();
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
}

TRentalErpDB::~TRentalErpDB() {
  if (!db_) return;
  Lock lock(*this);
  cache_.Clear();
  // An open transaction is rolled back first; then the write-ahead log is checkpointed and
  // truncated before the close.
  if (sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
  sqlite3_exec(db_, "PRAGMA wal_checkpoint(TRUNCATE); PRAGMA optimize;", nullptr, nullptr, nullptr);
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

void TRentalErpDB::SetClock(const LedgerClock* clock) {
  Lock lock(*this);
  // A null clock restores the system clock.
  clock_ = clock ? clock : &SystemClock();
}

std::string TRentalErpDB::NowText() const { return clock_->Now(); }
std::string TRentalErpDB::TodayText() const { return clock_->Now().substr(0, 10); }

TRentalErpDB::Lock::Lock(const TRentalErpDB& db) : db_(db) {
  db_.mu_.lock();
  // lockDepth_ counts nested Locks on the owning thread; owner_ is set by the outermost Lock and
  // cleared when that Lock ends.
  if (db_.lockDepth_++ == 0) db_.owner_ = std::this_thread::get_id();
}

TRentalErpDB::Lock::~Lock() {
  if (--db_.lockDepth_ == 0) db_.owner_ = std::thread::id();
  db_.mu_.unlock();
}

void TRentalErpDB::AssertLocked() const {
  // Only a thread inside the lock can be reading owner_ as its own id.
  if (owner_ != std::this_thread::get_id()) {
    throw std::logic_error("ledger used without holding its lock");
  }
}

rmd::StatementHandle TRentalErpDB::Sql(const std::string& text) {
  AssertLocked();
  return cache_.Get(db_, text);
}

void TRentalErpDB::Exec(const std::string& text) {
  AssertLocked();
  char* err = nullptr;
  int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string message = err ? err : sqlite3_errstr(rc);
    sqlite3_free(err);
    throw rmd::SqlError(message, rc);
  }
}

std::unique_ptr<rmd::Cursor> TRentalErpDB::OpenQuery(const std::string& sql) {
  // The Lock is shared with the Cursor, so the ledger stays locked for as long as the cursor
  // lives; the first row has already been stepped when the cursor is returned.
  auto lock = std::make_shared<Lock>(*this);
  auto stmt = std::make_unique<rmd::Statement>(db_, sql);
  stmt->Step();
  return std::make_unique<rmd::Cursor>(std::move(stmt), std::move(lock));
}

TRentalErpDB::Transaction::Transaction(TRentalErpDB& db) : db_(db), lock_(db), depth_(db.txDepth_) {
  if (depth_ == 0) {
    // The outermost transaction begins IMMEDIATE to take the write lock at once. Nested ones
    // become savepoints named by depth: tx1, tx2 and so on.
    db_.Exec("BEGIN IMMEDIATE;");
  } else {
    db_.Exec("SAVEPOINT tx" + std::to_string(depth_) + ";");
  }
  ++db_.txDepth_;
}

void TRentalErpDB::Transaction::Commit() {
  // A second Commit does nothing.
  if (done_) return;
  if (depth_ == 0) {
    db_.Exec("COMMIT;");
  } else {
    db_.Exec("RELEASE tx" + std::to_string(depth_) + ";");
  }
  done_ = true;
  --db_.txDepth_;
}

TRentalErpDB::Transaction::~Transaction() {
  if (done_) return;
  // Nothing of a failed or refused operation may survive: undo everything it wrote.
  if (depth_ == 0) {
    sqlite3_exec(db_.db_, "ROLLBACK;", nullptr, nullptr, nullptr);
  } else {
    std::string sp = "tx" + std::to_string(depth_);
    // ROLLBACK TO leaves the savepoint open, so RELEASE follows to remove it.
    sqlite3_exec(db_.db_, ("ROLLBACK TO " + sp + "; RELEASE " + sp + ";").c_str(), nullptr, nullptr, nullptr);
  }
  --db_.txDepth_;
  db_.ResetRowCounts();
}

