// The soak: game after game on the headless machine, each fed random key presses (arrows, F12,
// digits, letters, Enter, Backspace, now and then F1, F11 and Ctrl+Break, alone and in bursts)
// on whatever screen it shows, with the invariants checked at every wait. A game that ends, or
// has hidden behind the boss screen for a while, is followed by a fresh one.
//
// QVZ_SOAK_HOURS sets the virtual hours to cover (short by default, long under `make soak`),
// QVZ_SOAK_SEED the run's seed; a fault names the seed of its game, which QVZ_SOAK_GAME replays
// alone.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/posix/posix_storage.h"
#include "invariants.h"
#include "program/program.h"
#include "test_support.h"

namespace qvz {
namespace {

enum class Place {
  Start,
  Options,
  Rules,
  Speed,
  ColourChoice,
  ColourEditor,
  Drawings,
  PixelEditor,
  Play,
  Pause,
  Boss,
  HighScoreEntry,
  GameOver,
};

constexpr const char* kPlaceNames[] = {
    "start",         "options menu",     "rules",        "speed", "colour menu",
    "colour editor", "drawings",         "pixel editor", "play",  "pause",
    "boss screen",   "high-score entry", "game over",
};

// Raised from the wait hook to stop a game.
struct GameAbandoned {};
struct SoakFault {
  std::string what;
};

constexpr double kBossStay = 40;         // virtual seconds behind the boss screen before a new game
constexpr double kGameCap = 3 * 3600.0;  // a game still running after this is left
constexpr double kPrinterFixed = 30;     // seconds at the rules before a printer gets ready

class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  std::uint32_t Next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return static_cast<std::uint32_t>((state_ * 0x2545F4914F6CDD1Dull) >> 32);
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }
  double Unit() { return Next() / 4294967296.0; }
  bool Chance(double p) { return Unit() < p; }

 private:
  std::uint64_t state_;
};

// The text of the whole grid, one line per row.
std::string GridText(const Machine& m) {
  std::string text;
  for (int row = 1; row <= kTextRows; ++row)
    text += testing::TextAt(m, row, 1, kTextColumns) + '\n';
  return text;
}

Place Where(const Game& g) {
  const Machine& m = g.m;
  if (m.GetTrapState(TrapKey::F11) == TrapState::Held) return Place::Boss;
  if (m.GetTrapState(TrapKey::F12) == TrapState::Held) return Place::Pause;
  if (m.GetTrapState(TrapKey::F1) == TrapState::On) return Place::Play;
  const std::string text = GridText(m);
  const auto shows = [&](std::string_view s) { return text.find(s) != std::string::npos; };
  if (m.GetTrapState(TrapKey::Up) == TrapState::Off) {
    return shows("Enter your winning name") ? Place::HighScoreEntry : Place::GameOver;
  }
  if (shows("New speed")) return Place::Speed;
  if (shows("OPTIONS")) return Place::Options;
  if (shows("RULES") || shows("printer")) return Place::Rules;
  if (shows("Your choice? =>")) return Place::ColourChoice;
  if (shows("Which color would you") || shows("Press ENTER when complete") ||
      shows("save color to disk")) {
    return Place::ColourEditor;
  }
  if (shows("6. done")) return Place::Drawings;
  if (shows("Enter A to use arrows") || shows("Enter 17") || shows("Use arrow keys to move") ||
      shows("Enter new color") || shows("Save picture to disk")) {
    return Place::PixelEditor;
  }
  return Place::Start;
}

struct Tally {
  std::map<Place, long> visits;  // times each place was entered
  long games = 0;
  long abandoned = 0;
  long keys = 0;
  long checks = 0;  // waits at which every invariant was checked
  double virtualSeconds = 0;
};

