// The store of the score server, as every back end must behave: migrations, the queue and its
// leases, one game per recording, the board's order. The PostgreSQL store runs the same tests
// when a database is at hand (ScoreStores below).
#include "apps/scores/store.h"

#include <gtest/gtest.h>

#include <functional>

#include "postgres_test_store.h"
#include "test_support.h"

namespace qvz::scores {
namespace {

// Unlike the contract suite's Backing, open here is given a folder of the test's own, so no two
// tests share files.
struct Backing {
  const char* name;
  // A store of its own, empty; nullptr when this back end cannot be had here.
  std::function<std::unique_ptr<Store>(const std::filesystem::path& folder)> open;
};

// How the test's parameter shows in test lists.
void PrintTo(const Backing& backing, std::ostream* out) {
  *out << backing.name;
}

class StoreTest : public ::testing::TestWithParam<Backing> {
 protected:
  void SetUp() override {
    store_ = GetParam().open(folder_.Path());
    // Without a cluster the Postgres instances are marked skipped, not failed.
    if (!store_) GTEST_SKIP() << GetParam().name << " is not at hand";
    store_->Migrate();
  }

  // Every game's recording is 1, 2, 3, so the hash alone tells games apart; the queue's room is
  // 100.
  std::int64_t Add(const std::string& hash, const std::string& name = "", std::int64_t now = 100,
                   Store::SubmitOutcome expected = Store::SubmitOutcome::New) {
    Submission s;
    s.hash = hash;
    s.recording = {1, 2, 3};
    s.givenName = name;
    s.address = "127.0.0.1";
    s.now = now;
    std::int64_t id = 0;
    EXPECT_EQ(store_->Submit(s, 100, id), expected);
    return id;
  }

  // Finishes a game with only verdict, score, speed, level 3 and the typed name set.
  void Check(std::int64_t id, std::int32_t score, std::int32_t speed,
             Verdict verdict = Verdict::Accepted, const std::string& recordedName = "") {
    CheckResult r;
    r.verdict = verdict;
    r.score = score;
    r.speed = speed;
    r.level = 3;
    r.recordedName = recordedName;
    store_->Finish(id, r);
  }

