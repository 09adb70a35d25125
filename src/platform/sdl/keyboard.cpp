/*
 * Turns SDL key events into PC key presses, and UTF-8 text into code page 437 bytes. TranslateKey
 * tries its cases in a fixed order, and the first that matches wins: Break, then keypad digits
 * under Num Lock, then the keypad and cursor tables, the function keys, and last the control
 * characters. TextToCp437 decodes one code point at a time and maps each through UnicodeToCp437,
 * dropping any that have no byte.
 */
#include "platform/sdl/keyboard.h"

#include <array>
#include <cstdint>

namespace qvz {

namespace {

// The upper half of code page 437 in Unicode, from 0x80 on.
constexpr std::array<char16_t, 128> kUpperHalf = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  //
};

// One SDL scancode and the PC scan code it gives.
struct ScanPair {
  SDL_Scancode key;
  std::uint8_t pc;
};

// The keypad with Num Lock off: the PC's cursor and editing keys. Keypad 5 does nothing then.
constexpr ScanPair kKeypad[] = {
    {SDL_SCANCODE_KP_8, scan::kUp},   {SDL_SCANCODE_KP_2, scan::kDown},
    {SDL_SCANCODE_KP_4, scan::kLeft}, {SDL_SCANCODE_KP_6, scan::kRight},
    {SDL_SCANCODE_KP_7, 71},          {SDL_SCANCODE_KP_9, 73},
    {SDL_SCANCODE_KP_1, 79},          {SDL_SCANCODE_KP_3, 81},
    {SDL_SCANCODE_KP_0, 82},          {SDL_SCANCODE_KP_PERIOD, 83},
};

// The separate cursor and editing keys give the same scan codes as the keypad's.
constexpr ScanPair kCursorBlock[] = {
    {SDL_SCANCODE_UP, scan::kUp},     {SDL_SCANCODE_DOWN, scan::kDown},
    {SDL_SCANCODE_LEFT, scan::kLeft}, {SDL_SCANCODE_RIGHT, scan::kRight},
    {SDL_SCANCODE_HOME, 71},          {SDL_SCANCODE_PAGEUP, 73},
    {SDL_SCANCODE_END, 79},           {SDL_SCANCODE_PAGEDOWN, 81},
    {SDL_SCANCODE_INSERT, 82},        {SDL_SCANCODE_DELETE, 83},
};

// Linear search in which the first pair with the key wins; nullopt when the key is not in the
// table.
template <size_t N>
std::optional<std::uint8_t> Lookup(const ScanPair (&table)[N], SDL_Scancode key) {
  for (const ScanPair& pair : table) {
    if (pair.key == key) return pair.pc;
  }
  return std::nullopt;
}

// F1..F10 follow each other on both keyboards; F11 and F12 came later and sit elsewhere.
std::optional<std::uint8_t> FunctionScan(SDL_Scancode code) {
  if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F10) {
    // SDL numbers F1..F10 consecutively, so the offset from F1 is added to kF1: F3 gives kF1 + 2.
    return static_cast<std::uint8_t>(scan::kF1 + (code - SDL_SCANCODE_F1));
  }
  if (code == SDL_SCANCODE_F11) return scan::kF11;
  if (code == SDL_SCANCODE_F12) return scan::kF12;
  return std::nullopt;
}

// The keypad's digits and point while Num Lock is on.
char KeypadCharacter(SDL_Scancode code) {
  // Only KP_1..KP_9 are taken as a run, so KP_4 gives '1' + 3 = '4'; 0 and the point are matched
  // separately.
  if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_9) {
    return static_cast<char>('1' + (code - SDL_SCANCODE_KP_1));
  }
  if (code == SDL_SCANCODE_KP_0) return '0';
  if (code == SDL_SCANCODE_KP_PERIOD) return '.';
  // Zero means no character, which TranslateKey reads as falling through.
  return 0;
}

