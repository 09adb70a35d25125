// How the desktop's keys become the key presses of a PC keyboard.
#pragma once

#include <SDL.h>

#include <optional>
#include <string_view>
#include <vector>

#include "machine/backend.h"

namespace qvz {

struct KeyTranslation {
  std::optional<KeyPress> press;
  // A character the same key also sends as text, to be dropped when that text arrives.
  char swallowText = 0;
};

// A key going down (or repeating). Printable characters other than the keypad's come as text
// instead, through TextToCp437.
KeyTranslation TranslateKey(const SDL_Keysym& key);

// Print Screen, and Ctrl+F5 for desktops that keep Print Screen to themselves: the keys that save
// a screenshot, which the game never sees.
bool IsScreenshotKey(const SDL_Keysym& key);

// Appends the code page 437 characters of UTF-8 text; characters code page 437 lacks are left out.
void TextToCp437(std::string_view utf8, std::vector<std::uint8_t>& out);

}  // namespace qvz
