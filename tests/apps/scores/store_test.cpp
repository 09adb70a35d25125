// What every store of the score server promises (apps/scores/store.h), held against each back
// end: SQLite always, PostgreSQL when a cluster is at hand (QVZ_POSTGRES_URL, which the ctest
// entry scores_postgres sets with tests/scores/pg_cluster.sh).
#include "apps/scores/store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <pqxx/pqxx>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace qvz::scores {
namespace {

struct Backing {
  std::string name;
  // A store on an empty database, migrated; each call opens another store on the same one.
  std::function<void()> reset;
  std::function<std::unique_ptr<Store>()> open;
};

void PrintTo(const Backing& backing, std::ostream* out) {
  *out << backing.name;
}

std::vector<Backing> Backings() {
  std::vector<Backing> backings;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("qvz-store-test-" + std::to_string(getpid()));
  backings.push_back({"Sqlite", [folder] { std::filesystem::remove_all(folder); },
                      [folder] { return OpenSqliteStore(folder.string()); }});
  if (const char* url = std::getenv("QVZ_POSTGRES_URL"); url != nullptr && *url != '\0') {
    const std::string database = url;
    backings.push_back({"Postgres",
                        [database] {
                          pqxx::connection connection(database);
                          pqxx::nontransaction(connection)
                              .exec("DROP SCHEMA public CASCADE; CREATE SCHEMA public");
                        },
                        [database] { return OpenPostgresStore(database); }});
  }
  return backings;
}

Submission Game(int n, const std::string& name = "", std::int64_t now = 1000) {
  // Bytes of every value, a zero among them: a recording is binary.
  std::vector<std::uint8_t> bytes = {0, 255, 10, static_cast<std::uint8_t>(n), 0};
  bytes.insert(bytes.end(), static_cast<std::size_t>(n % 7), 0x80);
  return {"hash-" + std::to_string(n), bytes, name, "127.0.0.1", now};
}

CheckResult Accepted(std::int32_t score, std::int32_t speed, const std::string& recorded = "") {
  CheckResult result;
  result.verdict = Verdict::Accepted;
  result.score = score;
  result.level = 3;
  result.speed = speed;
  result.livesLost = 5;
  result.playSeconds = 3600.123456;
  result.recordedName = recorded;
  result.checkSeconds = 0.0625;
  return result;
}

class StoreContract : public ::testing::TestWithParam<Backing> {
 protected:
  void TearDown() override {
    store_.reset();
    GetParam().reset();
  }

  void SetUp() override {
    GetParam().reset();
    store_ = GetParam().open();
    store_->Migrate();
  }

  std::int64_t Add(const Submission& submission) {
    std::int64_t id = 0;
    EXPECT_EQ(store_->Submit(submission, 1000, id), Store::SubmitOutcome::New);
    return id;
  }

  // Submits, claims and finishes a game in one go.
  std::int64_t Checked(int n, const CheckResult& result, const std::string& name = "") {
    const std::int64_t id = Add(Game(n, name));
    const auto claimed = store_->ClaimNext(2000, 60);
    EXPECT_TRUE(claimed && claimed->id == id);
    store_->Finish(id, result);
    return id;
  }

  std::unique_ptr<Store> store_;
};

TEST_P(StoreContract, MigratingAgainChangesNothing) {
  const std::int64_t id = Add(Game(1, "Ann"));
  store_->Migrate();
  GetParam().open()->Migrate();
  ASSERT_TRUE(store_->Game(id));
  EXPECT_EQ(store_->Game(id)->name, "Ann");
}

TEST_P(StoreContract, SubmittedGameIsKeptWholeAndOnce) {
  const Submission game = Game(3, "Ann");
  const std::int64_t id = Add(game);
  std::int64_t again = 0;
  EXPECT_EQ(store_->Submit(game, 1000, again), Store::SubmitOutcome::Known);
  EXPECT_EQ(again, id);
  EXPECT_EQ(store_->Recording(id), game.recording);
  const auto row = store_->Game(id);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->hash, game.hash);
  EXPECT_EQ(row->name, "Ann");
  EXPECT_EQ(row->submittedAt, 1000);
  EXPECT_EQ(row->state, GameState::Queued);
  EXPECT_FALSE(row->result);
  EXPECT_EQ(store_->QueueDepth(), 1);
  EXPECT_FALSE(store_->Game(id + 1));
  EXPECT_FALSE(store_->Recording(id + 1));
}

