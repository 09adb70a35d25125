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

// The latest a trap tune or an alarm may begin to sound after the moment that plays it: one that
// would begin later is left out, so that what is heard is never more than this behind the board.
inline constexpr double kLatestSoundStart = 2.0;

// Plays tune n (1 to 14) in the background, after whatever is still sounding; any other n plays
// an empty string in background mode, which is silent. Play never waits for it: a tune that does
// not fit the speaker's queue whole, or not as `fit` allows, is left out, its settings (tune 6's
// legato) applied all the same.
void PlayTune(Machine& m, int n, const SoundFit& fit = {});

// Tones and rests of one alarm.
inline constexpr int kAlarmEntries = 8;

// If sound is on: twice the three high tones and a short pause. An alarm is left out while the
// one before it still waits in the speaker's queue unplayed (it would say the same thing later),
// when the queue has no room for it, and when it would begin more than kLatestSoundStart late.
void PlayAlarm(Game& g);

}  // namespace qvz
