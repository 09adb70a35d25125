// The check of submitted games: the kept recordings replayed with the scores and levels their runs
// reached, damaged, forged and cut ones refused with their reason, and the child that checks them
// shut in (no network, no files) and stopped at its limits.
#include "apps/scores/checker.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "apps/scores/sandbox.h"
#include "hosts/replay/replay_format.h"
#include "hosts/replay/zlib_deflate.h"

namespace qvz::scores {
namespace {

namespace fs = std::filesystem;

// What the kept game of ten levels (made by bench/scores/ten_levels.cpp) reached.
constexpr std::int32_t kTenLevelsScore = 324;
constexpr std::int32_t kTenLevelsLivesLost = 0;

std::vector<std::uint8_t> Kept(const std::string& name) {
  std::ifstream in(fs::path(QVZ_SOURCE_DIR) / "tests" / "replays" / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void PutUint32(std::vector<std::uint8_t>& file, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) file[at + static_cast<std::size_t>(i)] = (value >> (8 * i)) & 0xFF;
}

// The recording with another final score in its footer, its checksum made anew to match.
std::vector<std::uint8_t> Forged(std::vector<std::uint8_t> file, std::uint32_t score) {
  PutUint32(file, file.size() - 12, score);
  PutUint32(file, file.size() - 4, Crc32(file.data(), file.size() - 4));
  return file;
}

// The recording as made by another version of the program, with another final score.
std::vector<std::uint8_t> OfAnotherVersion(const std::vector<std::uint8_t>& file,
                                           std::int32_t score) {
  Recording recording;
  std::string problem;
  EXPECT_TRUE(DecodeRecording(file, ZlibDeflate(), recording, problem)) << problem;
  recording.programVersion = "0.9.0";
  recording.ending.score = score;
  return EncodeRecording(recording, ZlibDeflate());
}

struct Case {
  const char* name;
  std::vector<std::uint8_t> file;
  Verdict verdict;
  std::int32_t score;
  std::int32_t livesLost;
  const char* recordedName;
  const char* reasonHas;
  // The level reached, for a game accepted.
  std::int32_t level = 1;
};

std::vector<Case> Cases() {
  const std::vector<std::uint8_t> bot = Kept("bot-game.qvzrec");
  std::vector<std::uint8_t> cut(bot.begin(), bot.begin() + static_cast<long>(bot.size() / 2));
  std::vector<std::uint8_t> flipped = bot;
  flipped[bot.size() / 2] ^= 0x40;
  return {
      {"bot game", bot, Verdict::Accepted, 2, 5, "", ""},
      {"high score entered", Kept("high-score.qvzrec"), Verdict::Accepted, 0, 0, "Bot", ""},
      {"played in the browser", Kept("page-game.qvzrec"), Verdict::Accepted, 0, 1, "Page Player",
       ""},
      {"ten levels played by keys alone", Kept("ten-levels.qvzrec"), Verdict::Accepted,
       kTenLevelsScore, kTenLevelsLivesLost, "Ten Levels", "", 10},
      {"ended by Ctrl+Break", Kept("menus.qvzrec"), Verdict::NoGameEnd, 0, 0, "",
       "before its game did"},
      {"score forged", Forged(bot, 900), Verdict::NotAsRecorded, 2, 5, "",
       "score 2 (recorded 900)"},
      {"of another version, as recorded", OfAnotherVersion(bot, 2), Verdict::Accepted, 2, 5, "",
       ""},
      {"of another version, not as recorded", OfAnotherVersion(bot, 3), Verdict::OtherVersion, 2, 5,
       "", "recorded by qvz 0.9.0"},
      {"cut short", cut, Verdict::Damaged, 0, 0, "", "recording"},
      {"a bit flipped", flipped, Verdict::Damaged, 0, 0, "", "recording"},
      {"not a recording", std::vector<std::uint8_t>(300, 'x'), Verdict::Damaged, 0, 0, "",
       "recording"},
  };
}

TEST(CheckerTest, RecordingsGetTheirVerdictsAndTheReplaysScores) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const CheckResult r = CheckRecording(c.file);
    EXPECT_EQ(VerdictName(r.verdict), std::string(VerdictName(c.verdict))) << r.reason;
    EXPECT_EQ(r.score, c.score);
    EXPECT_EQ(r.livesLost, c.livesLost);
    EXPECT_EQ(r.recordedName, c.recordedName);
    EXPECT_NE(r.reason.find(c.reasonHas), std::string::npos) << r.reason;
    if (r.verdict == Verdict::Accepted) {
      EXPECT_EQ(r.speed, 10);
      EXPECT_EQ(r.level, c.level);
      EXPECT_GT(r.playSeconds, 10);
    }
    // What the child hands back is what it found.
    CheckResult back;
    ASSERT_TRUE(DecodeResult(EncodeResult(r), back));
    EXPECT_EQ(EncodeResult(back), EncodeResult(r));
  }
}

TEST(CheckerTest, TheChildChecksAsThisProcessDoesAndNamesItsLimits) {
  const CheckResult accepted =
      CheckInChild(Kept("bot-game.qvzrec"), CheckLimits{}, QVZ_SCORES_PROGRAM);
  EXPECT_EQ(accepted.verdict, Verdict::Accepted) << accepted.reason;
  EXPECT_EQ(accepted.score, 2);
  EXPECT_GT(accepted.checkSeconds, 0);
  const CheckResult forged =
      CheckInChild(Forged(Kept("bot-game.qvzrec"), 7), CheckLimits{}, QVZ_SCORES_PROGRAM);
  EXPECT_EQ(forged.verdict, Verdict::NotAsRecorded) << forged.reason;

  // 30 MB of records, packed small: unpacking them needs more memory than the child may have.
  Recording big;
  big.body.assign(30u << 20, 0);
  CheckLimits tight;
  tight.memoryBytes = std::uint64_t{24} << 20;
  const CheckResult memory =
      CheckInChild(EncodeRecording(big, ZlibDeflate()), tight, QVZ_SCORES_PROGRAM);
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(memory.verdict, Verdict::OverLimit) << memory.reason;
  EXPECT_NE(memory.reason.find("memory"), std::string::npos) << memory.reason;
#endif
  tight = CheckLimits{};
  tight.wallSeconds = 0.001;
  const CheckResult slow = CheckInChild(Kept("bot-game.qvzrec"), tight, QVZ_SCORES_PROGRAM);
  EXPECT_EQ(slow.verdict, Verdict::OverLimit);
  EXPECT_NE(slow.reason.find("time limit"), std::string::npos) << slow.reason;
}

TEST(CheckerTest, TheChildReachesNeitherTheNetworkNorFiles) {
  // A server on the loopback address that anyone outside the sandbox reaches.
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  socklen_t size = sizeof at;
  getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size);
  const int port = ntohs(at.sin_port);
  const std::string readable = (fs::path(QVZ_SOURCE_DIR) / "README.md").string();

  const std::string report = ProbeSandbox(port, readable, QVZ_SCORES_PROGRAM);
  close(listener);
  EXPECT_NE(report.find("inherited 0\n"), std::string::npos)
      << "the listener came along: " << report;
  EXPECT_NE(report.find("connect "), std::string::npos) << report;
  EXPECT_EQ(report.find("connect ok"), std::string::npos) << report;
  EXPECT_NE(report.find("open "), std::string::npos) << report;
#if !defined(__SANITIZE_ADDRESS__)  // a checking build's child may open files
  EXPECT_EQ(report.find("open ok"), std::string::npos) << report;
#endif
}

}  // namespace
}  // namespace qvz::scores