TEST_P(StoreContract, FullQueueTakesNothingNew) {
  std::int64_t id = 0;
  ASSERT_EQ(store_->Submit(Game(1), 2, id), Store::SubmitOutcome::New);
  const std::int64_t first = id;
  ASSERT_EQ(store_->Submit(Game(2), 2, id), Store::SubmitOutcome::New);
  EXPECT_EQ(store_->Submit(Game(3), 2, id), Store::SubmitOutcome::QueueFull);
  EXPECT_EQ(store_->QueueDepth(), 2);
  // A game already known is still found, and a checked game makes room.
  EXPECT_EQ(store_->Submit(Game(1), 2, id), Store::SubmitOutcome::Known);
  EXPECT_EQ(id, first);
  ASSERT_TRUE(store_->ClaimNext(2000, 60));
  store_->Finish(first, Accepted(10, 5));
  EXPECT_EQ(store_->Submit(Game(3), 2, id), Store::SubmitOutcome::New);
}

TEST_P(StoreContract, ChecksTakeTheOldestAndKeepWhatTheyFound) {
  const std::int64_t first = Add(Game(1));
  const std::int64_t second = Add(Game(2, "Bob"));
  const auto claimed = store_->ClaimNext(2000, 60);
  ASSERT_TRUE(claimed);
  EXPECT_EQ(claimed->id, first);
  EXPECT_EQ(claimed->recording, Game(1).recording);
  EXPECT_EQ(store_->Game(first)->state, GameState::Checking);
  EXPECT_EQ(store_->QueueDepth(), 2);

  const CheckResult result = Accepted(1234, 7, "Zed");
  store_->Finish(first, result);
  const auto row = store_->Game(first);
  ASSERT_TRUE(row && row->result);
  EXPECT_EQ(row->state, GameState::Checked);
  EXPECT_EQ(row->name, "Zed");  // no name given: the one typed into the table
  EXPECT_EQ(row->result->verdict, Verdict::Accepted);
  EXPECT_EQ(row->result->score, 1234);
  EXPECT_EQ(row->result->level, 3);
  EXPECT_EQ(row->result->speed, 7);
  EXPECT_EQ(row->result->livesLost, 5);
  EXPECT_DOUBLE_EQ(row->result->playSeconds, 3600.123456);
  EXPECT_DOUBLE_EQ(row->result->checkSeconds, 0.0625);
  EXPECT_EQ(row->result->recordedName, "Zed");
  EXPECT_EQ(store_->QueueDepth(), 1);

  EXPECT_EQ(store_->ClaimNext(2000, 60)->id, second);
  CheckResult refused;
  refused.verdict = Verdict::NotAsRecorded;
  refused.reason = "the replay ended with 10 points, the recording with 990";
  store_->Finish(second, refused);
  const auto other = store_->Game(second);
  EXPECT_EQ(other->name, "Bob");
  EXPECT_EQ(other->result->verdict, Verdict::NotAsRecorded);
  EXPECT_EQ(other->result->reason, refused.reason);
  EXPECT_FALSE(store_->ClaimNext(2000, 60));
  EXPECT_EQ(store_->QueueDepth(), 0);
  const std::int64_t unnamed = Add(Game(3));
  EXPECT_EQ(store_->Game(unnamed)->name, "anonymous");
}

TEST_P(StoreContract, LeaseRunsOutAndTheGameIsTakenAgain) {
  const std::int64_t id = Add(Game(1));
  ASSERT_EQ(store_->ClaimNext(100, 60)->id, id);
  EXPECT_FALSE(store_->ClaimNext(160, 60));  // taken 60 s ago: still held
  const auto again = store_->ClaimNext(161, 60);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->id, id);
  EXPECT_FALSE(store_->ClaimNext(200, 60));
  store_->Finish(id, Accepted(5, 1));
  EXPECT_FALSE(store_->ClaimNext(10000, 60));  // a finished game is never taken again
}

