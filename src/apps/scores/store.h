// Where the score server keeps its games: the submitted recordings, the queue of those still to
// be checked, and what each check found. SQLite (one file, the default) and PostgreSQL (for more
// than one machine) keep the same schema, made by the same numbered migrations.
//
// Every call is safe from any thread: a store keeps a connection per thread or locks one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qvz::scores {

// Why a game was refused, or that it was not; stored as its name (`VerdictName`).
enum class Verdict {
  Accepted,       // replayed, ended as recorded, at the end of a game
  Damaged,        // not a recording, or damaged or cut short
  OtherVersion,   // made by another version of the program, and does not replay here
  NotAsRecorded,  // replayed, but did not end as recorded
  NoGameEnd,      // ended as recorded, but the run never reached the end of a game
  OverLimit,      // the replay went over a limit (CPU, memory, wall clock)
};

// What replaying a game found. The score is the replay's, never a number a client sent.
struct CheckResult {
  Verdict verdict = Verdict::Damaged;
  std::string reason;  // one line for people: why a refused game was refused
  std::int32_t score = 0;
  std::int32_t level = 0;  // the level reached, 1..10
  std::int32_t speed = 0;  // the game's speed, 1 (fastest) to 10
  std::int32_t livesLost = 0;
  double playSeconds = 0;    // the length of play, by the recorded clock
  std::string recordedName;  // the name typed into the high-score table, if any
  double checkSeconds = 0;   // CPU time the check took
};

enum class GameState { Queued, Checking, Checked };

struct GameRow {
  std::int64_t id = 0;
  std::string hash;              // SHA-256 of the recording, hex
  std::string name;              // the name shown: given, else recorded, else "anonymous"
  std::int64_t submittedAt = 0;  // Unix seconds
  GameState state = GameState::Queued;
  std::optional<CheckResult> result;  // once checked
};

struct Submission {
  std::string hash;
  std::vector<std::uint8_t> recording;
  std::string givenName;  // empty when none was given
  std::string address;    // the submitter's address, for the rate limit
  std::int64_t now = 0;   // Unix seconds
};

class Store {
 public:
  virtual ~Store() = default;

  // Applies the numbered migrations not yet applied, each in its own transaction; at start.
  virtual void Migrate() = 0;

  enum class SubmitOutcome { New, Known, QueueFull };
  // Adds a game to the queue, or finds the one with the same hash (Known). QueueFull, with
  // nothing added, when `queueLimit` games already wait.
  virtual SubmitOutcome Submit(const Submission& submission, std::int64_t queueLimit,
                               std::int64_t& id) = 0;

  // Takes the oldest game that waits, or whose check was taken more than `leaseSeconds` ago and
  // never finished (its checker died), and marks it taken at `now`. No two callers, in this
  // process or another on the same database, are handed the same game while its lease holds.
  struct Claimed {
    std::int64_t id = 0;
    std::vector<std::uint8_t> recording;
  };
  virtual std::optional<Claimed> ClaimNext(std::int64_t now, std::int64_t leaseSeconds) = 0;
  // Stores what the check of a claimed game found; the game leaves the queue.
  virtual void Finish(std::int64_t id, const CheckResult& result) = 0;

  virtual std::optional<GameRow> Game(std::int64_t id) = 0;
  virtual std::optional<std::vector<std::uint8_t>> Recording(std::int64_t id) = 0;
  // The accepted games played at `speed` (1..10; 0 for every speed), best score first (the
  // earlier submission first among equal scores), `limit` of them from `offset`.
  virtual std::vector<GameRow> Leaderboard(std::int32_t speed, std::int64_t offset,
                                           std::int64_t limit) = 0;
  // Games queued or being checked.
  virtual std::int64_t QueueDepth() = 0;
};

const char* VerdictName(Verdict verdict);  // "accepted", "damaged", ...
std::optional<Verdict> VerdictFromName(const std::string& name);

// SQLite in `dataDir`/scores.sqlite3 (WAL, synchronous=FULL); the folder is made if missing.
std::unique_ptr<Store> OpenSqliteStore(const std::string& dataDir);
// PostgreSQL at `url` (postgresql://...).
std::unique_ptr<Store> OpenPostgresStore(const std::string& url);

}  // namespace qvz::scores
