#include "rules/tunes.h"

#include <array>
#include <string>

namespace qvz {

namespace {

// Exact texts, blanks included.
constexpr std::array<std::string_view, kTuneCount> kTunes = {
    "o2 L15 G o3 C E G P10 E l5 G P1",
    "o2 L15 G+ o3 C+ F G+ P10 F L5 G+ P1",
    "o2 L15 A o3 D F+ A P10 F+ L5 A P1",
    "o3 L10 G P7 G L3 F+ E D+ D D+ L2 E L10 D P7 D L3 D+ E F L2 F+ P10 o1 L12 A- L10 A P15 D P3",
    "o3 L10 G P7 G L3 F+ E D+ D D+ L2 E L10 D P7 D L3 D+ E F+ L2 G P5",
    "o3 L6 B L13 G L6 A L13 G L6 A L12 G L13 B- A G L6 A L10 G L6 D P15 E- L5 ML E P5",
    "o3 L6 B L13 A L6 G L13 E L6 G P14 A L2 G",
    "P15 o2 L10 a o3 c P12 c o2 b a b o3 L5 c o2 L15 g P20 g P10",
    "P15 o2 L10 g o3 L15 c P25 c P25 c o2 L10 b a b o3 L5 c o2 L15 g P20 g P10",
    "o3 L15 C C P10 ",
    "o3 L15 C P10 ",
    "o2 L15 g ",
    "o2 L6 a L10 f P5 ",
    "o3 L10 f",
};

constexpr std::array<double, 3> kAlarmTones = {7900, 7950, 8000};

}  // namespace

std::string_view TuneText(int n) {
  if (n < 1 || n > kTuneCount) return {};
  return kTunes[n - 1];
}

// The tune is played by reference, as "MB X" and the name under which its text is known to the
// music player; the definition is renewed each time so that no set-up call is needed.
void PlayTune(Machine& m, int n, const SoundFit& fit) {
  m.Mark("tune");
  if (n < 1 || n > kTuneCount) {
    m.PlayMusic("MB", fit);
    return;
  }
  std::string name = "TUNE" + std::to_string(n);
  m.Music().Define(name, TuneText(n));
  m.PlayMusic("MB X" + name + ";", fit);
}

void PlayAlarm(Game& g) {
  Machine& m = g.m;
  if (g.gs.soundOn == 0) return;
  m.Mark("alarm");
  if (g.alarmEntry && !m.SoundEntryStarted(*g.alarmEntry)) return;
  if (!m.SoundFits(kAlarmEntries, kLatestSoundStart)) return;
  g.alarmEntry = m.SoundEntriesQueued();
  for (int round = 0; round < 2; ++round) {
    for (double frequency : kAlarmTones) m.SoundTone(frequency, 1);
    m.SoundTone(0, 3);
  }
}

}  // namespace qvz
