#include "apps/scores/checker.h"

#include <algorithm>
#include <limits>
#include <sstream>

#include "apps/session/session.h"
#include "hosts/headless/headless_backend.h"
#include "hosts/replay/zlib_deflate.h"
#include "machine/page_text.h"
#include "state/game.h"

namespace qvz::scores {

namespace {

// A game has ended when the program went through the end of a game: the function-key traps,
// switched on when play begins, are switched off only there.
bool AtGameEnd(const Game& g) {
  const bool played = !g.gs.newLevelDue || g.gs.level > 1;
  for (TrapKey k : {TrapKey::F1, TrapKey::F11, TrapKey::F12}) {
    if (g.m.GetTrapState(k) != TrapState::Off) return false;
  }
  return played;
}

// The window the replay is shown in: nothing, on a virtual clock that follows the recorded one
// (so that its time at the end is the length of play), noting the lines typed after the game
// ended, which are the name and the comment of the high-score table.
class CheckWindow : public HeadlessBackend {
 public:
  CheckWindow() {
    SetKeepHistory(false);
    SetTimeLimit(std::numeric_limits<double>::infinity());
  }
  void ReadingLine(LineRead what) override {
    if (what == LineRead::Text && game && AtGameEnd(*game)) ++linesAfterEnd;
  }
  const Game* game = nullptr;
  int linesAfterEnd = 0;
};

// The name typed into the high-score table, once the run went on to ask for the comment (by
// then the name is in its entry): the lowest entry with the game's score, since the new entry
// goes below those with an equal score and above those with less.
std::string TypedName(const Game& g, int linesAfterEnd) {
  if (linesAfterEnd < 2) return "";
  for (int q = 5; q >= 1; --q) {
    const HighScoreEntry& entry = g.highScores[static_cast<std::size_t>(q)];
    if (entry.score != g.gs.score) continue;
    std::string name = entry.name;
    name.erase(name.find_last_not_of(' ') + 1);
    name.erase(0, std::min(name.find_first_not_of(' '), name.size()));
    return PageTextUtf8(name);
  }
  return "";
}

std::string OneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace

CheckResult CheckRecording(const std::vector<std::uint8_t>& file) {
  CheckResult r;
  Recording recording;
  std::string problem;
  if (!DecodeRecording(file, ZlibDeflate(), recording, problem)) {
    r.verdict = Verdict::Damaged;
    r.reason = "the recording " + problem;
    return r;
  }
  const bool otherVersion =
      !recording.programVersion.empty() && recording.programVersion != ProgramVersion();
  CheckWindow window;
  bool finished = false;
  bool ended = false;
  RunHooks hooks;
  hooks.prepare = [&window](Game& g) { window.game = &g; };
  hooks.finished = [&](const Game& g) {
    finished = true;
    ended = AtGameEnd(g);
    r.score = g.gs.score;
    r.level = std::clamp<std::int32_t>(g.gs.level, 1, 10);
    r.speed = g.gs.speed;
    r.livesLost = g.gs.livesLost;
    r.recordedName = TypedName(g, window.linesAfterEnd);
  };
  std::ostringstream messages;
  const int status =
      ReplayRecording(window, std::move(recording), "the game", false, messages, hooks);
  r.playSeconds = window.Now();
  if (status == kReplayFailedStatus || !finished) {
    // A game of another version that does not replay here is refused as such: a change of the
    // game's behaviour between versions, not a forgery, may be why.
    r.verdict = otherVersion ? Verdict::OtherVersion : Verdict::NotAsRecorded;
    std::string text = messages.str();
    const std::string prefix = "qvz: ";
    if (text.rfind(prefix, 0) == 0) text.erase(0, prefix.size());
    r.reason = OneLine(text);
    return r;
  }
  if (!ended) {
    r.verdict = Verdict::NoGameEnd;
    r.reason = "the run ended before its game did";
    return r;
  }
  r.verdict = Verdict::Accepted;
  return r;
}

std::string EncodeResult(const CheckResult& r) {
  std::ostringstream out;
  out.precision(17);
  out << "verdict " << VerdictName(r.verdict) << "\nscore " << r.score << "\nlevel " << r.level
      << "\nspeed " << r.speed << "\nlives-lost " << r.livesLost << "\nplay-seconds "
      << r.playSeconds << "\nreason " << OneLine(r.reason) << "\nname " << OneLine(r.recordedName)
      << "\n";
  return out.str();
}

bool DecodeResult(const std::string& text, CheckResult& r) {
  std::istringstream in(text);
  std::string line;
  int fields = 0;
  while (std::getline(in, line)) {
    const std::size_t space = line.find(' ');
    if (space == std::string::npos) return false;
    const std::string key = line.substr(0, space);
    const std::string value = line.substr(space + 1);
    std::istringstream v(value);
    if (key == "verdict") {
      const std::optional<Verdict> verdict = VerdictFromName(value);
      if (!verdict) return false;
      r.verdict = *verdict;
    } else if (key == "score") {
      v >> r.score;
    } else if (key == "level") {
      v >> r.level;
    } else if (key == "speed") {
      v >> r.speed;
    } else if (key == "lives-lost") {
      v >> r.livesLost;
    } else if (key == "play-seconds") {
      v >> r.playSeconds;
    } else if (key == "reason") {
      r.reason = value;
    } else if (key == "name") {
      r.recordedName = value;
    } else {
      return false;
    }
    if (v.fail() && key != "reason" && key != "name") return false;
    ++fields;
  }
  return fields == 8;
}

}  // namespace qvz::scores
