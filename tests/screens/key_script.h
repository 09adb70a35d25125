// A player for the menu tests: key presses on the virtual clock, one step after another, and
// looks at the screen between them.
#pragma once

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "hosts/headless/headless_backend.h"

namespace qvz::testing {

class KeyScript {
 public:
  explicit KeyScript(HeadlessBackend& backend) : backend_(backend) {
    backend_.onWait = [this](HeadlessBackend& b) { RunDueLooks(b.Now()); };
  }

  // Characters typed one after another, then a short pause.
  KeyScript& Type(std::string_view text) {
    backend_.TypeAt(at_, text, 0.01);
    at_ += 0.01 * static_cast<double>(text.size()) + kStep;
    return *this;
  }

  KeyScript& Press(KeyPress key, int times = 1) {
    for (int i = 0; i < times; ++i) {
      backend_.PressAt(at_, key);
      at_ += kStep;
    }
    return *this;
  }

  KeyScript& Pause(double seconds) {
    at_ += seconds;
    return *this;
  }

  // Runs `look` at the game's first wait once the keys so far have been given and taken in.
  KeyScript& Look(std::function<void()> look) {
    looks_.emplace_back(at_, std::move(look));
    at_ += kStep;
    return *this;
  }

  // Looks that never ran: the game ended before their time.
  int Missed() const { return static_cast<int>(looks_.size() - next_); }

 private:
  static constexpr double kStep = 0.1;

  void RunDueLooks(double now) {
    while (next_ < looks_.size() && looks_[next_].first <= now) looks_[next_++].second();
  }

  HeadlessBackend& backend_;
  double at_ = 0.1;
  std::vector<std::pair<double, std::function<void()>>> looks_;
  size_t next_ = 0;
};

}  // namespace qvz::testing
