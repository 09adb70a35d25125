// The games in one SQLite file: WAL, every commit synced (synchronous=FULL), a connection for each
// thread that is using the store at the moment, each with its statements prepared once. Writers
// of this process queue on a mutex (readers need none in WAL); other processes' writers are
// waited for by SQLite's busy timeout.
#include <sqlite3.h>

#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "apps/scores/migrations.h"
#include "apps/scores/sqlite_statement.h"
#include "apps/scores/store.h"

namespace qvz::scores {

namespace {

constexpr int kBusyMilliseconds = 10000;

constexpr const char* kRowColumns =
    "id, hash, name, submitted_at, state, verdict, reason, score, level, speed, lives_lost, "
    "play_seconds, recorded_name, check_seconds";

GameRow ReadRow(Statement& s) {
  GameRow row;
  row.id = s.Int(0);
  row.hash = s.Text(1);
  row.name = s.Text(2);
  row.submittedAt = s.Int(3);
  row.state = GameStateFromName(s.Text(4));
  if (row.state == GameState::Checked) {
    CheckResult r;
    r.verdict = VerdictFromName(s.Text(5)).value_or(Verdict::Damaged);
    r.reason = s.Text(6);
    r.score = static_cast<std::int32_t>(s.Int(7));
    r.level = static_cast<std::int32_t>(s.Int(8));
    r.speed = static_cast<std::int32_t>(s.Int(9));
    r.livesLost = static_cast<std::int32_t>(s.Int(10));
    r.playSeconds = s.Double(11);
    r.recordedName = s.Text(12);
    r.checkSeconds = s.Double(13);
    row.result = r;
  }
  return row;
}

class SqliteStore : public Store {
 public:
  explicit SqliteStore(std::string path) : path_(std::move(path)) {
    // Opened once here, so that a folder that cannot hold the file is said at start.
    Pooled first(*this);
  }

  void Migrate() override {
    Pooled c(*this);
    std::lock_guard write(writing_);
    c->Exec(kSchemaMigrationsTable);
    for (const Migration& m : EmbeddedMigrations()) {
      Transaction t(*c);
      Statement have(*c, "SELECT 1 FROM schema_migrations WHERE version = ?");
      have.Bind(1, m.version);
      if (have.Step()) continue;
      c->Exec(MigrationSql(m, Dialect::Sqlite));
      Statement note(*c,
                     "INSERT INTO schema_migrations (version, name, applied_at) "
                     "VALUES (?, ?, strftime('%s', 'now'))");
      note.Bind(1, m.version).Bind(2, m.name).Run();
      t.Commit();
    }
  }

  SubmitOutcome Submit(const Submission& s, std::int64_t queueLimit, std::int64_t& id) override {
    Pooled c(*this);
    std::lock_guard write(writing_);
    Transaction t(*c);
    Statement known(*c, "SELECT id FROM games WHERE hash = ?");
    known.Bind(1, s.hash);
    if (known.Step()) {
      id = known.Int(0);
      return SubmitOutcome::Known;
    }
    if (Depth(*c) >= queueLimit) return SubmitOutcome::QueueFull;
    Statement add(*c,
                  "INSERT INTO games (hash, given_name, name, address, submitted_at, state) "
                  "VALUES (?, ?, ?, ?, ?, 'queued')");
    add.Bind(1, s.hash)
        .Bind(2, s.givenName)
        .Bind(3, ShownName(s.givenName, ""))
        .Bind(4, s.address)
        .Bind(5, s.now)
        .Run();
    id = c->LastId();
    Statement bytes(*c, "INSERT INTO recordings (game_id, bytes) VALUES (?, ?)");
    bytes.Bind(1, id).Bind(2, s.recording).Run();
    t.Commit();
    return SubmitOutcome::New;
  }

  std::optional<Claimed> ClaimNext(std::int64_t now, std::int64_t leaseSeconds) override {
    Pooled c(*this);
    std::lock_guard write(writing_);
    Transaction t(*c);
    Statement next(*c,
                   "SELECT id FROM games WHERE state = 'queued' "
                   "OR (state = 'checking' AND claimed_at <= ?) ORDER BY id LIMIT 1");
    next.Bind(1, now - leaseSeconds);
    if (!next.Step()) return std::nullopt;
    Claimed claimed;
    claimed.id = next.Int(0);
    Statement take(*c, "UPDATE games SET state = 'checking', claimed_at = ? WHERE id = ?");
    take.Bind(1, now).Bind(2, claimed.id).Run();
    Statement bytes(*c, "SELECT bytes FROM recordings WHERE game_id = ?");
    bytes.Bind(1, claimed.id);
    if (bytes.Step()) claimed.recording = bytes.Blob(0);
    t.Commit();
    return claimed;
  }

