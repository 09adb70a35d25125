// The setup file: fixed offsets, fields written alone and atomically, the delivered contents.
#include "state/files/setup_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "state/sprites.h"
#include "test_support.h"

namespace qvz {
namespace {

using testing::GameTest;

// Truncating makes the file exactly b, with nothing left over from earlier contents.
void WriteBytes(const std::filesystem::path& p, const std::vector<std::uint8_t>& b) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A file of recognisable bytes, longer than the game's own 2453.
std::vector<std::uint8_t> Pattern(size_t n) {
  std::vector<std::uint8_t> b(n);
  // Bytes vary with the offset, so a write at the wrong offset or a shifted copy shows up in a
  // comparison.
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i * 7 + 3) & 0xFF);
  return b;
}

class SetupFileTest : public GameTest {};

TEST_F(SetupFileTest, EachSaveWritesOnlyItsOwnBytes) {
  struct Case {
    const char* what;
    // Every save writes zeros (empty picture, colour 0, NUL names and comments), so each byte in
    // its range must read 0 afterwards.
    std::function<bool(SetupFile&, std::string&)> save;
    // Each picture takes 450 bytes (225 two-byte values), picture n starting at 450 * (n - 1) for
    // n up to 4; picture 5 sits after the colours at 2003.
    int from, to;  // byte offsets written, inclusive
  } cases[] = {
      {"picture 1", [](SetupFile& f, std::string& p) { return f.SavePicture(1, Picture{}, p); }, 0,
       449},
      {"picture 4", [](SetupFile& f, std::string& p) { return f.SavePicture(4, Picture{}, p); },
       1350, 1799},
      {"picture 5", [](SetupFile& f, std::string& p) { return f.SavePicture(5, Picture{}, p); },
       2003, 2452},
      {"colour 15", [](SetupFile& f, std::string& p) { return f.SaveColour(15, 0, p); }, 1999,
       2002},
      {"colour 0", [](SetupFile& f, std::string& p) { return f.SaveColour(0, 0, p); }, 1939, 1942},
      {"high scores",
       [](SetupFile& f, std::string& p) {
         HighScoreTable t;
         for (auto& e : t) e.name = std::string(15, '\0'), e.comment = std::string(10, '\0');
         return f.SaveHighScores(t, p);
       },
       1802, 1936},
  };
  for (const auto& c : cases) {
    // At 3000 bytes, longer than the game's 2453, so the test also checks that a save keeps the
    // length and the trailing bytes.
    const auto before = Pattern(3000);
    WriteBytes(SetupPath(), before);
    std::string problem;
    ASSERT_TRUE(c.save(g.setup, problem)) << c.what << problem;
    const auto after = FileBytes();
    ASSERT_EQ(after.size(), before.size()) << c.what;
    for (size_t i = 0; i < before.size(); ++i) {
      const bool owned = static_cast<int>(i) >= c.from && static_cast<int>(i) <= c.to;
      if (owned) {
        ASSERT_EQ(after[i], 0) << c.what << " byte " << i;
      } else {
        ASSERT_EQ(after[i], before[i]) << c.what << " byte " << i;
      }
    }
  }
}

TEST_F(SetupFileTest, ValuesAreLittleEndianAtTheirOffsets) {
  std::string problem;
  Picture p{};
  for (int i = 0; i < 225; ++i) p[static_cast<size_t>(i)] = static_cast<std::int16_t>(i % 16);
  // Pixel 1 is at bytes 2 and 3 of the picture; the low byte 0x02 comes first.
  p[1] = 0x0102;
  ASSERT_TRUE(g.setup.SavePicture(5, p, problem));
  ASSERT_TRUE(g.setup.SaveColour(3, 4144959, problem));
  const auto b = FileBytes();
  EXPECT_EQ(b[2003 + 2], 0x02);
  EXPECT_EQ(b[2003 + 3], 0x01);
  // Colour 3 is at 1939 + 4 * 3; the value's three low bytes each read 0x3F and the top byte 0.
  EXPECT_EQ(b[1939 + 12], 0x3F);
  EXPECT_EQ(b[1939 + 13], 0x3F);
  EXPECT_EQ(b[1939 + 14], 0x3F);
  EXPECT_EQ(b[1939 + 15], 0x00);
  EXPECT_EQ(g.setup.ReadPicture(5), p);
  EXPECT_EQ(g.setup.ReadSavedColour(3), 4144959);
}

TEST_F(SetupFileTest, HighScoresRoundTripByteForByte) {
  const auto before = Pattern(2453);
  WriteBytes(SetupPath(), before);
  HighScoreTable t;
  // Loading then saving the table must give back every byte, including any the table does not
  // interpret.
  g.setup.LoadHighScores(t);
  std::string problem;
  ASSERT_TRUE(g.setup.SaveHighScores(t, problem));
  EXPECT_EQ(FileBytes(), before);
}

