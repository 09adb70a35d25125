// What every store of the score server promises (apps/scores/store.h), held against each back
// end: SQLite always, PostgreSQL when a cluster is at hand (QVZ_POSTGRES_URL, which the ctest
// entry scores_postgres sets with tests/scores/pg_cluster.sh).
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

#include "apps/scores/store.h"
#include "postgres_test_store.h"

namespace qvz::scores {
namespace {

// One back end to test: reset empties its database, and open returns a new store on that database,
// so the stores of one backing see the same games.
struct Backing {
  std::string name;
  // A store on an empty database, migrated; each call opens another store on the same one.
  std::function<void()> reset;
  std::function<std::unique_ptr<Store>()> open;
};

// Lets gtest print the parameter by its name rather than as the struct's bytes.
void PrintTo(const Backing& backing, std::ostream* out) {
  *out << backing.name;
}

std::vector<Backing> Backings() {
  // The process id in the folder's name keeps test processes running at once off each other's
  // SQLite files.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("qvz-store-test-" + std::to_string(getpid()));
  // Resetting SQLite removes the folder; each open makes a store in it again.
  std::vector<Backing> backings = {{"Sqlite", [folder] { std::filesystem::remove_all(folder); },
                                    [folder] { return OpenSqliteStore(folder.string()); }}};
  if (!pg_test::PostgresUrl().empty()) {
    // The store OpenEmptyPostgresStore returns is dropped at once; it is called for the schema it
    // wipes.
    backings.push_back({"Postgres", [] { pg_test::OpenEmptyPostgresStore(); },
                        [] { return OpenPostgresStore(pg_test::PostgresUrl()); }});
  }
  return backings;
}

// Each n gives its own hash and so a new game; the recording is 0, 255, 10, n, 0 and then n % 7
// bytes of 0x80, seven bytes for n = 9.
Submission Game(int n, const std::string& name = "", std::int64_t now = 1000) {
  // Bytes of every value, a zero among them: a recording is binary.
  std::vector<std::uint8_t> bytes = {0, 255, 10, static_cast<std::uint8_t>(n), 0};
  bytes.insert(bytes.end(), static_cast<std::size_t>(n % 7), 0x80);
  return {"hash-" + std::to_string(n), bytes, name, "127.0.0.1", now};
}

// Every field is set, each to a value of its own, so a store that loses a fraction or swaps two
// columns reads back something else.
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
  // The test's store is let go before the database is emptied.
  void TearDown() override {
    store_.reset();
    GetParam().reset();
  }

  // Emptying first keeps whatever an earlier run left out of this test.
  void SetUp() override {
    GetParam().reset();
    store_ = GetParam().open();
    store_->Migrate();
  }

  // The second argument of Submit is the queue's room: 1000 leaves space for all 120 games of
  // CheckersNeverShareAGame.
  std::int64_t Add(const Submission& submission) {
    std::int64_t id = 0;
    EXPECT_EQ(store_->Submit(submission, 1000, id), Store::SubmitOutcome::New);
    return id;
  }

  std::unique_ptr<Store> store_;
};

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

TEST_P(StoreContract, ChecksTakeTheOldestAndKeepWhatTheyFound) {
  const std::int64_t first = Add(Game(1));
  const std::int64_t second = Add(Game(2, "Bob"));
  // Claimed at time 2000 with a 60-second lease, the older of the two games comes first.
  const auto claimed = store_->ClaimNext(2000, 60);
  ASSERT_TRUE(claimed);
  EXPECT_EQ(claimed->id, first);
  EXPECT_EQ(claimed->recording, Game(1).recording);
  EXPECT_EQ(store_->Game(first)->state, GameState::Checking);
  // A game being checked still counts in the queue until Finish.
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
  // Both games are finished, so nothing is left to claim.
  EXPECT_FALSE(store_->ClaimNext(2000, 60));
  EXPECT_EQ(store_->QueueDepth(), 0);
  const std::int64_t unnamed = Add(Game(3));
  EXPECT_EQ(store_->Game(unnamed)->name, "anonymous");
}

// Servers started at the same moment on one empty database each make the schema, or find it
// made: none fails, and the schema is made once.
TEST_P(StoreContract, ServersMigratingAtOnceAllStart) {
  // The fixture's store is dropped and the database emptied, so the four servers find no schema.
  store_.reset();
  GetParam().reset();
  std::vector<std::unique_ptr<Store>> servers;
  for (int n = 0; n < 4; ++n) servers.push_back(GetParam().open());
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (auto& server : servers) {
    threads.emplace_back([&failed, &server] {
      // An exception is caught in its thread and counted; left to escape, it would end the whole
      // test program.
      try {
        server->Migrate();
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
        ++failed;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failed, 0);
  store_ = GetParam().open();
  std::int64_t id = 0;
  // A game submitted through the last server is read through the first, so they share one schema.
  EXPECT_EQ(servers[3]->Submit(Game(1), 10, id), Store::SubmitOutcome::New);
  EXPECT_EQ(servers[0]->Game(id)->hash, Game(1).hash);
}

// Checkers on their own connections, as on many machines: every game is handed out exactly
// once, however the claims interleave.
TEST_P(StoreContract, CheckersNeverShareAGame) {
  constexpr int kGames = 120;
  for (int n = 0; n < kGames; ++n) Add(Game(n));
  std::vector<std::unique_ptr<Store>> checkers;
  // Two stores, each used by three of the six threads at once.
  for (int c = 0; c < 2; ++c) checkers.push_back(GetParam().open());
  std::mutex mutex;
  std::map<std::int64_t, int> times;
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      Store& store = *checkers[static_cast<std::size_t>(t % 2)];
      // Time is held at 5000 with a 600-second lease, so no lease runs out here and a game handed
      // out twice can only come from two claims meeting.
      while (const auto claimed = store.ClaimNext(5000, 600)) {
        {
          const std::lock_guard<std::mutex> lock(mutex);
          ++times[claimed->id];
        }
        // Finishing takes the game off the queue, so each thread's loop ends when nothing is left.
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
  // Runs outside the parameterised suite, and only when a cluster is at hand.
  const auto store = pg_test::OpenEmptyPostgresStore();
  if (!store) GTEST_SKIP() << "no PostgreSQL at hand";
  store->Migrate();
  pqxx::connection admin(pg_test::PostgresUrl());
  std::int64_t id = 0;
  ASSERT_EQ(store->Submit(Game(1), 10, id), Store::SubmitOutcome::New);
  ASSERT_EQ(store->QueueDepth(), 1);
  // The admin connection ends every other backend on this database, the store's own among them,
  // and spares itself through pg_backend_pid().
  pqxx::nontransaction(admin).exec(
      "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
      "WHERE pid <> pg_backend_pid() AND datname = current_database()");
  // The store answers with what it held before the cut, on connections it opens anew.
  EXPECT_EQ(store->QueueDepth(), 1);
  EXPECT_EQ(store->Submit(Game(2), 10, id), Store::SubmitOutcome::New);
  EXPECT_EQ(store->ClaimNext(100, 60)->recording, Game(1).recording);
}

// Each instance is named after its back end, as
// Stores/StoreContract.SubmittedGameIsKeptWholeAndOnce/Sqlite.
INSTANTIATE_TEST_SUITE_P(Stores, StoreContract, ::testing::ValuesIn(Backings()),
                         [](const auto& param) { return param.param.name; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(StoreContract);

}  // namespace
}  // namespace qvz::scores
