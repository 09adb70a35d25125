// The desktop's folders for --desktop: the data and screenshot folders from HOME, the XDG
// variables and user-dirs.dirs; the data folder made for the user alone; and the setup file that
// earlier menu starts left in the home folder, copied over once and never changed.
#include "apps/desktop/folders.h"

#include <gtest/gtest.h>

#include <fstream>

#include "hosts/posix/posix_storage.h"
#include "machine/memory_storage.h"
#include "state/files/setup_file.h"
#include "test_support.h"

namespace qvz {
namespace {

namespace fs = std::filesystem;

TEST(FoldersTest, DesktopFoldersFromTheEnvironmentAndUserDirs) {
  struct Case {
    const char* what;
    DesktopPlaces places;
    const char* data;
    const char* screenshots;
  } cases[] = {
      {"nothing set",
       {"/home/u", "", "", "", ""},
       "/home/u/.local/share/qvz",
       "/home/u/Pictures/qvz"},
      {"XDG_DATA_HOME", {"/home/u", "/data/", "", "", ""}, "/data/qvz", "/home/u/Pictures/qvz"},
      {"relative XDG_DATA_HOME is ignored",
       {"/home/u", "data", "", "", ""},
       "/home/u/.local/share/qvz",
       "/home/u/Pictures/qvz"},
      {"pictures under HOME",
       {"/home/u", "", "", "",
        "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n"},
       "/home/u/.local/share/qvz",
       "/home/u/Bilder/qvz"},
      {"pictures elsewhere",
       {"/home/u", "", "", "", "XDG_PICTURES_DIR=\"/srv/pics\""},
       "/home/u/.local/share/qvz",
       "/srv/pics/qvz"},
      {"pictures is HOME itself",
       {"/home/u", "", "", "", "XDG_PICTURES_DIR=\"$HOME\"\n"},
       "/home/u/.local/share/qvz",
       "/home/u/Pictures/qvz"},
      {"pictures is HOME/ with HOME/",
       {"/home/u/", "", "", "", "XDG_PICTURES_DIR=\"$HOME/\""},
       "/home/u/.local/share/qvz",
       "/home/u/Pictures/qvz"},
      {"pictures is HOME by path",
       {"/home/u", "", "", "", "XDG_PICTURES_DIR=\"/home/u/.\""},
       "/home/u/.local/share/qvz",
       "/home/u/Pictures/qvz"},
      {"relative, unquoted or $HOMEX: ignored",
       {"/home/u", "", "", "",
        "XDG_PICTURES_DIR=\"Pics\"\nXDG_PICTURES_DIR=$HOME/Pics\nXDG_PICTURES_DIR=\"$HOMEX/a\""},
       "/home/u/.local/share/qvz",
       "/home/u/Pictures/qvz"},
      {"comments, blanks, escapes, the last line wins",
       {"/home/u", "", "", "",
        "# XDG_PICTURES_DIR=\"/no\"\n  XDG_PICTURES_DIR = \"/first\"\r\n\n"
        "XDG_PICTURES_DIR=\"$HOME/My \\\"Pics\\\"\"  \n"},
       "/home/u/.local/share/qvz",
       "/home/u/My \"Pics\"/qvz"},
      {"the variable when the file has none",
       {"/home/u", "", "", "/env/pics", ""},
       "/home/u/.local/share/qvz",
       "/env/pics/qvz"},
      {"the file over the variable",
       {"/home/u", "", "", "/env/pics", "XDG_PICTURES_DIR=\"/f\""},
       "/home/u/.local/share/qvz",
       "/f/qvz"},
  };
  for (const Case& c : cases) {
    std::string problem;
    const std::optional<Folders> folders = DesktopFolders(c.places, problem);
    ASSERT_TRUE(folders) << c.what;
    EXPECT_EQ(folders->data, c.data) << c.what;
    EXPECT_EQ(folders->screenshots, c.screenshots) << c.what;
    EXPECT_EQ(problem, "") << c.what;
  }
}

TEST(FoldersTest, NoHomeNoDesktopFolders) {
  for (const char* home : {"", "home/u"}) {
    std::string problem;
    EXPECT_FALSE(DesktopFolders(DesktopPlaces{home, "/data", "", "", ""}, problem)) << home;
    EXPECT_NE(problem.find("HOME"), std::string::npos) << problem;
  }
}

TEST(FoldersTest, FoldersGivenWinTheDesktopsFillInTheCurrentFolderOtherwise) {
  const DesktopPlaces desktop{"/home/u", "", "", "", ""};
  const DesktopPlaces homeless{"", "", "", "", ""};
  struct Case {
    FolderSettings settings;
    const DesktopPlaces& places;
    const char* data;
    const char* screenshots;
    bool desktopData;
    bool problem;
  } cases[] = {
      {{"", "", false}, desktop, ".", ".", false, false},
      {{"d", "", false}, desktop, "d", ".", false, false},
      {{"", "s", false}, desktop, ".", "s", false, false},
      {{"", "", true}, desktop, "/home/u/.local/share/qvz", "/home/u/Pictures/qvz", true, false},
      {{"d", "", true}, desktop, "d", "/home/u/Pictures/qvz", false, false},
      {{"", "s", true}, desktop, "/home/u/.local/share/qvz", "s", true, false},
      {{"", "", true}, homeless, ".", ".", false, true},
      {{"d", "s", true}, homeless, "d", "s", false, true},
  };
  for (const Case& c : cases) {
    std::string problem;
    const Folders folders = ChooseFolders(c.settings, c.places, problem);
    const std::string what = c.settings.dataDir + "|" + c.settings.screenshotDir + "|" +
                             std::to_string(c.settings.desktop) + "|" + c.places.home;
    EXPECT_EQ(folders.data, c.data) << what;
    EXPECT_EQ(folders.screenshots, c.screenshots) << what;
    EXPECT_EQ(folders.desktopData, c.desktopData) << what;
    EXPECT_EQ(!problem.empty(), c.problem) << what;
  }
}

TEST(FoldersTest, UserDirsIsReadFromTheConfigFolder) {
  EXPECT_EQ(UserDirsFile("/home/u", ""), "/home/u/.config/user-dirs.dirs");
  EXPECT_EQ(UserDirsFile("/home/u", "conf"), "/home/u/.config/user-dirs.dirs");
  EXPECT_EQ(UserDirsFile("/home/u", "/etc/u"), "/etc/u/user-dirs.dirs");

  testing::TempFolder home;
  fs::create_directories(home.Path() / ".config");
  std::ofstream(home.Path() / ".config/user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n";
  const auto environment = [&](std::string_view name) -> std::optional<std::string> {
    if (name == "HOME") return home.Path().string();
    if (name == "XDG_DATA_HOME") return "/d";
    return std::nullopt;
  };
  const DesktopPlaces places = ReadDesktopPlaces(environment);
  EXPECT_EQ(places.home, home.Path().string());
  EXPECT_EQ(places.dataHome, "/d");
  EXPECT_EQ(places.userDirs, "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n");
  std::string problem;
  EXPECT_EQ(DesktopFolders(places, problem)->screenshots, home.Path() / "Fotos/qvz");
}

TEST(FoldersTest, TheDataFolderIsMadeForTheUserAlone) {
  testing::TempFolder root;
  const fs::path folder = root.Path() / "share/deeper/qvz";
  std::string problem;
  ASSERT_TRUE(MakeDataFolder(folder, problem)) << problem;
  for (const fs::path& p : {root.Path() / "share", folder}) {
    EXPECT_EQ(fs::status(p).permissions() & fs::perms::all, fs::perms::owner_all) << p;
  }
  EXPECT_TRUE(MakeDataFolder(folder, problem));  // there already
  std::ofstream(root.Path() / "file") << "x";
  EXPECT_FALSE(MakeDataFolder(root.Path() / "file", problem));
  EXPECT_FALSE(MakeDataFolder(root.Path() / "file/qvz", problem));
  EXPECT_NE(problem, "");
}

std::vector<std::uint8_t> Bytes(std::size_t size, std::uint8_t first) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(first + i);
  return bytes;
}

TEST(FoldersTest, TheOldSetupFileIsCopiedOnceAndKept) {
  MemoryStorage home, data;
  std::string problem;
  // A file with bytes beyond the game's own: they go along.
  const std::vector<std::uint8_t> old = Bytes(kSetupFileSize + 100, 7);
  ASSERT_TRUE(home.CreateIfMissing("qvzsetup.dat", old, problem));
  std::string line;
  EXPECT_TRUE(CopyOldSetupFile(home, "/h/qvzsetup.dat", data, "/d/QVZSETUP.DAT", line));
  EXPECT_EQ(line, "copied /h/qvzsetup.dat to /d/QVZSETUP.DAT; the old file stays as it was");
  ASSERT_NE(data.Find(kSetupFileName), nullptr);
  EXPECT_EQ(*data.Find(kSetupFileName), old);
  EXPECT_EQ(*home.Find(kSetupFileName), old);

  // Once the data folder has its own, nothing is copied again.
  ASSERT_TRUE(home.Update(
      kSetupFileName, 1, [](auto& b) { b[0] = 99; }, problem));
  EXPECT_TRUE(CopyOldSetupFile(home, "/h/QVZSETUP.DAT", data, "/d/QVZSETUP.DAT", line));
  EXPECT_EQ(line, "");
  EXPECT_EQ(*data.Find(kSetupFileName), old);

  MemoryStorage nothing, fresh;
  EXPECT_TRUE(CopyOldSetupFile(nothing, "/h/QVZSETUP.DAT", fresh, "/d/QVZSETUP.DAT", line));
  EXPECT_EQ(line, "");
  EXPECT_EQ(fresh.Find(kSetupFileName), nullptr);
}

TEST(FoldersTest, CopyingOnDiskLeavesTheOldFileAsItWasAndSaysWhyItFailed) {
  testing::TempFolder home, data;
  const std::vector<std::uint8_t> old = Bytes(kSetupFileSize, 3);
  {
    std::ofstream out(home.Path() / "QvzSetup.Dat", std::ios::binary);
    out.write(reinterpret_cast<const char*>(old.data()), static_cast<std::streamsize>(old.size()));
  }
  const auto before = fs::last_write_time(home.Path() / "QvzSetup.Dat");
  fs::permissions(home.Path() / "QvzSetup.Dat", fs::perms::owner_read);

  // A data folder that cannot be written: the copy fails and says so.
  fs::permissions(data.Path(), fs::perms::owner_read | fs::perms::owner_exec);
  PosixStorage from(home.Path()), to(data.Path());
  std::string line;
  EXPECT_FALSE(CopyOldSetupFile(from, "old", to, "new", line));
  EXPECT_EQ(line.rfind("could not copy old to new: ", 0), 0u) << line;
  fs::permissions(data.Path(), fs::perms::owner_all);
  EXPECT_TRUE(CopyOldSetupFile(from, "old", to, "new", line));
  EXPECT_EQ(line, "copied old to new; the old file stays as it was");
  std::ifstream in(data.Path() / kSetupFileName, std::ios::binary);
  const std::vector<std::uint8_t> copied((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(copied, old);
  EXPECT_EQ(fs::last_write_time(home.Path() / "QvzSetup.Dat"), before);
  EXPECT_EQ(fs::status(home.Path() / "QvzSetup.Dat").permissions() & fs::perms::all,
            fs::perms::owner_read);
  EXPECT_EQ(std::distance(fs::directory_iterator(home.Path()), {}), 1);
}

}  // namespace
}  // namespace qvz
