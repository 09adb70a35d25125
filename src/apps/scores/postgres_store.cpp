// The store on PostgreSQL, for a score server on more than one machine: HTTP nodes and checkers
// anywhere share one database. Each thread takes a connection of a small pool for one call;
// every connection has the store's statements prepared. Checkers share the queue through
// `FOR UPDATE SKIP LOCKED`: a game one checker has locked is passed over by the others, never
// waited for, and a claim is a lease that runs out when its checker dies.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <pqxx/pqxx>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "apps/scores/migrations.h"
#include "apps/scores/store.h"

namespace qvz::scores {

namespace {

// The columns of a game as GameRow reads them, in the order ReadGame expects.
constexpr const char* kGameColumns =
    "id, hash, name, submitted_at, state, verdict, reason, score, level, speed, lives_lost, "
    "play_seconds, recorded_name, check_seconds";

// The advisory lock that servers starting at the same time migrate under, one after the other.
constexpr const char* kMigrationLock = "4920140";

struct Statement {
  const char* name;
  std::string sql;
};

std::vector<Statement> Statements() {
  const std::string columns = kGameColumns;
  const std::string board = "SELECT " + columns + " FROM games WHERE verdict = 'accepted' ";
  return {
      {"find_hash", "SELECT id FROM games WHERE hash = $1"},
      {"queue_depth", "SELECT count(*) FROM games WHERE state IN ('queued', 'checking')"},
      {"insert_game",
       "INSERT INTO games (hash, given_name, name, address, submitted_at, state) "
       "VALUES ($1, $2, $3, $4, $5, 'queued') ON CONFLICT (hash) DO NOTHING RETURNING id"},
      {"insert_recording", "INSERT INTO recordings (game_id, bytes) VALUES ($1, $2)"},
      // The oldest game that waits, or whose lease has run out, found through the queue's
      // index (games_queue) among the games not yet checked, never among all the checked ones;
      // a game another checker has locked right now is skipped, not waited for.
      {"claim",
       "UPDATE games SET state = 'checking', claimed_at = $1::bigint WHERE id = ("
       "SELECT id FROM games WHERE state IN ('queued', 'checking') AND "
       "(state = 'queued' OR claimed_at <= $1::bigint - $2::bigint) "
       "ORDER BY id LIMIT 1 FOR UPDATE SKIP LOCKED) RETURNING id"},
      {"finish",
       "UPDATE games SET state = 'checked', checked_at = extract(epoch FROM now())::bigint, "
       "verdict = $2, reason = $3, score = $4, level = $5, speed = $6, lives_lost = $7, "
       "play_seconds = $8, recorded_name = $9, check_seconds = $10, "
       "name = CASE WHEN given_name <> '' THEN given_name ELSE $11 END WHERE id = $1"},
      {"game", "SELECT " + columns + " FROM games WHERE id = $1"},
      {"recording", "SELECT bytes FROM recordings WHERE game_id = $1"},
      // Every speed, and one: two statements, so that each is planned for its own index.
      {"board", board + "ORDER BY score DESC, id LIMIT $2 OFFSET $1"},
      {"board_speed", board + "AND speed = $1 ORDER BY score DESC, id LIMIT $3 OFFSET $2"},
  };
}

std::vector<std::uint8_t> Bytes(const pqxx::field& field) {
  const pqxx::binarystring bytes(field);
  return {bytes.data(), bytes.data() + bytes.size()};
}

template <typename T>
T Or(const pqxx::field& field, T otherwise) {
  return field.is_null() ? otherwise : field.as<T>();
}

GameRow ReadGame(const pqxx::row& row) {
  GameRow game;
  game.id = row[0].as<std::int64_t>();
  game.hash = row[1].as<std::string>();
  game.name = row[2].as<std::string>();
  game.submittedAt = row[3].as<std::int64_t>();
  game.state = GameStateFromName(row[4].as<std::string>());
  if (game.state == GameState::Checked) {
    CheckResult result;
    result.verdict = VerdictFromName(Or<std::string>(row[5], "")).value_or(Verdict::Damaged);
    result.reason = Or<std::string>(row[6], "");
    result.score = Or<std::int32_t>(row[7], 0);
    result.level = Or<std::int32_t>(row[8], 0);
    result.speed = Or<std::int32_t>(row[9], 0);
    result.livesLost = Or<std::int32_t>(row[10], 0);
    result.playSeconds = Or<double>(row[11], 0);
    result.recordedName = Or<std::string>(row[12], "");
    result.checkSeconds = Or<double>(row[13], 0);
    game.result = std::move(result);
  }
  return game;
}

// Connections kept open between calls; a call takes one (or opens one) and gives it back
// unless it broke. There are never more than the threads that call the store at one time.
class Pool {
 public:
  explicit Pool(std::string url) : url_(std::move(url)) {}