TEST_P(StoreContract, LeaderboardByScoreThenSubmission) {
  const std::int64_t low = Checked(1, Accepted(100, 3));
  const std::int64_t tieFirst = Checked(2, Accepted(500, 5));
  const std::int64_t high = Checked(3, Accepted(900, 3));
  const std::int64_t tieSecond = Checked(4, Accepted(500, 3));
  CheckResult refused = Accepted(99999, 3);
  refused.verdict = Verdict::NoGameEnd;
  Checked(5, refused);
  Add(Game(6));  // not checked yet

  auto ids = [](const std::vector<GameRow>& rows) {
    std::vector<std::int64_t> out;
    for (const GameRow& row : rows) out.push_back(row.id);
    return out;
  };
  using Ids = std::vector<std::int64_t>;
  EXPECT_EQ(ids(store_->Leaderboard(0, 0, 10)), (Ids{high, tieFirst, tieSecond, low}));
  EXPECT_EQ(ids(store_->Leaderboard(3, 0, 10)), (Ids{high, tieSecond, low}));
  EXPECT_EQ(ids(store_->Leaderboard(5, 0, 10)), (Ids{tieFirst}));
  EXPECT_EQ(ids(store_->Leaderboard(0, 1, 2)), (Ids{tieFirst, tieSecond}));
  EXPECT_TRUE(store_->Leaderboard(0, 4, 10).empty());
  EXPECT_TRUE(store_->Leaderboard(9, 0, 10).empty());
  const GameRow top = store_->Leaderboard(0, 0, 1).front();
  ASSERT_TRUE(top.result);
  EXPECT_EQ(top.result->score, 900);
  EXPECT_EQ(top.state, GameState::Checked);
}

// Checkers on their own connections, as on many machines: every game is handed out exactly
// once, however the claims interleave.
TEST_P(StoreContract, CheckersNeverShareAGame) {
  constexpr int kGames = 120;
  for (int n = 0; n < kGames; ++n) Add(Game(n));
  std::vector<std::unique_ptr<Store>> checkers;
  for (int c = 0; c < 2; ++c) checkers.push_back(GetParam().open());
  std::mutex mutex;
  std::map<std::int64_t, int> times;
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      Store& store = *checkers[static_cast<std::size_t>(t % 2)];
      while (const auto claimed = store.ClaimNext(5000, 600)) {
        {
          const std::lock_guard<std::mutex> lock(mutex);
          ++times[claimed->id];
        }
        store.Finish(claimed->id, Accepted(static_cast<std::int32_t>(claimed->id), 1));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(times.size(), static_cast<std::size_t>(kGames));
  for (const auto& [id, count] : times) EXPECT_EQ(count, 1) << "game " << id;
  EXPECT_EQ(store_->QueueDepth(), 0);
}

// The database restarted or failed over: every pooled connection is gone, and the next calls
// open new ones instead of failing.
TEST(PostgresStoreTest, ConnectionsCutAreOpenedAgain) {
  const char* url = std::getenv("QVZ_POSTGRES_URL");
  if (url == nullptr || *url == '\0') GTEST_SKIP() << "no QVZ_POSTGRES_URL";
  pqxx::connection admin(url);
  pqxx::nontransaction(admin).exec("DROP SCHEMA public CASCADE; CREATE SCHEMA public");
  const auto store = OpenPostgresStore(url);
  store->Migrate();
  std::int64_t id = 0;
  ASSERT_EQ(store->Submit(Game(1), 10, id), Store::SubmitOutcome::New);
  ASSERT_EQ(store->QueueDepth(), 1);
  pqxx::nontransaction(admin).exec(
      "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
      "WHERE pid <> pg_backend_pid() AND datname = current_database()");
  EXPECT_EQ(store->QueueDepth(), 1);
  EXPECT_EQ(store->Submit(Game(2), 10, id), Store::SubmitOutcome::New);
  EXPECT_EQ(store->ClaimNext(100, 60)->recording, Game(1).recording);
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreContract, ::testing::ValuesIn(Backings()),
                         [](const auto& param) { return param.param.name; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(StoreContract);

}  // namespace
}  // namespace qvz::scores
