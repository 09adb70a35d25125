// The check of one submitted game: its recording replayed headless, with the game's own code, and
// what the replay found. The score is the replay's; nothing the submitter claims is believed.
#pragma once

#include <cstdint>
#include <vector>

#include "apps/scores/store.h"

namespace qvz::scores {

// Replays `file` in this process. The server never calls it itself: it runs in the checker's
// child (sandbox.h), which may be killed at a limit.
CheckResult CheckRecording(const std::vector<std::uint8_t>& file);

// The result as a few lines of text, and back: how the child hands it to the server. False when
// `text` is not such a result.
std::string EncodeResult(const CheckResult& result);
bool DecodeResult(const std::string& text, CheckResult& result);

}  // namespace qvz::scores
