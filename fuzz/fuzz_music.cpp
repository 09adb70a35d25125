// Music strings from the fuzzer through the player, the speaker's synthesiser and the machine's
// PlayMusic. The pieces of the input, split at line ends, are played one after another with the
// settings carrying over; a piece "#NAME=TEXT" defines a string for X, "$NAME=DIGITS" a number
// for "=NAME;". Every tone must be a proper one, every sample finite and in range, and no piece
// may take long.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/headless/headless_backend.h"
#include "machine/machine.h"
#include "machine/music.h"
#include "machine/speaker.h"
#include "support.h"

namespace qvz::fuzz {
namespace {

// The longest sound one note or rest can make: a whole note at the slowest tempo, dotted as
// often as counts.
constexpr double kLongestNote = 240.0 / 32 * 25.62890625;

void ExpectProperTones(const std::vector<Tone>& tones) {
  Expect(tones.size() <= MusicPlayer::kMaxTones, "too many tones");
  for (const Tone& t : tones) {
    Expect(std::isfinite(t.frequency) && t.frequency >= 0 && t.frequency <= 8000,
           "frequency " + std::to_string(t.frequency));
    Expect(std::isfinite(t.seconds) && t.seconds >= 0 && std::isfinite(t.gap) && t.gap >= 0 &&
               t.seconds + t.gap <= kLongestNote,
           "duration " + std::to_string(t.seconds) + " + " + std::to_string(t.gap));
  }
}

void ExpectProperSettings(const MusicSettings& s) {
  Expect(s.octave >= 0 && s.octave <= 6, "octave " + std::to_string(s.octave));
  Expect(s.length >= 1 && s.length <= 64, "length " + std::to_string(s.length));
  Expect(s.tempo >= 32 && s.tempo <= 255, "tempo " + std::to_string(s.tempo));
}

void Render(const std::vector<Tone>& tones) {
  Speaker speaker(8000);
  speaker.Queue(tones);
  std::vector<float> samples(1024);
  for (int block = 0; block < 4; ++block) {
    speaker.Render(samples.data(), static_cast<int>(samples.size()));
    for (float s : samples) Expect(std::isfinite(s) && std::fabs(s) <= 1.0f, "sample out of range");
  }
  Expect(speaker.Pending() >= 0, "negative pending sound");
}

bool Define(MusicPlayer& player, std::string_view piece) {
  if (piece.empty() || (piece[0] != '#' && piece[0] != '$')) return false;
  const auto eq = piece.find('=');
  if (eq == std::string_view::npos) return false;
  const std::string_view name = piece.substr(1, eq - 1), value = piece.substr(eq + 1);
  if (piece[0] == '#') {
    player.Define(name, value);
  } else {
    // Any value at all, negative and huge ones included.
    int n = 0;
    for (char c : value.substr(0, 9)) n = n * 10 + (c & 15);
    player.DefineNumber(name, !value.empty() && value[0] == '-' ? -n : n);
  }
  return true;
}

}  // namespace
}  // namespace qvz::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qvz;
  using namespace qvz::fuzz;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  MusicPlayer player;
  std::vector<Tone> all;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = text.substr(start, end - start);
    start = end + 1;
    if (Define(player, piece)) continue;
    bool foreground = false;
    const std::vector<Tone> tones = player.Play(piece, foreground);
    ExpectProperTones(tones);
    ExpectProperSettings(player.Settings());
    all.insert(all.end(), tones.begin(), tones.end());
  }
  Render(all);

  // The whole input once more through the machine, which waits for foreground music: on the
  // virtual clock that costs nothing, and the limit ends a string of days.
  HeadlessBackend backend;
  backend.SetTimeLimit(3600);
  Machine m(backend);
  try {
    m.PlayMusic(text);
  } catch (const VirtualTimeLimit&) {
  }
  Expect(backend.Played().size() <= MusicPlayer::kMaxTones, "the machine queued too many tones");
  return 0;
}
