// The thin SQLite layer: statements, named parameters, column reads by name and the statement cache.
#include "ledger/sql.h"

#include <sqlite3.h>

namespace rmd {

namespace {
// Builds the text from the connection when there is one, since sqlite3_errmsg reports its latest
// failure, and otherwise from the bare result code. The context, usually the SQL text, is appended
// in brackets.
[[noreturn]] void Fail(sqlite3* db, int code, const std::string& context) {
  std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  if (!context.empty()) message += " [" + context + "]";
  throw SqlError(message, code);
}
}  // namespace

Statement::Statement(sqlite3* db, const std::string& sql) : db_(db), sql_(sql) {
  int rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr);
  if (rc != SQLITE_OK) {
    // A constructor that throws never runs the destructor, so the partly prepared statement is
    // released here; finalising a null handle does nothing.
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    Fail(db_, rc, sql);
  }
  int n = sqlite3_column_count(stmt_);
  columns_.reserve(n);
  for (int i = 0; i < n; ++i) {
    const char* name = sqlite3_column_name(stmt_, i);
    columns_.emplace_back(name ? name : "");
  }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

int Statement::ParamIndex(std::string_view name) const {
  // Either spelling reaches the same parameter: both uc and :uc look up :uc. SQLite answers 0 when
  // the statement has no parameter of that name.
  std::string key = name.starts_with(':') ? std::string(name) : ":" + std::string(name);
  int index = sqlite3_bind_parameter_index(stmt_, key.c_str());
  if (index == 0) throw SqlError("Unknown SQL parameter " + key + " in: " + sql_, SQLITE_RANGE);
  return index;
}

Statement& Statement::Bind(std::string_view name, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go away as soon as
  // Bind returns.
  int rc = sqlite3_bind_text(stmt_, ParamIndex(name), value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) Fail(db_, rc, sql_);
  return *this;
}

Statement& Statement::Bind(std::string_view name, double value) {
  int rc = sqlite3_bind_double(stmt_, ParamIndex(name), value);
  if (rc != SQLITE_OK) Fail(db_, rc, sql_);
  return *this;
}

Statement& Statement::Bind(std::string_view name, int64_t value) {
  int rc = sqlite3_bind_int64(stmt_, ParamIndex(name), value);
  if (rc != SQLITE_OK) Fail(db_, rc, sql_);
  return *this;
}

bool Statement::Step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) {
    hasRow_ = true;
    return true;
  }
  hasRow_ = false;
  if (rc == SQLITE_DONE) return false;
  // The message is read before the reset so that it is the one the failed step left. hasRow_ is
  // already false, so column reads after the throw return empty values.
  std::string message = sqlite3_errmsg(db_);
  sqlite3_reset(stmt_);
  throw SqlError(message, rc);
}

void Statement::Run() {
  while (Step()) {
  }
}

int Statement::ColumnIndex(std::string_view column) const {
  for (size_t i = 0; i < columns_.size(); ++i) {
    // The names are compared case-insensitively over the requested length, and the size check then
    // rules out prefixes, so asking for id does not match idx. The first of several equal names
    // wins.
    if (sqlite3_strnicmp(columns_[i].c_str(), column.data(), static_cast<int>(column.size())) == 0 &&
        columns_[i].size() == column.size()) {
      return static_cast<int>(i);
    }
  }
  throw SqlError("Field not found: " + std::string(column), SQLITE_RANGE);
}

std::string Statement::Text(std::string_view column) const {
  int i = ColumnIndex(column);
  // The column name is checked even when there is no current row, so a misspelt name throws
  // instead of quietly reading empty.
  if (!hasRow_) return {};
  const unsigned char* text = sqlite3_column_text(stmt_, i);
  int bytes = sqlite3_column_bytes(stmt_, i);
  return text ? std::string(reinterpret_cast<const char*>(text), bytes) : std::string();
}

double Statement::Double(std::string_view column) const {
  int i = ColumnIndex(column);
  return hasRow_ ? sqlite3_column_double(stmt_, i) : 0.0;
}

int32_t Statement::Int(std::string_view column) const {
  int i = ColumnIndex(column);
  return hasRow_ ? static_cast<int32_t>(sqlite3_column_int64(stmt_, i)) : 0;
}

int64_t Statement::Int64(std::string_view column) const {
  int i = ColumnIndex(column);
  return hasRow_ ? sqlite3_column_int64(stmt_, i) : 0;
}


void Statement::Reset() {
  sqlite3_reset(stmt_);
  // Clearing the bindings sets every parameter back to NULL, so the next borrower of a cached
  // statement cannot inherit values bound by the previous one.
  sqlite3_clear_bindings(stmt_);
  hasRow_ = false;
}

StatementHandle::StatementHandle(Statement* stmt, StatementCache* owner, std::unique_ptr<Statement> temp)
    : stmt_(stmt), owner_(owner), temp_(std::move(temp)) {}

StatementHandle::StatementHandle(StatementHandle&& other) noexcept
    : stmt_(other.stmt_), owner_(other.owner_), temp_(std::move(other.temp_)) {
  other.stmt_ = nullptr;
  other.owner_ = nullptr;
}

StatementHandle::~StatementHandle() {
  if (!stmt_) return;
  stmt_->Reset();
  // A private copy owns its statement through temp_ and is finalised when temp_ is destroyed. Only
  // the shared cached entry is looked up by its SQL text and marked free again.
  if (owner_ && !temp_) {
    auto it = owner_->entries_.find(stmt_->SqlText());
    if (it != owner_->entries_.end()) it->second.inUse = false;
  }
}

StatementHandle StatementCache::Get(sqlite3* db, const std::string& sql) {
  auto it = entries_.find(sql);
  if (it == entries_.end()) {
    auto stmt = std::make_unique<Statement>(db, sql);
    it = entries_.emplace(sql, Entry{std::move(stmt), false}).first;
  }
  if (it->second.inUse) {
    // The same text is already borrowed further up the stack: give a private copy.
    auto temp = std::make_unique<Statement>(db, sql);
    Statement* raw = temp.get();
    return StatementHandle(raw, this, std::move(temp));
  }
  it->second.inUse = true;
  return StatementHandle(it->second.stmt.get(), this, nullptr);
}

Cursor::Cursor(std::unique_ptr<Statement> stmt, std::shared_ptr<void> keepAlive)
    : keepAlive_(std::move(keepAlive)), stmt_(std::move(stmt)) {}

}  // namespace rmd