  std::unique_ptr<pqxx::connection> Take() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!idle_.empty()) {
        std::unique_ptr<pqxx::connection> connection = std::move(idle_.back());
        idle_.pop_back();
        return connection;
      }
    }
    auto connection = std::make_unique<pqxx::connection>(url_);
    for (const Statement& statement : Statements()) {
      connection->prepare(statement.name, statement.sql);
    }
    return connection;
  }

  void Give(std::unique_ptr<pqxx::connection> connection) {
    if (!connection->is_open()) return;
    const std::lock_guard<std::mutex> lock(mutex_);
    idle_.push_back(std::move(connection));
  }

  const std::string& Url() const { return url_; }

 private:
  std::string url_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<pqxx::connection>> idle_;
};

class PostgresStore final : public Store {
 public:
  explicit PostgresStore(const std::string& url) : pool_(url) {
    // Opens the first connection now, so that a wrong URL is said at start.
    pool_.Give(pool_.Take());
  }

  void Migrate() override {
    // Migrations run on a connection of their own, before any statement is prepared: the
    // statements name tables the migrations make. One server at a time migrates (under an
    // advisory lock): the others wait for it and then find nothing left to do.
    pqxx::connection connection(pool_.Url());
    pqxx::nontransaction(connection)
        .exec(std::string("SELECT pg_advisory_lock(") + kMigrationLock + ")");
    pqxx::nontransaction(connection).exec(kSchemaMigrationsTable);
    for (const Migration& migration : EmbeddedMigrations()) {
      pqxx::work work(connection);
      if (!work.exec_params("SELECT 1 FROM schema_migrations WHERE version = $1", migration.version)
               .empty()) {
        continue;
      }
      work.exec(MigrationSql(migration, Dialect::Postgres));
      work.exec_params0(
          "INSERT INTO schema_migrations (version, name, applied_at) "
          "VALUES ($1, $2, extract(epoch FROM now())::bigint)",
          migration.version, std::string(migration.name));
      work.commit();
    }
    // Closing the connection gives the lock up too, also when a migration failed.
    pqxx::nontransaction(connection)
        .exec(std::string("SELECT pg_advisory_unlock(") + kMigrationLock + ")");
  }

  SubmitOutcome Submit(const Submission& submission, std::int64_t queueLimit,
                       std::int64_t& id) override {
    return Run([&](pqxx::transaction_base& work) {
      if (const pqxx::result known = work.exec_prepared("find_hash", submission.hash);
          !known.empty()) {
        id = known[0][0].as<std::int64_t>();
        return SubmitOutcome::Known;
      }
      // Submissions that arrive at the same moment on other connections may each pass this
      // count: the limit holds to within the number of concurrent submitters, which is all a
      // limit against floods needs.
      if (work.exec_prepared1("queue_depth")[0].as<std::int64_t>() >= queueLimit) {
        return SubmitOutcome::QueueFull;
      }
      const pqxx::result added = work.exec_prepared(
          "insert_game", submission.hash, submission.givenName, ShownName(submission.givenName, ""),
          submission.address, submission.now);
      if (!added.empty()) {
        id = added[0][0].as<std::int64_t>();
        const pqxx::binarystring recording(submission.recording.data(),
                                           submission.recording.size());
        work.exec_prepared0("insert_recording", id, recording);
        work.commit();
        return SubmitOutcome::New;
      }
      // The same recording came in on another connection a moment ago.
      id = work.exec_prepared1("find_hash", submission.hash)[0].as<std::int64_t>();
      return SubmitOutcome::Known;
    });
  }