  void Finish(std::int64_t id, const CheckResult& r) override {
    Pooled c(*this);
    std::lock_guard write(writing_);
    Statement done(*c,
                   "UPDATE games SET state = 'checked', checked_at = strftime('%s', 'now'), "
                   "verdict = ?, reason = ?, score = ?, level = ?, speed = ?, lives_lost = ?, "
                   "play_seconds = ?, recorded_name = ?, check_seconds = ?, "
                   "name = CASE WHEN given_name <> '' THEN given_name "
                   "WHEN ? <> '' THEN ? ELSE 'anonymous' END WHERE id = ?");
    done.Bind(1, VerdictName(r.verdict))
        .Bind(2, r.reason)
        .Bind(3, r.score)
        .Bind(4, r.level)
        .Bind(5, r.speed)
        .Bind(6, r.livesLost)
        .Bind(7, r.playSeconds)
        .Bind(8, r.recordedName)
        .Bind(9, r.checkSeconds)
        .Bind(10, r.recordedName)
        .Bind(11, r.recordedName)
        .Bind(12, id)
        .Run();
  }

  std::optional<GameRow> Game(std::int64_t id) override {
    Pooled c(*this);
    Statement s(*c, std::string("SELECT ") + kRowColumns + " FROM games WHERE id = ?");
    s.Bind(1, id);
    if (!s.Step()) return std::nullopt;
    return ReadRow(s);
  }

  std::optional<std::vector<std::uint8_t>> Recording(std::int64_t id) override {
    Pooled c(*this);
    Statement s(*c, "SELECT bytes FROM recordings WHERE game_id = ?");
    s.Bind(1, id);
    if (!s.Step()) return std::nullopt;
    return s.Blob(0);
  }

  std::vector<GameRow> Leaderboard(std::int32_t speed, std::int64_t offset,
                                   std::int64_t limit) override {
    Pooled c(*this);
    // Two texts, so that each walks its own index (games_board, games_board_speed) in order.
    Statement s(*c, std::string("SELECT ") + kRowColumns +
                        " FROM games WHERE verdict = 'accepted'" +
                        (speed == 0 ? " AND ? = 0" : " AND speed = ?") +
                        " ORDER BY score DESC, id LIMIT ? OFFSET ?");
    s.Bind(1, speed).Bind(2, limit).Bind(3, offset);
    std::vector<GameRow> rows;
    while (s.Step()) rows.push_back(ReadRow(s));
    return rows;
  }

  std::int64_t QueueDepth() override {
    Pooled c(*this);
    return Depth(*c);
  }

 private:
  static std::int64_t Depth(Connection& c) {
    Statement s(c, "SELECT count(*) FROM games WHERE state IN ('queued', 'checking')");
    s.Step();
    return s.Int(0);
  }

  std::unique_ptr<Connection> Open() {
    auto c = std::make_unique<Connection>(path_);
    sqlite3_busy_timeout(c->Handle(), kBusyMilliseconds);
    c->Exec("PRAGMA journal_mode = WAL");
    c->Exec("PRAGMA synchronous = FULL");
    c->Exec("PRAGMA foreign_keys = ON");
    return c;
  }

  // A connection of the pool for the length of one call: each thread that uses the store at the
  // same moment has its own, so readers never wait for each other.
  class Pooled {
   public:
    explicit Pooled(SqliteStore& store) : store_(store) {
      {
        std::lock_guard lock(store_.mutex_);
        if (!store_.free_.empty()) {
          c_ = std::move(store_.free_.back());
          store_.free_.pop_back();
        }
      }
      if (!c_) c_ = store_.Open();
    }
    ~Pooled() {
      std::lock_guard lock(store_.mutex_);
      store_.free_.push_back(std::move(c_));
    }
    Pooled(const Pooled&) = delete;
    Pooled& operator=(const Pooled&) = delete;
    Connection* operator->() { return c_.get(); }
    Connection& operator*() { return *c_; }

   private:
    SqliteStore& store_;
    std::unique_ptr<Connection> c_;
  };

  const std::string path_;
  std::mutex mutex_;    // the pool
  std::mutex writing_;  // one write transaction at a time
  std::vector<std::unique_ptr<Connection>> free_;
};

}  // namespace

std::unique_ptr<Store> OpenSqliteStore(const std::string& dataDir) {
  // No count of the memory SQLite holds: keeping it takes a mutex of all connections' at every
  // allocation. It can only be set before SQLite's first use in the process.
  static const int memoryCount = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  (void)memoryCount;
  std::error_code ec;
  std::filesystem::create_directories(dataDir, ec);
  if (ec) throw std::runtime_error("cannot make the folder " + dataDir + ": " + ec.message());
  return std::make_unique<SqliteStore>(
      (std::filesystem::path(dataDir) / "scores.sqlite3").string());
}

}  // namespace qvz::scores
