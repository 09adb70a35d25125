// fontgen: builds the game's code page 437 glyph table from the installed console fonts.
//
//   fontgen VGA16.psf UNIFONT.hex OUT.cpp
//
// VGA16.psf is an uncompressed PSF1 font of 8 x 16 glyphs with a Unicode table; UNIFONT.hex is
// GNU Unifont in its .hex form. Each code page 437 code is mapped to its Unicode code point and
// its glyph is looked up, in this order:
//   1. in the PSF font, through its Unicode table;
//   2. in the PSF font, under a stand-in code point of the same look (kStandIns);
//   3. in unifont.hex (a 16 x 16 glyph is narrowed by OR-ing each pair of columns).
// Code 0 has no character and stays blank. A code found nowhere is an error: nothing is written
// and the exit status is non-zero. The output depends on the two fonts and their file names
// only, not on the folders they were read from, so that it is the same in any build directory.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "machine/cp437.h"

namespace {

constexpr int kRows = 16;
using Bitmap = std::array<std::uint8_t, kRows>;

// Code points whose glyph in the PSF font has the VGA look of a code page 437 character that
// the font lists under no code point of its own. The VGA's 0x10 and 0x11 are the large
// triangles that Unicode calls pointers (U+25BA, U+25C4); the console fonts draw them under
// U+25B6 and U+25C0, while unifont's pointers are a third of that height.
struct StandIn {
  char32_t code_point;
  char32_t stand_in;
};
constexpr StandIn kStandIns[] = {
    {0x25BA, 0x25B6},  // ► black right-pointing pointer: ▶ black right-pointing triangle
    {0x25C4, 0x25C0},  // ◄ black left-pointing pointer: ◀ black left-pointing triangle
};

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string Hex(unsigned value, int digits) {
  std::ostringstream out;
  out << std::uppercase << std::hex << std::setw(digits) << std::setfill('0') << value;
  return out.str();
}

std::string CodePointName(char32_t cp) {
  return "U+" + Hex(static_cast<unsigned>(cp), 4);
}

std::string BaseName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

std::vector<std::uint8_t> ReadBinary(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error("cannot open " + path);
  std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(in),
                                 std::istreambuf_iterator<char>()};
  if (in.bad()) throw Error("cannot read " + path);
  return data;
}

// A PSF1 font: its glyphs and, for each code point of its Unicode table, the first glyph that
// lists it.
struct PsfFont {
  std::vector<Bitmap> glyphs;
  std::map<char32_t, int> glyph_of;
};

PsfFont ReadPsf1(const std::string& path) {
  constexpr std::uint8_t kMagic0 = 0x36, kMagic1 = 0x04;
  constexpr std::uint8_t kMode512 = 0x01, kModeHasTab = 0x02, kModeSeq = 0x04;
  constexpr std::uint16_t kSeparator = 0xFFFF, kStartSequence = 0xFFFE;

  const std::vector<std::uint8_t> data = ReadBinary(path);
  if (data.size() < 4 || data[0] != kMagic0 || data[1] != kMagic1) {
    throw Error(path + ": not a PSF1 font (magic 36 04); decompress a .psf.gz first");
  }
  const std::uint8_t mode = data[2];
  const int height = data[3];
  if (height != kRows) {
    throw Error(path + ": glyphs are 8 x " + std::to_string(height) + ", not 8 x 16");
  }
  if ((mode & (kModeHasTab | kModeSeq)) == 0) {
    throw Error(path + ": has no Unicode table, so its glyphs cannot be matched to code page 437");
  }
  const int count = (mode & kMode512) ? 512 : 256;
  const std::size_t table_start = 4 + static_cast<std::size_t>(count) * kRows;
  if (data.size() < table_start) throw Error(path + ": truncated in its glyphs");

  PsfFont font;
  font.glyphs.resize(static_cast<std::size_t>(count));
  for (int g = 0; g < count; ++g) {
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(4 + g * kRows), kRows,
                font.glyphs[static_cast<std::size_t>(g)].begin());
  }

  // Each glyph's entry: single code points, then optional sequences each introduced by 0xFFFE
  // (combining sequences, of no use here), then 0xFFFF.
  std::size_t pos = table_start;
  for (int g = 0; g < count; ++g) {
    bool in_sequences = false;
    for (;;) {
      if (pos + 2 > data.size()) {
        throw Error(path + ": Unicode table ends inside the entry of glyph " + std::to_string(g));
      }
      const auto value = static_cast<std::uint16_t>(data[pos] | (data[pos + 1] << 8));
      pos += 2;
      if (value == kSeparator) break;
      if (value == kStartSequence) {
        in_sequences = true;
        continue;
      }
      if (!in_sequences) font.glyph_of.emplace(value, g);  // keeps the first glyph listed
    }
  }
  return font;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Narrows a 16-pixel row to 8 by OR-ing each pair of columns, so that one-pixel strokes survive.
