// The keyboard buffer, the key traps and the statement boundary (Check) where they run.
#include <string>
#include <utility>

#include "machine/machine.h"

namespace qvz {

namespace {

// The buffer holds at most 15 keys; TakeInput drops any further character or untrapped extended
// key until PollKey or FlushKeyboard makes room.
constexpr size_t kKeyboardBufferSize = 15;
// While the game computes without waiting, the screen is still shown this often.
constexpr double kPresentInterval = 0.03;

// Answers false for every scan code but the seven trappable keys, and TakeInput then buffers that
// code as an ordinary extended key.
bool TrapKeyForScan(std::uint8_t scanCode, TrapKey& key) {
  switch (scanCode) {
    case scan::kUp:
      key = TrapKey::Up;
      return true;
    case scan::kDown:
      key = TrapKey::Down;
      return true;
    case scan::kLeft:
      key = TrapKey::Left;
      return true;
    case scan::kRight:
      key = TrapKey::Right;
      return true;
    case scan::kF1:
      key = TrapKey::F1;
      return true;
    case scan::kF11:
      key = TrapKey::F11;
      return true;
    case scan::kF12:
      key = TrapKey::F12;
      return true;
    default:
      return false;
  }
}

}  // namespace

// Check runs first so presses that arrived meanwhile are buffered (and due traps run); an extended
// key comes back as two bytes, 0 then its scan code.
std::string Machine::PollKey() {
  Check();
  if (keyboard_.empty()) return "";
  std::string key = std::move(keyboard_.front());
  keyboard_.pop_front();
  return key;
}

// TakeInput first, so presses the back end already holds are flushed too instead of turning up
// after the flush.
void Machine::FlushKeyboard() {
  TakeInput();
  keyboard_.clear();
}

void Machine::SetUpTrap(TrapKey key, std::function<void()> handler) {
  traps_[static_cast<size_t>(key)] = Trap{std::move(handler), TrapState::Off};
}

// A held trap stays held; RunDueTraps turns it back on once its handler returns.
void Machine::TrapOn(TrapKey key) {
  auto& trap = traps_[static_cast<size_t>(key)];
  if (trap.state == TrapState::Off) trap.state = TrapState::On;
}

// Waiting presses of the key go too, so a later TrapOn does not run its handler for a press made
// while it was off.
void Machine::TrapOff(TrapKey key) {
  traps_[static_cast<size_t>(key)].state = TrapState::Off;
  std::erase(trapEvents_, key);
}

void Machine::TakeInput() {
  incoming_.clear();
  backend_.PollInput(incoming_);
  for (const KeyPress& press : incoming_) {
    switch (press.kind) {
      // Break never returns, so these kinds never reach the Char case below.
      case KeyPress::Kind::Break:
      case KeyPress::Kind::Quit:
        Break();
      case KeyPress::Kind::Char:
        if (keyboard_.size() < kKeyboardBufferSize) {
          keyboard_.emplace_back(1, static_cast<char>(press.code));
        }
        break;
      case KeyPress::Kind::Extended: {
        TrapKey key;
        if (TrapKeyForScan(press.code, key)) {
          const TrapState state = traps_[static_cast<size_t>(key)].state;
          // When on, every press queues one event; when held, at most one waits.
          if (state == TrapState::On) {
            trapEvents_.push_back(key);
            break;
          }
          if (state == TrapState::Held) {
            // While its handler runs, one further press is remembered.
            if (std::find(trapEvents_.begin(), trapEvents_.end(), key) == trapEvents_.end()) {
              trapEvents_.push_back(key);
            }
            break;
          }
        }
        if (keyboard_.size() < kKeyboardBufferSize) {
          keyboard_.push_back(std::string{'\0', static_cast<char>(press.code)});
        }
        break;
      }
    }
  }
}

// The loop restarts from the front after each handler, since the erase invalidates the iterator
// and the handler may change the list.
void Machine::RunDueTraps() {
  for (auto it = trapEvents_.begin(); it != trapEvents_.end();) {
    const TrapKey key = *it;
    Trap& trap = traps_[static_cast<size_t>(key)];
    if (trap.state != TrapState::On) {
      ++it;  // held: waits until its handler has returned
      continue;
    }
    trapEvents_.erase(it);
    trap.state = TrapState::Held;
    backend_.Mark("trap");
    trap.handler();
    // A handler that turned its own trap off keeps it off.
    if (trap.state == TrapState::Held) trap.state = TrapState::On;
    it = trapEvents_.begin();  // the handler may have changed the list
  }
}

void Machine::Check() {
  TakeInput();
  // While the game computes without waiting, the dirty screen is shown at most once per 0.03
  // seconds.
  if (graphics_ && screen_.IsDirty() && backend_.Monotonic() - lastPresent_ >= kPresentInterval) {
    Present();
  }
  RunDueTraps();
}

void Machine::Break() {
  keyboard_.clear();
  trapEvents_.clear();
  for (char c : std::string_view("*Break*")) PutChar(static_cast<std::uint8_t>(c));
  // In text mode the unfinished terminal line, now ending in "*Break*", reaches the terminal
  // before EndProgram unwinds.
  if (!graphics_ && !terminalLine_.empty()) backend_.Terminal(std::exchange(terminalLine_, ""));
  EndProgram(0);
}

}  // namespace qvz