TEST_F(SetupFileTest, BothSpellingsReachOneFileWhateverItsCase) {
  // A file named in mixed case is found and written in place, so no second file appears in the
  // folder.
  WriteBytes(folder.Path() / "qvzSetup.Dat", Pattern(2453));
  EXPECT_EQ(SetupPath().filename(), "qvzSetup.Dat");
  EXPECT_EQ(disk.PathOf("QVZsetup.dat"), disk.PathOf("QVZSETUP.DAT"));
  std::string problem;
  ASSERT_TRUE(g.setup.SaveColour(0, 1, problem));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(SetupFileTest, MissingFileBecomesTheDeliveredOne) {
  std::string problem;
  ASSERT_TRUE(g.setup.EnsureExists(problem));
  EXPECT_EQ(FileBytes(), DeliveredSetupFile());
  EXPECT_EQ(DeliveredSetupFile().size(), 2453u);
}

TEST_F(SetupFileTest, ShortFileReadsDeliveredBytesForWhatIsMissing) {
  // Only 10 bytes exist; ReadAll takes these and fills offsets 10 to 2452 from the delivered file.
  WriteBytes(SetupPath(), std::vector<std::uint8_t>(10, 0));
  const auto all = g.setup.ReadAll();
  ASSERT_EQ(all.size(), 2453u);
  EXPECT_EQ(all[5], 0);
  EXPECT_EQ(all[2000], DeliveredSetupFile()[2000]);
  HighScoreTable t;
  g.setup.LoadHighScores(t);
  // The score comes from the delivered bytes, not from the short file.
  EXPECT_EQ(t[1].score, 60);
}

TEST_F(SetupFileTest, ReadOnlyFileFolderAndLinkAreRefusedWithAMessage) {
  const auto before = Pattern(2453);
  WriteBytes(SetupPath(), before);
  ::chmod(SetupPath().c_str(), 0444);
  std::string problem;
  EXPECT_FALSE(g.setup.SaveColour(1, 5, problem));
  EXPECT_NE(problem.find("read-only"), std::string::npos);
  EXPECT_LT(problem.size(), 80u);
  EXPECT_EQ(FileBytes(), before);

  std::filesystem::remove(SetupPath());
  // A folder standing where the file should be is refused too.
  std::filesystem::create_directory(folder.Path() / "QVZSETUP.DAT");
  EXPECT_FALSE(g.setup.SaveColour(1, 5, problem));

  std::filesystem::remove(folder.Path() / "QVZSETUP.DAT");
  testing::TempFolder elsewhere;
  WriteBytes(elsewhere.Path() / "target", before);
  // A link in the file's place is refused and its target keeps its bytes.
  std::filesystem::create_symlink(elsewhere.Path() / "target", folder.Path() / "QVZSETUP.DAT");
  EXPECT_FALSE(g.setup.SaveColour(1, 5, problem));
  std::ifstream in(elsewhere.Path() / "target", std::ios::binary);
  EXPECT_EQ(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}), before);
}

TEST(SavedColourTest, Boundaries) {
  struct Case {
    std::int32_t value;
    bool applies;
  } cases[] = {{0, true},         {4144959, true},   {4144960, false}, {-1, false},
               {0x000040, false}, {0x004000, false}, {0x3F0000, true}};
  for (const auto& c : cases) EXPECT_EQ(SavedColourApplies(c.value), c.applies) << c.value;
}

class SpritesTest : public GameTest {};

TEST_F(SpritesTest, PicturesBecomeSpritesAndColoursApply) {
  auto bytes = DeliveredSetupFile();
  // Picture 5 from offset 2003, with attribute 9 at its pixel (1, 0) and 35 (taken as 3) at (2, 0).
  bytes[2003 + 2] = 9;
  bytes[2003 + 4] = 35;
  // Offset 1800 lies between picture 4 (ending at 1799) and the high scores (from 1802).
  bytes[1800] = 0xEE;  // an unused word, never a picture
  // Attribute 2: exactly 4144960 keeps the default; attribute 3: 0 makes it black.
  const auto put = [&](int a, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      bytes[static_cast<size_t>(1939 + 4 * a + i)] = (v >> (8 * i)) & 0xFF;
  };
  put(2, 4144960);
  put(3, 0);
  WriteBytes(SetupPath(), bytes);
  StartGraphics();
  EXPECT_EQ(g.sprites.caught.At(1, 0), 9);
  EXPECT_EQ(g.sprites.caught.At(2, 0), 3);
  // The delivered file draws the empty cell in attribute 6 throughout.
  EXPECT_EQ(g.sprites.empty.pixels, std::vector<std::uint8_t>(225, 6));
  // Picture 1 becomes the mouse sprite pixel for pixel.
  const Picture mouse = PictureFromBytes(bytes, 1);
  for (int y = 0; y < 15; ++y) {
    for (int x = 0; x < 15; ++x) ASSERT_EQ(g.sprites.mouse.At(x, y), mouse[15 * y + x]);
  }
  EXPECT_EQ(m.GetScreen().Palette()[2], DefaultPalette()[2]);
  EXPECT_EQ(m.GetScreen().Palette()[3], (PaletteEntry{0, 0, 0}));
  // The last picture loaded stays drawn at the screen's top-left corner.
  EXPECT_EQ(m.ReadPixel(1, 0), 9);  // picture 5 left in the corner
}

TEST_F(SpritesTest, RandomFileStillGivesSprites) {
  // Whatever the bytes, each pixel ends up as one of the 16 attributes.
  WriteBytes(SetupPath(), Pattern(5000));
  StartGraphics();
  for (auto* s : {&g.sprites.mouse, &g.sprites.cat, &g.sprites.caught}) {
    for (auto p : s->pixels) ASSERT_LT(p, 16);
  }
}

TEST_F(SpritesTest, DeliveredPicturesUseTheBackgroundAroundThePieces) {
  StartGraphics();
  // Corners of mouse, cat and cheese show the field; the block covers its cell.
  EXPECT_EQ(g.sprites.mouse.At(0, 0), 6);
  EXPECT_EQ(g.sprites.cat.At(14, 14), 6);
  EXPECT_EQ(g.sprites.cheese.At(0, 14), 6);
  EXPECT_NE(g.sprites.block.At(7, 7), 6);
  EXPECT_NE(g.sprites.caught, g.sprites.mouse);
}

}  // namespace
}  // namespace qvz