std::uint8_t Narrow(unsigned row16) {
  std::uint8_t row8 = 0;
  for (int column = 0; column < 8; ++column) {
    const unsigned pair = (row16 >> (14 - 2 * column)) & 0x3u;
    if (pair != 0) row8 = static_cast<std::uint8_t>(row8 | (0x80u >> column));
  }
  return row8;
}

// The unifont.hex glyphs of the wanted code points that the file has. Each line is
// "XXXX:" followed by 32 hex digits (8 x 16) or 64 (16 x 16).
std::map<char32_t, Bitmap> ReadUnifont(const std::string& path, const std::set<char32_t>& wanted) {
  std::ifstream in(path);
  if (!in) throw Error("cannot open " + path);
  std::map<char32_t, Bitmap> found;
  std::string line;
  int line_number = 0;
  while (std::getline(in, line)) {
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const auto where = [&] { return path + ":" + std::to_string(line_number) + ": "; };
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0 || colon > 6) {
      throw Error(where() + "expected XXXX:HEX");
    }
    char32_t cp = 0;
    for (std::size_t i = 0; i < colon; ++i) {
      const int digit = HexDigit(line[i]);
      if (digit < 0) throw Error(where() + "bad code point");
      cp = cp * 16 + static_cast<char32_t>(digit);
    }
    if (!wanted.contains(cp) || found.contains(cp)) continue;

    const std::string bits = line.substr(colon + 1);
    const std::size_t digits_per_row = bits.size() / kRows;
    if (bits.size() != 32 && bits.size() != 64) {
      throw Error(where() + CodePointName(cp) + " has " + std::to_string(bits.size()) +
                  " hex digits, neither 32 (8 x 16) nor 64 (16 x 16)");
    }
    Bitmap glyph{};
    for (int r = 0; r < kRows; ++r) {
      unsigned row = 0;
      for (std::size_t i = 0; i < digits_per_row; ++i) {
        const int digit = HexDigit(bits[static_cast<std::size_t>(r) * digits_per_row + i]);
        if (digit < 0) throw Error(where() + "bad hex digit in " + CodePointName(cp));
        row = row * 16 + static_cast<unsigned>(digit);
      }
      glyph[static_cast<std::size_t>(r)] =
          digits_per_row == 2 ? static_cast<std::uint8_t>(row) : Narrow(row);
    }
    found.emplace(cp, glyph);
  }
  if (in.bad()) throw Error("cannot read " + path);
  return found;
}

