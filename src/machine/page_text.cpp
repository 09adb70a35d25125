/*
 * Converts a printer page from code page 437 to UTF-8: bytes below 0x80 are copied, higher ones go
 * through kCp437ToUnicode and AppendUtf8, and a CR right before an LF is dropped.
 */
#include "machine/page_text.h"

#include <array>
#include <cstdint>

#include "machine/cp437.h"

namespace qvz {

namespace {

// Every character of the table lies below U+10000: two or three bytes of UTF-8.
void AppendUtf8(std::string& out, char16_t c) {
  if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  }
  out += static_cast<char>(0x80 | (c & 0x3F));
}

}  // namespace

std::string PageTextUtf8(std::string_view cp437Text) {
  std::string out;
  // Each input byte yields three output bytes at most.
  out.reserve(cp437Text.size() * 3);
  for (size_t i = 0; i < cp437Text.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(cp437Text[i]);
    // A CR not followed by LF is kept.
    if (byte == '\r' && i + 1 < cp437Text.size() && cp437Text[i + 1] == '\n') continue;
    if (byte < 0x80) {
      out += static_cast<char>(byte);
    } else {
      AppendUtf8(out, static_cast<char16_t>(kCp437ToUnicode[byte]));
    }
  }
  return out;
}

}  // namespace qvz
