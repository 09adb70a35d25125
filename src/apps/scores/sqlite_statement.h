// Small owners of SQLite's handles: a connection with the statements it has prepared, a statement
// in use, a write transaction. Every failure throws std::runtime_error with SQLite's own words.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace qvz::scores {

class Connection {
 public:
  explicit Connection(const std::string& path) {
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
      const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw std::runtime_error("cannot open " + path + ": " + why);
    }
  }
  ~Connection() {
    for (auto& [sql, statement] : prepared_) sqlite3_finalize(statement);
    sqlite3_close(db_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* Handle() { return db_; }
  void Exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      const std::string why = error ? error : sqlite3_errmsg(db_);
      sqlite3_free(error);
      throw std::runtime_error("SQLite: " + why);
    }
  }
  std::int64_t LastId() { return sqlite3_last_insert_rowid(db_); }
  // `sql` prepared once for this connection and kept: each text is compiled the first time only.
  sqlite3_stmt* Prepared(const std::string& sql) {
    sqlite3_stmt*& statement = prepared_[sql];
    if (!statement && sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT,
                                         &statement, nullptr) != SQLITE_OK) {
      prepared_.erase(sql);
      Fail();
    }
    return statement;
  }
  [[noreturn]] void Fail() {
    throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(db_));
  }

 private:
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> prepared_;
};

// One of the connection's prepared statements, in use until this ends; then it is reset for the
// next. Two in use at once on one connection need two texts.
class Statement {
 public:
  Statement(Connection& c, const std::string& sql) : c_(c), s_(c.Prepared(sql)) {}
  ~Statement() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int at, std::int64_t value) { return Check(sqlite3_bind_int64(s_, at, value)); }
  Statement& Bind(int at, std::int32_t value) { return Bind(at, std::int64_t{value}); }
  Statement& Bind(int at, double value) { return Check(sqlite3_bind_double(s_, at, value)); }
  Statement& Bind(int at, const std::string& text) {
    return Check(
        sqlite3_bind_text(s_, at, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
  }
  Statement& Bind(int at, const char* text) { return Bind(at, std::string(text)); }
  Statement& Bind(int at, const std::vector<std::uint8_t>& bytes) {
    return Check(
        sqlite3_bind_blob(s_, at, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT));
  }

  // The next row: true while there is one.
  bool Step() {
    const int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    c_.Fail();
  }
  void Run() { Step(); }

  std::int64_t Int(int column) { return sqlite3_column_int64(s_, column); }
  double Double(int column) { return sqlite3_column_double(s_, column); }
  std::string Text(int column) {
    const auto* text = sqlite3_column_text(s_, column);
    return text ? std::string(reinterpret_cast<const char*>(text),
                              static_cast<std::size_t>(sqlite3_column_bytes(s_, column)))
                : std::string();
  }
  std::vector<std::uint8_t> Blob(int column) {
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(s_, column));
    return data ? std::vector<std::uint8_t>(
                      data, data + static_cast<std::size_t>(sqlite3_column_bytes(s_, column)))
                : std::vector<std::uint8_t>();
  }

 private:
  Statement& Check(int rc) {
    if (rc != SQLITE_OK) c_.Fail();
    return *this;
  }

  Connection& c_;
  sqlite3_stmt* s_ = nullptr;
};

// A write transaction, taken at once (BEGIN IMMEDIATE) so that two writers never both read and
// then both wait to write; rolled back unless committed.
class Transaction {
 public:
  explicit Transaction(Connection& c) : c_(c) { c_.Exec("BEGIN IMMEDIATE"); }
  ~Transaction() {
    if (!done_) sqlite3_exec(c_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit() {
    c_.Exec("COMMIT");
    done_ = true;
  }

 private:
  Connection& c_;
  bool done_ = false;
};

}  // namespace qvz::scores