std::string Utf8(char32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

struct Entry {
  Bitmap bitmap{};
  std::string source;  // where the glyph came from, for the generated comment
};

std::array<Entry, 256> BuildTable(const std::string& psf_path, const std::string& hex_path) {
  const PsfFont psf = ReadPsf1(psf_path);
  const std::string psf_name = BaseName(psf_path);
  const auto psf_glyph = [&](char32_t cp) -> std::optional<int> {
    const auto it = psf.glyph_of.find(cp);
    if (it == psf.glyph_of.end()) return std::nullopt;
    return it->second;
  };

  std::array<Entry, 256> table;
  std::set<char32_t> from_unifont;
  for (int code = 1; code < 256; ++code) {
    const char32_t cp = qvz::kCp437ToUnicode[static_cast<std::size_t>(code)];
    Entry& entry = table[static_cast<std::size_t>(code)];
    std::optional<int> g = psf_glyph(cp);
    std::string how;
    if (!g) {
      for (const StandIn& s : kStandIns) {
        if (s.code_point == cp && (g = psf_glyph(s.stand_in))) {
          how = " (stand-in " + CodePointName(s.stand_in) + ")";
          break;
        }
      }
    }
    if (g) {
      entry.bitmap = psf.glyphs[static_cast<std::size_t>(*g)];
      entry.source = psf_name + " glyph " + std::to_string(*g) + how;
    } else {
      from_unifont.insert(cp);
    }
  }
  table[0].source = "blank";

  if (!from_unifont.empty()) {
    const std::map<char32_t, Bitmap> unifont = ReadUnifont(hex_path, from_unifont);
    const std::string hex_name = BaseName(hex_path);
    std::string missing;
    for (int code = 1; code < 256; ++code) {
      const char32_t cp = qvz::kCp437ToUnicode[static_cast<std::size_t>(code)];
      if (!from_unifont.contains(cp)) continue;
      const auto it = unifont.find(cp);
      if (it == unifont.end()) {
        // Appended piece by piece: GCC 12 at -O3 sees a false overlap (-Wrestrict) in the
        // inlined operator+ of a literal and a temporary string.
        missing += ' ';
        missing += std::to_string(code);
        missing += " (";
        missing += CodePointName(cp);
        missing += ')';
        continue;
      }
      table[static_cast<std::size_t>(code)].bitmap = it->second;
      table[static_cast<std::size_t>(code)].source = hex_name;
    }
    if (!missing.empty()) {
      throw Error("code page 437 codes in neither " + psf_path + " nor " + hex_path + ":" +
                  missing);
    }
  }
  return table;
}

std::string Render(const std::array<Entry, 256>& table, const std::string& psf_path,
                   const std::string& hex_path) {
  std::ostringstream out;
  out << "// Generated by tools/fontgen from " << BaseName(psf_path) << " and "
      << BaseName(hex_path) << ". Do not edit.\n"
      << "// The 8 x 16 code page 437 glyphs: 16 rows each, bit 7 the leftmost pixel.\n"
      << "#include \"machine/screen.h\"\n\n"
      << "#include <cstdint>\n\n"
      << "namespace qvz {\n"
      << "namespace {\n\n"
      << "constexpr std::uint8_t kGlyphs[256][16] = {\n";
  for (int code = 0; code < 256; ++code) {
    const Entry& entry = table[static_cast<std::size_t>(code)];
    const char32_t cp = qvz::kCp437ToUnicode[static_cast<std::size_t>(code)];
    out << "    // 0x" << Hex(static_cast<unsigned>(code), 2);
    if (code != 0) {
      out << ' ' << CodePointName(cp);
      if (cp > 0x20 && cp != 0xA0) out << ' ' << Utf8(cp);
    }
    out << ": " << entry.source << "\n    {";
    for (int r = 0; r < kRows; ++r) {
      if (r == 8) {
        out << ",\n     ";
      } else if (r != 0) {
        out << ", ";
      }
      out << "0x" << Hex(entry.bitmap[static_cast<std::size_t>(r)], 2);
    }
    out << "},\n";
  }
  out << "};\n\n"
      << "}  // namespace\n\n"
      << "const std::uint8_t* Glyph(std::uint8_t code) { return kGlyphs[code]; }\n\n"
      << "}  // namespace qvz\n";
  return out.str();
}

// Writes through a temporary file, so that a failed run leaves no partial output behind.
void WriteText(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) throw Error("cannot create " + temporary);
    out << text;
    out.close();
    if (!out) throw Error("cannot write " + temporary);
  }
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  if (ec) {
    std::filesystem::remove(temporary, ec);
    throw Error("cannot rename " + temporary + " to " + path);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s VGA16.psf UNIFONT.hex OUT.cpp\n",
                 argc > 0 ? argv[0] : "fontgen");
    return 2;
  }
  try {
    const std::string psf_path = argv[1], hex_path = argv[2], out_path = argv[3];
    WriteText(out_path, Render(BuildTable(psf_path, hex_path), psf_path, hex_path));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fontgen: error: %s\n", e.what());
    return 1;
  }
  return 0;
}