std::optional<std::uint8_t> ControlCharacter(const SDL_Keysym& key) {
  switch (key.scancode) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      // Enter on either the main keyboard or the keypad gives carriage return.
      return 13;
    case SDL_SCANCODE_BACKSPACE:
      return 8;
    case SDL_SCANCODE_ESCAPE:
      return 27;
    case SDL_SCANCODE_TAB:
      return 9;
    default:
      break;
  }
  // Ctrl with a letter types the letter's control character, as on the PC.
  const bool ctrl = (key.mod & KMOD_CTRL) != 0 && (key.mod & KMOD_ALT) == 0;
  // Ctrl without Alt maps a letter to 1..26 by its key symbol: Ctrl+C gives 'c' - 'a' + 1 = 3.
  if (ctrl && key.sym >= SDLK_a && key.sym <= SDLK_z) {
    return static_cast<std::uint8_t>(key.sym - SDLK_a + 1);
  }
  return std::nullopt;
}

bool IsBreak(const SDL_Keysym& key) {
  // Break needs Ctrl, together with either Pause or Scroll Lock.
  if ((key.mod & KMOD_CTRL) == 0) return false;
  return key.sym == SDLK_PAUSE || key.scancode == SDL_SCANCODE_PAUSE ||
         key.scancode == SDL_SCANCODE_SCROLLLOCK;
}

// Decodes one UTF-8 sequence at `i`; malformed bytes give U+FFFD and are stepped over.
char32_t NextCodePoint(std::string_view s, size_t& i) {
  // The caller must keep `i` below s.size(); the lead byte is always consumed.
  const auto lead = static_cast<unsigned char>(s[i++]);
  int more = 0;
  char32_t c = 0;
  if (lead < 0x80) return lead;
  if ((lead & 0xE0) == 0xC0) {
    more = 1;
    c = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    more = 2;
    c = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    more = 3;
    c = lead & 0x07;
  } else {
    // A stray continuation byte or an invalid lead gives U+FFFD after stepping over that one byte.
    return 0xFFFD;
  }
  for (; more > 0; --more) {
    // On a cut-short sequence `i` stays on the offending byte, so the next call decodes it afresh.
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  return c;
}

}  // namespace

KeyTranslation TranslateKey(const SDL_Keysym& key) {
  // Checked first, so Ctrl+Pause and Ctrl+Scroll Lock never reach the tables below.
  if (IsBreak(key)) return {KeyPress::Break(), 0};
  const bool numLock = (key.mod & KMOD_NUM) != 0;
  if (numLock) {
    // With Num Lock on, the keypad types its digit, which is also passed back as the character.
    if (const char c = KeypadCharacter(key.scancode)) {
      return {KeyPress::Char(static_cast<std::uint8_t>(c)), c};
    }
  }
  if (!numLock) {
    // With Num Lock off, the keypad acts as the cursor block; the cursor block itself ignores Num
    // Lock.
    if (auto s = Lookup(kKeypad, key.scancode)) return {KeyPress::Extended(*s), 0};
  }
  if (auto s = Lookup(kCursorBlock, key.scancode)) return {KeyPress::Extended(*s), 0};
  if (auto s = FunctionScan(key.scancode)) return {KeyPress::Extended(*s), 0};
  if (auto c = ControlCharacter(key)) return {KeyPress::Char(*c), 0};
  // An empty translation: the key gives nothing.
  return {};
}

std::uint8_t UnicodeToCp437(char32_t c) {
  // Printable ASCII maps to itself; control characters and anything not found in the table give 0.
  if (c >= 0x20 && c < 0x7F) return static_cast<std::uint8_t>(c);
  if (c == 0x2302) return 0x7F;
  for (size_t i = 0; i < kUpperHalf.size(); ++i) {
    if (kUpperHalf[i] == c) return static_cast<std::uint8_t>(0x80 + i);
  }
  return 0;
}

void TextToCp437(std::string_view utf8, std::vector<std::uint8_t>& out) {
  size_t i = 0;
  while (i < utf8.size()) {
    // Appends to `out` without clearing it; code points with no byte are skipped.
    if (const std::uint8_t c = UnicodeToCp437(NextCodePoint(utf8, i))) out.push_back(c);
  }
}

}  // namespace qvz