  testing::TempFolder folder_;
  std::unique_ptr<Store> store_;
};

TEST_P(StoreTest, MigratingAgainChangesNothing) {
  const std::int64_t id = Add("a");
  store_->Migrate();
  EXPECT_EQ(store_->Game(id)->hash, "a");
}

TEST_P(StoreTest, TheSameRecordingTwiceIsOneGame) {
  const std::int64_t id = Add("same", "first");
  // Sent again with another name and time, the recording is the game it was: the same id, one
  // queued, the first name kept.
  EXPECT_EQ(Add("same", "second", 200, Store::SubmitOutcome::Known), id);
  EXPECT_EQ(store_->QueueDepth(), 1);
  EXPECT_EQ(store_->Game(id)->name, "first");
  EXPECT_EQ(*store_->Recording(id), (std::vector<std::uint8_t>{1, 2, 3}));
}

// With room for one game, a second hash is refused, yet the first is still found as Known.
TEST_P(StoreTest, AFullQueueTakesNoMore) {
  Submission s;
  s.recording = {1};
  std::int64_t id = 0;
  s.hash = "one";
  EXPECT_EQ(store_->Submit(s, 1, id), Store::SubmitOutcome::New);
  s.hash = "two";
  EXPECT_EQ(store_->Submit(s, 1, id), Store::SubmitOutcome::QueueFull);
  s.hash = "one";  // a known game is still found
  EXPECT_EQ(store_->Submit(s, 1, id), Store::SubmitOutcome::Known);
}

TEST_P(StoreTest, ClaimsGoOldestFirstAndComeBackWhenTheirLeaseRunsOut) {
  const std::int64_t first = Add("1"), second = Add("2");
  const auto a = store_->ClaimNext(1000, 60);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->id, first);
  EXPECT_EQ(a->recording, (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(store_->Game(first)->state, GameState::Checking);
  EXPECT_EQ(store_->ClaimNext(1010, 60)->id, second);
  // The leases end at 1000 + 60 = 1060 and 1010 + 60 = 1070, so at 1059 both hold.
  EXPECT_FALSE(store_->ClaimNext(1059, 60)) << "a lease still holds";
  // The first checker died: its game is taken again once the lease ran out; the second finished.
  Check(second, 5, 4);
  // At 1060 the first lease is over and its game goes out again; the second, finished, does not.
  EXPECT_EQ(store_->ClaimNext(1060, 60)->id, first);
  Check(first, 5, 4);
  // At 5000, long after every lease, the finished games are not claimed.
  EXPECT_FALSE(store_->ClaimNext(5000, 60));
  EXPECT_EQ(store_->QueueDepth(), 0);
}

TEST_P(StoreTest, TheNameShownIsTheGivenOneElseTheTypedOneElseAnonymous) {
  // A given name stays after the check, a typed one replaces anonymous, and with neither the game
  // stays anonymous.
  const std::int64_t given = Add("g", "Given"), typed = Add("t"), none = Add("n");
  EXPECT_EQ(store_->Game(typed)->name, "anonymous");
  Check(given, 1, 1, Verdict::Accepted, "Typed");
  Check(typed, 1, 1, Verdict::Accepted, "Typed");
  Check(none, 1, 1);
  EXPECT_EQ(store_->Game(given)->name, "Given");
  EXPECT_EQ(store_->Game(typed)->name, "Typed");
  EXPECT_EQ(store_->Game(none)->name, "anonymous");
}

TEST_P(StoreTest, TheBoardHoldsAcceptedGamesBestFirstBySpeedAndInPages) {
  const std::int64_t low = Add("low"), high = Add("high"), tie = Add("tie"),
                     refused = Add("refused"), slow = Add("slow"), waiting = Add("waiting");
  Check(low, 10, 5);
  Check(high, 30, 5);
  Check(tie, 10, 5);
  Check(refused, 99, 5, Verdict::NotAsRecorded);
  Check(slow, 20, 9);
  const auto ids = [](const std::vector<GameRow>& rows) {
    std::vector<std::int64_t> out;
    for (const GameRow& r : rows) out.push_back(r.id);
    return out;
  };
  // A speed of 0 takes every speed: accepted games by score, high first, the equal 10s of low and
  // tie in the order they came; the refused and the waiting game are left out.
  EXPECT_EQ(ids(store_->Leaderboard(0, 0, 10)), (std::vector<std::int64_t>{high, slow, low, tie}));
  // Speed 5 leaves out slow, played at 9.
  EXPECT_EQ(ids(store_->Leaderboard(5, 0, 10)), (std::vector<std::int64_t>{high, low, tie}));
  // Offset 1 and limit 1 give the second game of that board.
  EXPECT_EQ(ids(store_->Leaderboard(5, 1, 1)), (std::vector<std::int64_t>{low}));
  // No game was played at speed 3.
  EXPECT_TRUE(store_->Leaderboard(3, 0, 10).empty());
  // Rows from the board carry their check's result.
  const GameRow row = store_->Leaderboard(9, 0, 1).at(0);
  ASSERT_TRUE(row.result);
  EXPECT_EQ(row.result->level, 3);
  EXPECT_EQ(store_->Game(waiting)->state, GameState::Queued);
  EXPECT_FALSE(store_->Game(waiting)->result);
  EXPECT_FALSE(store_->Game(12345));
}

const Backing kBackings[] = {
    {"SQLite",
     [](const std::filesystem::path& folder) {
       // SQLite keeps its files in a data folder inside the test's temporary one.
       return OpenSqliteStore((folder / "data").string());
     }},
    {"Postgres", [](const std::filesystem::path&) { return pg_test::OpenEmptyPostgresStore(); }},
};

// Instances are named after their back end, as
// ScoreStores/StoreTest.MigratingAgainChangesNothing/SQLite.
INSTANTIATE_TEST_SUITE_P(ScoreStores, StoreTest, ::testing::ValuesIn(kBackings),
                         [](const ::testing::TestParamInfo<Backing>& p) {
                           return std::string(p.param.name);
                         });

}  // namespace
}  // namespace qvz::scores
