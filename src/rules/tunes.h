// The game's tunes and its alarm on the speaker. Callers test the sound switch for the tunes;
// the alarm looks at it itself.
#pragma once

#include <string_view>

#include "machine/machine.h"
#include "state/game.h"

namespace qvz {

inline constexpr int kTuneCount = 14;

// The music string of tune n (1 to 14); empty for any other n.
std::string_view TuneText(int n);

// Plays tune n (1 to 14) in the background, after whatever is still sounding; any other n plays
// an empty string in background mode, which is silent.
void PlayTune(Machine& m, int n);

// Tones and rests of one alarm.
inline constexpr int kAlarmEntries = 8;

// If sound is on: twice the three high tones and a short pause. An alarm is left out while the
// one before it still waits in the speaker's queue unplayed (it would say the same thing later),
// and when the queue has no room for it (the alarm never holds up play).
void PlayAlarm(Game& g);

}  // namespace qvz
