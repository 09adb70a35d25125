// The machine in a web browser: the page's canvas shows the screen, the page's key events are the
// keyboard, Web Audio plays the speaker; the printer and the files are the ones handed in (in the
// browser: the print dialog and the browser's database). The page side is web_page.js and
// library_qvz.js.
//
// The game runs on the page's only thread. Its waits hand the thread back to the browser (the
// build makes them resumable), so that key events, drawing and sound go on while it waits.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "machine/backend.h"
#include "machine/printer.h"
#include "machine/screen.h"
#include "machine/speaker.h"
#include "machine/storage.h"

namespace qvz {

class WebBackend : public Backend {
 public:
  WebBackend(Printer& printer, Storage& files);
  WebBackend(const WebBackend&) = delete;
  WebBackend& operator=(const WebBackend&) = delete;

  bool DisplayAvailable() override { return true; }
  void OpenDisplay() override;

  double Monotonic() override;
  double StartTimeOfDay() override { return startTimeOfDay_; }
  void WaitUntil(double until) override;
  void PollInput(std::vector<KeyPress>& out) override;

  void Present(const Screen& screen, const Rect& dirty) override;

  void Terminal(std::string_view text) override;

  void QueueTones(const std::vector<Tone>& tones) override;
  double SoundPending() override;

  std::uint8_t PrinterStatus() override { return printer_.Status(); }
  bool PrintJob(std::string_view cp437Text) override;

  void Mark(std::string_view what) override;
  void ReadingLine(LineRead what) override;

  Storage& Files() override { return files_; }

  // Tells the page that the program has ended, with its exit status.
  void Ended(int status);

 private:
  // Renders queued sound ahead of the audio clock and hands it to the page.
  void PumpAudio();

  double start_ = 0;
  double startTimeOfDay_ = 0;
  bool displayOpen_ = false;
  // The screen as the page shows it, RGBA, and the palette it was drawn in.
  std::vector<std::uint8_t> rgba_;
  std::array<PaletteEntry, 16> palette_{};
  bool drawn_ = false;

  Speaker speaker_;
  std::vector<float> samples_;
  double lastPump_ = -1;
  // Tones queued while the page may not play sound (before the player's first key or click)
  // are only timed: when the last of them would end.
  double silentEnd_ = 0;

  Printer& printer_;
  Storage& files_;
};

}  // namespace qvz
