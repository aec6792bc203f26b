// A thin SQLite layer: prepared statements with named parameters, column reads by name, a cache.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace rmd {

// An error raised by the database engine, carrying its message.
class SqlError : public std::runtime_error {
 public:
  SqlError(const std::string& message, int code) : std::runtime_error(message), code_(code) {}
  int Code() const { return code_; }

 private:
  int code_;
};

class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Binds by name; the name is written without the colon or with it.
  Statement& Bind(std::string_view name, std::string_view value);
  Statement& Bind(std::string_view name, const std::string& value) { return Bind(name, std::string_view(value)); }
  Statement& Bind(std::string_view name, const char* value) { return Bind(name, std::string_view(value)); }
  Statement& Bind(std::string_view name, double value);
  Statement& Bind(std::string_view name, int64_t value);
  Statement& Bind(std::string_view name, int32_t value) { return Bind(name, static_cast<int64_t>(value)); }
  Statement& Bind(std::string_view name, bool value) { return Bind(name, static_cast<int64_t>(value ? 1 : 0)); }

  // Steps once; true when a row is available. Throws SqlError on failure.
  bool Step();
  // Runs to completion (INSERT, UPDATE, DDL).
  void Run();
  bool HasRow() const { return hasRow_; }

  // Column reads by name (alias names included). A NULL reads as empty or 0.
  std::string Text(std::string_view column) const;
  double Double(std::string_view column) const;
  int32_t Int(std::string_view column) const;
  int64_t Int64(std::string_view column) const;

  void Reset();
  const std::string& SqlText() const { return sql_; }

 private:
  int ColumnIndex(std::string_view column) const;
  int ParamIndex(std::string_view name) const;

  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  std::string sql_;
  bool hasRow_ = false;
  std::vector<std::string> columns_;
};

class StatementCache;

// Borrowed cached statement; resets and clears bindings when it goes out of scope.
class StatementHandle {
 public:
  StatementHandle(Statement* stmt, StatementCache* owner, std::unique_ptr<Statement> temp);
  ~StatementHandle();
  StatementHandle(StatementHandle&& other) noexcept;
  StatementHandle(const StatementHandle&) = delete;
  StatementHandle& operator=(const StatementHandle&) = delete;
  StatementHandle& operator=(StatementHandle&&) = delete;

  Statement* operator->() const { return stmt_; }
  Statement& operator*() const { return *stmt_; }

 private:
  Statement* stmt_;
  StatementCache* owner_;
  std::unique_ptr<Statement> temp_;
};

class StatementCache {
 public:
  StatementHandle Get(sqlite3* db, const std::string& sql);
  void Clear() { entries_.clear(); }

 private:
  friend class StatementHandle;
  struct Entry {
    std::unique_ptr<Statement> stmt;
    bool inUse = false;
  };
  std::unordered_map<std::string, Entry> entries_;
};

// A read cursor: a statement positioned on its first row, plus whatever keeps the ledger locked.
class Cursor {
 public:
  Cursor(std::unique_ptr<Statement> stmt, std::shared_ptr<void> keepAlive);
  bool Eof() const { return !stmt_->HasRow(); }
  void Next() { stmt_->Step(); }
  std::string Text(std::string_view column) const { return stmt_->Text(column); }
  double Double(std::string_view column) const { return stmt_->Double(column); }
  int32_t Int(std::string_view column) const { return stmt_->Int(column); }
  int64_t Int64(std::string_view column) const { return stmt_->Int64(column); }

 private:
  std::shared_ptr<void> keepAlive_;  // declared first: the statement is finalised while the lock is held
  std::unique_ptr<Statement> stmt_;
};

}  // namespace rmd
