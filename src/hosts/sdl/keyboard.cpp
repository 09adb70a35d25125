#include "hosts/sdl/keyboard.h"

#include <array>
#include <cstdint>

#include "machine/cp437.h"

namespace qvz {

namespace {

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
    return static_cast<std::uint8_t>(scan::kF1 + (code - SDL_SCANCODE_F1));
  }
  if (code == SDL_SCANCODE_F11) return scan::kF11;
  if (code == SDL_SCANCODE_F12) return scan::kF12;
  return std::nullopt;
}

// The keypad's digits and point while Num Lock is on.
char KeypadCharacter(SDL_Scancode code) {
  if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_9) {
    return static_cast<char>('1' + (code - SDL_SCANCODE_KP_1));
  }
  if (code == SDL_SCANCODE_KP_0) return '0';
  if (code == SDL_SCANCODE_KP_PERIOD) return '.';
  return 0;
}

std::optional<std::uint8_t> ControlCharacter(const SDL_Keysym& key) {
  switch (key.scancode) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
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
  if (ctrl && key.sym >= SDLK_a && key.sym <= SDLK_z) {
    return static_cast<std::uint8_t>(key.sym - SDLK_a + 1);
  }
  return std::nullopt;
}

bool IsBreak(const SDL_Keysym& key) {
  if ((key.mod & KMOD_CTRL) == 0) return false;
  return key.sym == SDLK_PAUSE || key.scancode == SDL_SCANCODE_PAUSE ||
         key.scancode == SDL_SCANCODE_SCROLLLOCK;
}

// Decodes one UTF-8 sequence at `i`; malformed bytes give U+FFFD and are stepped over.
char32_t NextCodePoint(std::string_view s, size_t& i) {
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
    return 0xFFFD;
  }
  for (; more > 0; --more) {
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  return c;
}

}  // namespace

KeyTranslation TranslateKey(const SDL_Keysym& key) {
  if (IsBreak(key)) return {KeyPress::Break(), 0};
  const bool numLock = (key.mod & KMOD_NUM) != 0;
  if (numLock) {
    if (const char c = KeypadCharacter(key.scancode)) {
      return {KeyPress::Char(static_cast<std::uint8_t>(c)), c};
    }
  }
  if (!numLock) {
    if (auto s = Lookup(kKeypad, key.scancode)) return {KeyPress::Extended(*s), 0};
  }
  if (auto s = Lookup(kCursorBlock, key.scancode)) return {KeyPress::Extended(*s), 0};
  if (auto s = FunctionScan(key.scancode)) return {KeyPress::Extended(*s), 0};
  if (auto c = ControlCharacter(key)) return {KeyPress::Char(*c), 0};
  return {};
}

bool IsScreenshotKey(const SDL_Keysym& key) {
  if (key.scancode == SDL_SCANCODE_PRINTSCREEN) return true;
  const bool ctrl = (key.mod & KMOD_CTRL) != 0 && (key.mod & KMOD_ALT) == 0;
  return ctrl && key.scancode == SDL_SCANCODE_F5;
}

void TextToCp437(std::string_view utf8, std::vector<std::uint8_t>& out) {
  size_t i = 0;
  while (i < utf8.size()) {
    if (const std::uint8_t c = UnicodeToCp437(NextCodePoint(utf8, i))) out.push_back(c);
  }
}

}  // namespace qvz
