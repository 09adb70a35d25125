// The setup file carried in and out of the page (web_setup_transfer.js): the page hands over the
// first bytes of a file and its size, and the game's own reader reads them as it reads its setup
// file on the desktop. So the page shows what a file holds and keeps it in the form the game keeps
// it, with no reader of its own.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/cp437.h"
#include "machine/memory_storage.h"
#include "machine/storage.h"
#include "state/files/setup_file.h"
#include "state/scores/high_score_table.h"

namespace qvz {

namespace {

// The file's first bytes, as the page hands them over and as the reader fills them out.
std::array<std::uint8_t, kSetupFileSize> head;
// The last answer, kept for the page to read.
std::string answer;

// Code page 437 text as the screen shows it: a list of Unicode code points, code 0 a blank.
void AppendText(std::string& out, const std::string& text) {
  out += '[';
  for (size_t i = 0; i < text.size(); ++i) {
    const char32_t c = kCp437ToUnicode[static_cast<std::uint8_t>(text[i])];
    if (i > 0) out += ',';
    out += std::to_string(static_cast<std::uint32_t>(c == 0 ? U' ' : c));
  }
  out += ']';
}

// Reads a file of `size` bytes whose first ones are in `head`: fills out the head of a short file
// from the delivered bytes, as the game reads it, and answers its high-score table as JSON
// ({"scores": [{"name", "comment", "score"}, ...]}, the texts as code points), or the reason the
// game would refuse to keep it ({"problem": ...}).
std::string Read(double size) {
  if (!(size >= 0) || size > static_cast<double>(kSetupFileSize + kMaxKeptBytes)) {
    return std::string(R"({"problem":")") + kFarTooLarge + R"("})";
  }
  const auto length = static_cast<std::ptrdiff_t>(std::min<double>(size, kSetupFileSize));
  MemoryStorage files;
  std::string problem;
  files.Update(
      kSetupFileName, kSetupFileSize,
      [&](std::vector<std::uint8_t>& bytes) { bytes.assign(head.begin(), head.begin() + length); },
      problem);
  SetupFile setup(files);
  const std::vector<std::uint8_t> filled = setup.ReadAll();
  std::copy(filled.begin(), filled.end(), head.begin());
  HighScoreTable table;
  setup.LoadHighScores(table);
  std::string out = R"({"scores":[)";
  for (int i = 1; i <= 5; ++i) {
    const HighScoreEntry& e = table[static_cast<size_t>(i)];
    out += i > 1 ? R"(,{"name":)" : R"({"name":)";
    AppendText(out, e.name);
    out += R"(,"comment":)";
    AppendText(out, e.comment);
    out += R"(,"score":)" + std::to_string(e.score) + "}";
  }
  return out + "]}";
}

}  // namespace

}  // namespace qvz

extern "C" {

// Where the page puts the first bytes of a file (at most the setup file's size) for
// qvz_setup_read, and finds them filled out after it.
EMSCRIPTEN_KEEPALIVE std::uint8_t* qvz_setup_head() {
  return qvz::head.data();
}

// Reads the file of `size` bytes whose first bytes are at qvz_setup_head(); answers JSON text
// (UTF-8, ending in a zero) that lives until the next call.
EMSCRIPTEN_KEEPALIVE const char* qvz_setup_read(double size) {
  qvz::answer = qvz::Read(size);
  return qvz::answer.c_str();
}

}  // extern "C"
