// The machine's construction, the speaker, the printer and the end of the program; the rest
// lives in machine_text.cpp, machine_raster.cpp, machine_keys.cpp and machine_clock.cpp.
#include "platform/machine.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qvz {

int RoundToInt(double value) {
  return static_cast<int>(std::nearbyint(value));
}

Machine::Machine(Backend& backend) : backend_(backend) {}

// --- Speaker and printer -----------------------------------------------------------------------

void Machine::PlayMusic(std::string_view text) {
  Check();
  bool foreground = false;
  const std::vector<Tone> tones = music_.Play(text, foreground);
  if (!tones.empty()) backend_.QueueTones(tones);
  if (!foreground) return;
  while (backend_.SoundPending() > 0) {
    Present();
    backend_.WaitUntil(backend_.Monotonic() + std::min(backend_.SoundPending(), 0.05));
    Check();
  }
}

void Machine::SoundTone(double frequency, double ticks) {
  Check();
  backend_.QueueTones({Tone{frequency, ticks / kTicksPerSecond, 0}});
}

void Machine::PrintToPrinter(std::string_view text, Ending ending) {
  printJob_ += text;
  if (ending == Ending::Newline) printJob_ += "\r\n";
}

bool Machine::EndPrintJob() {
  const bool ok = backend_.PrintJob(printJob_);
  printJob_.clear();
  return ok;
}

void Machine::EndProgram(int status) {
  Present();
  throw ProgramEnd{status};
}

}  // namespace qvz