  std::optional<Claimed> ClaimNext(std::int64_t now, std::int64_t leaseSeconds) override {
    return Run([&](pqxx::transaction_base& work) -> std::optional<Claimed> {
      const pqxx::result claimed = work.exec_prepared("claim", now, leaseSeconds);
      if (claimed.empty()) return std::nullopt;
      Claimed game{claimed[0][0].as<std::int64_t>(), {}};
      if (const pqxx::result bytes = work.exec_prepared("recording", game.id); !bytes.empty()) {
        game.recording = Bytes(bytes[0][0]);
      }
      work.commit();
      return game;
    });
  }

  void Finish(std::int64_t id, const CheckResult& r) override {
    Run([&](pqxx::transaction_base& work) {
      work.exec_prepared0("finish", id, std::string(VerdictName(r.verdict)), r.reason, r.score,
                          r.level, r.speed, r.livesLost, r.playSeconds, r.recordedName,
                          r.checkSeconds, ShownName("", r.recordedName));
      work.commit();
      return 0;
    });
  }

  std::optional<GameRow> Game(std::int64_t id) override {
    return Read([&](pqxx::transaction_base& work) -> std::optional<GameRow> {
      const pqxx::result rows = work.exec_prepared("game", id);
      if (rows.empty()) return std::nullopt;
      return ReadGame(rows[0]);
    });
  }

  std::optional<std::vector<std::uint8_t>> Recording(std::int64_t id) override {
    return Read([&](pqxx::transaction_base& work) -> std::optional<std::vector<std::uint8_t>> {
      const pqxx::result rows = work.exec_prepared("recording", id);
      if (rows.empty()) return std::nullopt;
      return Bytes(rows[0][0]);
    });
  }

  std::vector<GameRow> Leaderboard(std::int32_t speed, std::int64_t offset,
                                   std::int64_t limit) override {
    return Read([&](pqxx::transaction_base& work) {
      std::vector<GameRow> games;
      const pqxx::result rows = speed == 0
                                    ? work.exec_prepared("board", offset, limit)
                                    : work.exec_prepared("board_speed", speed, offset, limit);
      for (const pqxx::row& row : rows) games.push_back(ReadGame(row));
      return games;
    });
  }

  std::int64_t QueueDepth() override {
    return Read([&](pqxx::transaction_base& work) {
      return work.exec_prepared1("queue_depth")[0].as<std::int64_t>();
    });
  }

 private:
  // Runs `body` in a transaction on a pooled connection. A connection that broke (the server
  // restarted, a fail-over) is dropped and the call made once more on a new one; a transaction
  // the server rolled back to break a deadlock is made again. Every call of the store may be
  // made twice: a submission finds its own game by the hash, a finish writes the same result,
  // and a claim whose answer was lost only holds its game until the lease runs out.
  template <typename Body>
  std::invoke_result_t<Body&, pqxx::transaction_base&> Run(Body body) {
    return OnConnection<pqxx::work>(body);
  }

  // The same for a call that reads with one statement: no transaction around it, one round
  // trip to the database instead of three.
  template <typename Body>
  std::invoke_result_t<Body&, pqxx::transaction_base&> Read(Body body) {
    return OnConnection<pqxx::nontransaction>(body);
  }

  template <typename Transaction, typename Body>
  std::invoke_result_t<Body&, pqxx::transaction_base&> OnConnection(Body& body) {
    constexpr int kTries = 3;
    for (int attempt = 1;; ++attempt) {
      std::unique_ptr<pqxx::connection> connection;
      try {
        connection = pool_.Take();
        auto answer = [&] {
          // A transaction the body did not commit (a read) is rolled back as it goes out of
          // scope, before the connection goes back.
          Transaction transaction(*connection);
          return body(transaction);
        }();
        pool_.Give(std::move(connection));
        return answer;
      } catch (const pqxx::broken_connection&) {
        if (attempt >= kTries) throw;
      } catch (const pqxx::in_doubt_error&) {
        if (attempt >= kTries) throw;
      } catch (const pqxx::transaction_rollback&) {
        if (attempt >= kTries) throw;
        if (connection) pool_.Give(std::move(connection));
      }
    }
  }

  Pool pool_;
};

}  // namespace

std::unique_ptr<Store> OpenPostgresStore(const std::string& url) {
  return std::make_unique<PostgresStore>(url);
}

}  // namespace qvz::scores