// The setup file a game starts with: as delivered, none at all, with scores anyone beats, or
// with some bytes changed, cut short or grown.
void PrepareSetupFile(const std::filesystem::path& path, Random& random) {
  std::vector<std::uint8_t> bytes = DeliveredSetupFile();
  switch (random.Below(5)) {
    case 0:
      std::filesystem::remove(path);
      return;
    case 1:
      for (int i = 1; i <= 5; ++i) {
        const size_t at = static_cast<size_t>(kHighScoreOffset + kHighScoreEntrySize * i - 2);
        bytes[at] = 0xFF - static_cast<std::uint8_t>(i);
        bytes[at + 1] = 0xFF;
      }
      break;
    case 2:
      for (int n = random.Below(40); n > 0; --n) {
        bytes[static_cast<size_t>(random.Below(static_cast<int>(bytes.size())))] =
            static_cast<std::uint8_t>(random.Next());
      }
      if (random.Chance(0.3)) bytes.resize(static_cast<size_t>(random.Below(3000)), 0xA5);
      break;
    default:
      break;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

class SoakGame {
 public:
  SoakGame(std::uint32_t seed, const std::filesystem::path& folder, Tally& tally)
      : random_(seed), tally_(tally), files_(folder) {
    backend_.SetStartTimeOfDay(random_.Chance(0.2) ? 86400.0 - random_.Below(120)
                                                   : random_.Below(86400));
    backend_.SetTimeLimit(kGameCap + 3600);
    PrepareSetupFile(files_.PathOf(kSetupFileName), random_);
    // Now and then a printer that is not ready (until the player sees to it) or no display.
    if (random_.Chance(0.1))
      backend_.SetPrinterStatus(static_cast<std::uint8_t>(random_.Next() & 0xEF));
    if (random_.Chance(0.02)) backend_.SetDisplayAvailable(false);
    backend_.onWait = [this](HeadlessBackend&) { OnWait(); };
  }

  // Plays the game to its end; answers what went wrong, if anything.
  std::string Play() {
    std::string fault;
    try {
      StartProgram(g_, random_.Chance(0.05) ? "now" : "");
    } catch (const ProgramEnd&) {
    } catch (const GameAbandoned&) {
      ++tally_.abandoned;
    } catch (const SoakFault& f) {
      fault = f.what;
    } catch (const VirtualTimeLimit& t) {
      fault = "still waiting at virtual second " + std::to_string(t.at);
    }
    ++tally_.games;
    tally_.virtualSeconds += backend_.Now();
    if (std::getenv("QVZ_SOAK_VERBOSE") != nullptr) {
      std::printf("game: %.0f virtual s, level %d, score %d, ended at %s\n", backend_.Now(),
                  g_.gs.level, g_.gs.score, PlaceName().c_str());
    }
    return fault;
  }

 private:
  void OnWait() {
    const double now = backend_.Now();
    if (testing::AtRest(g_)) {
      ++tally_.checks;
      const std::string broken = testing::BrokenInvariant(g_, random_.Next());
      if (!broken.empty()) throw SoakFault{broken + " (at " + PlaceName() + ")"};
    }
    if (testing::TextAt(m_, 1, 1, 7) == "PROBLEM") throw SoakFault{"the game reported a problem"};
    // The text is read again only when the screen has changed since the last look.
    const auto traps = TrapStates();
    if (backend_.PresentCount() != presents_ || traps != traps_) {
      presents_ = backend_.PresentCount();
      traps_ = traps;
      where_ = Where(g_);
    }
    const Place place = where_;
    if (place != place_) {
      ++tally_.visits[place];
      place_ = place;
      placeSince_ = now;
    }
    if (place == Place::Boss && now - placeSince_ > kBossStay) throw GameAbandoned{};
    if (place == Place::Rules && now - placeSince_ > kPrinterFixed) backend_.SetPrinterStatus(0x90);
    if (now > kGameCap) throw GameAbandoned{};
    Help(now);
    if (now >= nextKeys_) {
      PressSome(now);
      nextKeys_ = now + (random_.Chance(0.7) ? 0.05 + random_.Unit() : 1 + 4 * random_.Unit());
    }
  }

  std::array<TrapState, kTrapKeyCount> TrapStates() const {
    std::array<TrapState, kTrapKeyCount> states{};
    for (int k = 0; k < kTrapKeyCount; ++k) states[k] = m_.GetTrapState(static_cast<TrapKey>(k));
    return states;
  }

  std::string PlaceName() const { return kPlaceNames[static_cast<int>(place_)]; }

  KeyPress AnyKey() {
    static constexpr std::uint8_t kExtended[] = {
        scan::kUp,  scan::kDown, scan::kLeft,   scan::kRight,    scan::kF1,
        scan::kF11, scan::kF12,  71 /* Home */, 83 /* Delete */, 60 /* F2 */};
    const int r = random_.Below(100);
    if (r < 35) return KeyPress::Char(static_cast<std::uint8_t>('0' + random_.Below(10)));
    if (r < 50) return KeyPress::Char(static_cast<std::uint8_t>("aAnNyYpPxq "[random_.Below(11)]));
    if (r < 65) return KeyPress::Char('\r');
    if (r < 72) return KeyPress::Char(8);
    if (r < 75) return KeyPress::Char(static_cast<std::uint8_t>(random_.Below(256)));
    if (r < 92) return KeyPress::Extended(kExtended[random_.Below(4)]);
    return KeyPress::Extended(kExtended[random_.Below(10)]);
  }

  // In play the arrows come most, F1 and F11 seldom, so that a game lasts a while.
  KeyPress PlayKey() {
    const double r = random_.Unit();
    if (r < 0.0015) return testing::F1();
    if (r < 0.0025) return testing::F11();
    if (r < 0.02) return testing::F12();
    if (r < 0.9)
      return KeyPress::Extended(
          std::array{scan::kUp, scan::kDown, scan::kLeft, scan::kRight}[random_.Below(4)]);
    return AnyKey();
  }

  // Now and then what a player would type at this place, so that the run moves on.
  std::string_view Phrase() {
    static constexpr std::string_view kOptions[] = {"1", "2", "3", "4", "5", "5"};
    static constexpr std::string_view kColour[] = {"16\r", "n", "y", "\r", "3\r"};
    static constexpr std::string_view kPixels[] = {"17\r", "A", "N", "\r", "5\r", "y", "n"};
    static constexpr std::string_view kOthers[] = {"x", "\r", "3", "6", "7\r", "Tester\r"};
    switch (place_) {
      case Place::Options:
        return kOptions[random_.Below(6)];
      case Place::ColourEditor:
        return kColour[random_.Below(5)];
      case Place::PixelEditor:
        return kPixels[random_.Below(7)];
      default:
        return kOthers[random_.Below(6)];
    }
  }

  void PressSome(double now) {
    // Ctrl+Break, or a closed window, ends a run now and then wherever it is.
    if (random_.Chance(0.0003)) {
      backend_.PressAt(now, random_.Chance(0.5) ? KeyPress::Break() : KeyPress::Quit());
      return;
    }
    if (place_ != Place::Play && random_.Chance(0.3)) {
      backend_.TypeAt(now, Phrase());
      ++tally_.keys;
      return;
    }
    const int count = random_.Chance(0.6) ? 1 : 2 + random_.Below(random_.Chance(0.2) ? 40 : 8);
    double at = now;
    for (int i = 0; i < count; ++i) {
      backend_.PressAt(at, place_ == Place::Play ? PlayKey() : AnyKey());
      at += random_.Chance(0.5) ? 0 : 0.05 * random_.Unit();
      ++tally_.keys;
    }
  }

  // In some games a helping hand closes a cat in now and then, as a better player would, so
  // that cats are trapped, cheese is eaten and later levels come; other games start at a later
  // level, as if the earlier ones had been played.
  void Help(double now) {
    if (place_ == Place::Options && startLevel_ > 1 && g_.gs.level == 1) {
      g_.gs.level = static_cast<std::int16_t>(startLevel_);
    }
    if (!helping_ || place_ != Place::Play || now < nextHelp_ || !testing::FieldShown(g_)) return;
    nextHelp_ = now + 2 + 6 * random_.Unit();
    const GameState& gs = g_.gs;
    const auto k = static_cast<size_t>(1 + random_.Below(10));
    if (gs.catX[k] == 0) return;
    for (int dx = -1; dx <= 1; ++dx) {
      for (int dy = -1; dy <= 1; ++dy) {
        const int x = gs.catX[k] + dx, y = gs.catY[k] + dy;
        if (InBoard(x) && InBoard(y) && IsEmpty(g_, x, y)) PlaceBlock(g_, x, y);
      }
    }
  }

  Random random_;
  Tally& tally_;
  PosixStorage files_;
  HeadlessBackend backend_{files_};
  Machine m_{backend_};
  Game g_{m_};
  Place place_ = Place::Start;
  Place where_ = Place::Start;
  int presents_ = -1;
  std::array<TrapState, kTrapKeyCount> traps_{};
  double placeSince_ = 0;
  bool helping_ = random_.Chance(0.5);
  int startLevel_ = random_.Chance(0.3) ? 2 + random_.Below(9) : 1;
  double nextHelp_ = 0;
  double nextKeys_ = 0;
};

double EnvNumber(const char* name, double fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::strtod(text, nullptr) : fallback;
}

TEST(SoakTest, RandomKeysOnEveryScreenKeepTheInvariants) {
  const double hours = EnvNumber("QVZ_SOAK_HOURS", 2);
  const auto seed = static_cast<std::uint64_t>(EnvNumber("QVZ_SOAK_SEED", 1));
  const auto only = static_cast<std::uint32_t>(EnvNumber("QVZ_SOAK_GAME", 0));
  testing::TempFolder folder;
  Tally tally;
  Random runRandom(seed);
  while (tally.virtualSeconds < hours * 3600) {
    const std::uint32_t gameSeed = only != 0 ? only : runRandom.Next() | 1;
    SoakGame game(gameSeed, folder.Path(), tally);
    const std::string fault = game.Play();
    ASSERT_EQ(fault, "") << "game seed " << gameSeed << " (QVZ_SOAK_GAME=" << gameSeed
                         << " replays it)";
    if (only != 0) break;
  }
  std::printf(
      "soak seed %llu: %.2f virtual hours, %ld games (%ld left running), %ld keys, "
      "%ld checks\n",
      static_cast<unsigned long long>(seed), tally.virtualSeconds / 3600, tally.games,
      tally.abandoned, tally.keys, tally.checks);
  for (const auto& [place, n] : tally.visits) {
    std::printf("  %-17s entered %ld times\n", kPlaceNames[static_cast<int>(place)], n);
  }
  // A soak that never reaches a screen says nothing about it.
  if (only == 0) {
    for (Place p : {Place::Options, Place::Rules, Place::Speed, Place::ColourChoice,
                    Place::ColourEditor, Place::Drawings, Place::PixelEditor, Place::Play,
                    Place::Pause, Place::Boss, Place::HighScoreEntry, Place::GameOver}) {
      EXPECT_GT(tally.visits[p], 0) << kPlaceNames[static_cast<int>(p)] << " never reached";
    }
  }
}

}  // namespace
}  // namespace qvz
