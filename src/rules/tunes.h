// The game's tunes and its alarm on the speaker. Callers test the sound switch for the tunes;
// the alarm takes it as an argument.
#pragma once

#include <string_view>

#include "platform/machine.h"

namespace qvz {

inline constexpr int kTuneCount = 14;

// The music string of tune n (1 to 14); empty for any other n.
std::string_view TuneText(int n);

// Plays tune n (1 to 14) in the background, after whatever is still sounding; any other n plays
// an empty string in background mode, which is silent.
void PlayTune(Machine& m, int n);

// If `soundOn` is not 0: twice the three high tones and a short pause.
void PlayAlarm(Machine& m, int soundOn);

}  // namespace qvz
