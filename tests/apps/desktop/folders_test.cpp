// The desktop's folders for --desktop: the data and screenshot folders from HOME, the XDG
// variables and user-dirs.dirs (whatever stands in its place never holds up the start); the data
// folder made for the user alone; and the setup file that earlier menu starts left in the home
// folder, copied over once for the player alone and never changed, or else one true line.
#include "apps/desktop/folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "hosts/posix/posix_storage.h"
#include "machine/memory_storage.h"
#include "state/files/setup_file.h"
#include "test_support.h"

namespace qvz {
namespace {

namespace fs = std::filesystem;

// DesktopPlaces is filled in the order home, data home, an unused third field, the pictures
// variable and the text of user-dirs.dirs. The data folder is HOME/.local/share/qvz unless an
// absolute XDG_DATA_HOME is given: "/data/" gives "/data/qvz", so its trailing slash does not
// double. The screenshot folder is HOME/Pictures/qvz unless user-dirs.dirs or the variable names
// another absolute folder; a pictures entry that comes down to HOME itself is passed over in the
// same way.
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
  // Every case must still give folders with an empty problem: a user-dirs entry that is refused is
  // passed over without a word.
  for (const Case& c : cases) {
    std::string problem;
    const std::optional<Folders> folders = DesktopFolders(c.places, problem);
    ASSERT_TRUE(folders) << c.what;
    EXPECT_EQ(folders->data, c.data) << c.what;
    EXPECT_EQ(folders->screenshots, c.screenshots) << c.what;
    EXPECT_EQ(problem, "") << c.what;
  }
}

// Both an empty HOME and a relative one give no folders, even with an absolute data home, and the
// problem names HOME.
TEST(FoldersTest, NoHomeNoDesktopFolders) {
  for (const char* home : {"", "home/u"}) {
    std::string problem;
    EXPECT_FALSE(DesktopFolders(DesktopPlaces{home, "/data", "", "", ""}, problem)) << home;
    EXPECT_NE(problem.find("HOME"), std::string::npos) << problem;
  }
}

// Without --desktop an empty folder setting falls back to ".". With it, a folder that is given
// still wins. desktopData is true only when the data folder came from the desktop: {"d", "", true}
// gives "d" and false. With no home the desktop can supply nothing, so "." fills in and a problem
// is set, yet folders are still returned.
TEST(FoldersTest, FoldersGivenWinTheDesktopsFillInTheCurrentFolderOtherwise) {
  const DesktopPlaces desktop{"/home/u", "", "", "", ""};
  const DesktopPlaces homeless{"", "", "", "", ""};
  struct Case {
    FolderSettings settings;
    // A reference into desktop or homeless, both of which outlive the cases array.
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
    // The failure label joins data dir, screenshot dir, the desktop flag and home with '|', since
    // the case has no name of its own.
    const std::string what = c.settings.dataDir + "|" + c.settings.screenshotDir + "|" +
                             std::to_string(c.settings.desktop) + "|" + c.places.home;
    EXPECT_EQ(folders.data, c.data) << what;
    EXPECT_EQ(folders.screenshots, c.screenshots) << what;
    EXPECT_EQ(folders.desktopData, c.desktopData) << what;
    EXPECT_EQ(!problem.empty(), c.problem) << what;
  }
}

TEST(FoldersTest, UserDirsIsReadFromTheConfigFolder) {
  // A relative XDG_CONFIG_HOME ("conf") is passed over exactly as if it were empty, and the
  // default under HOME is used.
  EXPECT_EQ(UserDirsFile("/home/u", ""), "/home/u/.config/user-dirs.dirs");
  EXPECT_EQ(UserDirsFile("/home/u", "conf"), "/home/u/.config/user-dirs.dirs");
  EXPECT_EQ(UserDirsFile("/home/u", "/etc/u"), "/etc/u/user-dirs.dirs");

  testing::TempFolder home;
  fs::create_directories(home.Path() / ".config");
  std::ofstream(home.Path() / ".config/user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n";
  // Names other than HOME and XDG_DATA_HOME are unset, so the file is looked for in HOME/.config.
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
  // The $HOME in the file is expanded to the temporary home, giving HOME/Fotos/qvz.
  EXPECT_EQ(DesktopFolders(places, problem)->screenshots, home.Path() / "Fotos/qvz");
}

// The missing parents are made as well ("deeper" too). The test checks "share" and the last
// folder, each for mode 0700.
TEST(FoldersTest, TheDataFolderIsMadeForTheUserAlone) {
  testing::TempFolder root;
  const fs::path folder = root.Path() / "share/deeper/qvz";
  std::string problem;
  ASSERT_TRUE(MakeDataFolder(folder, problem)) << problem;
  for (const fs::path& p : {root.Path() / "share", folder}) {
    EXPECT_EQ(fs::status(p).permissions() & fs::perms::all, fs::perms::owner_all) << p;
  }
  // A folder that is already there counts as success.
  EXPECT_TRUE(MakeDataFolder(folder, problem));  // there already
  std::ofstream(root.Path() / "file") << "x";
  // A plain file where the folder should be fails, and so does a path that runs through a file; in
  // both cases the problem text is filled.
  EXPECT_FALSE(MakeDataFolder(root.Path() / "file", problem));
  EXPECT_FALSE(MakeDataFolder(root.Path() / "file/qvz", problem));
  EXPECT_NE(problem, "");
}

// Counts up from first, wrapping past 255 through the uint8_t cast: first 7 puts 51 at index 300.
std::vector<std::uint8_t> Bytes(std::size_t size, std::uint8_t first) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(first + i);
  return bytes;
}

// Reads the whole file as raw bytes, so that it can be compared with what Bytes produced.
std::vector<std::uint8_t> Contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// symlink_status reports a link's own bits, not its target's. Masking with perms::all drops the
// set-id and sticky bits.
fs::perms Mode(const fs::path& p) {
  return fs::symlink_status(p).permissions() & fs::perms::all;
}

// The first start's copy of a setup file from a home folder into a data folder, both made fresh
// by whoever runs it (in a child that gave up root, nobody: the permission bits bind).
struct Migration {
  // Each Migration gets its own fresh home and data folder, removed again when it goes out of
  // scope.
  testing::TempFolder home, data;
  fs::path Old() const { return home.Path() / "QVZSETUP.DAT"; }
  fs::path New() const { return data.Path() / "QVZSETUP.DAT"; }
  // What the copy said, with its kind: "LINE [problem] [about the data folder's file]".
  std::string Said() const {
    const OldSetupCopy copy = CopyOldSetupFile(Old(), New());
    // The tags are added only when set, so a copy that says nothing yields "".
    return copy.line + (copy.failed ? " [problem]" : "") + (copy.namesDataFile ? " [data]" : "");
  }
};

// Runs `body` in a child that gave up root and cannot wait for good (10 s); answers what it said.
std::string AsNobody(const std::function<std::string()>& body) {
  // The alarm's default action ends the child, so an open that blocks (a FIFO, for example) fails
  // the test instead of hanging it. Giving up root makes permission checks apply.
  return testing::InChild([&]() -> std::string {
    ::alarm(10);
    if (!testing::RunAsNobody()) return "cannot give up root";
    return body();
  });
}

// The copy's mode is the old mode masked to the owner's read and write bits: 0755 gives 0600, 0400
// gives 0400, and 0604 gives 0600.
TEST(FoldersTest, TheOldSetupFileIsCopiedOnceWithItsModeMaskedAndKeptAsItWas) {
  // The copy is for the player alone, and read-only where the old file was.
  const std::pair<fs::perms, fs::perms> modes[] = {
      {fs::perms(0644), fs::perms(0600)}, {fs::perms(0600), fs::perms(0600)},
      {fs::perms(0755), fs::perms(0600)}, {fs::perms(0400), fs::perms(0400)},
      {fs::perms(0604), fs::perms(0600)},
  };
  for (const auto& [mode, copied] : modes) {
    Migration m;
    // A file with bytes beyond the game's own: they go along.
    const std::vector<std::uint8_t> old = Bytes(kSetupFileSize + 100, 7);
    // The mixed-case name is passed in as `from` explicitly, rather than through Old().
    Write(m.home.Path() / "QvzSetup.Dat", old);
    fs::permissions(m.home.Path() / "QvzSetup.Dat", mode);
    // Recorded so that the test can show the old file was not even rewritten with the same bytes.
    const auto before = fs::last_write_time(m.home.Path() / "QvzSetup.Dat");
    const fs::path from = m.home.Path() / "QvzSetup.Dat";
    const OldSetupCopy copy = CopyOldSetupFile(from, m.New());
    EXPECT_EQ(copy.line, "copied " + from.string() + " to " + m.New().string() +
                             "; the old file stays as it was");
    EXPECT_FALSE(copy.failed);
    EXPECT_EQ(Contents(m.New()), old);
    EXPECT_EQ(Mode(m.New()), copied) << int(mode);
    EXPECT_EQ(Contents(from), old);
    EXPECT_EQ(Mode(from), mode);
    EXPECT_EQ(fs::last_write_time(from), before);
    // Exactly one entry in each folder: no temporary or backup file is left beside either file.
    EXPECT_EQ(std::distance(fs::directory_iterator(m.home.Path()), {}), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(m.data.Path()), {}), 1);

    // Once the data folder has its own, nothing is copied or said again.
    Write(from, Bytes(kSetupFileSize, 1));
    EXPECT_EQ(m.Said(), "");
    EXPECT_EQ(Contents(m.New()), old);
  }
  // Nothing to copy: nothing made, nothing said; an empty old file holds nothing either.
  Migration m;
  // No old file: the line is empty. An empty old file is treated the same, and no new file
  // appears.
  EXPECT_EQ(m.Said(), "");
  Write(m.Old(), {});
  EXPECT_EQ(m.Said(), "");
  EXPECT_FALSE(fs::exists(m.New()));
}

TEST(FoldersTest, OnlyAPlainFileOfAtMostTheStoragesLimitIsCopied) {
  // The limit is the setup size plus 16 MiB (16u << 20 = 16777216 bytes). It is inclusive: kMost
  // is copied and kMost + 1 is refused.
  constexpr std::uintmax_t kMost = kSetupFileSize + (16u << 20);
  struct Case {
    const char* what;
    std::function<void(const fs::path& old, const fs::path& elsewhere)> make;
    const char* why;  // empty: copied
  } cases[] = {
      {"a link to a plain file",
       [](const fs::path& old, const fs::path& elsewhere) {
         Write(elsewhere, Bytes(kSetupFileSize, 5));
         fs::create_symlink(elsewhere, old);
       },
       "it is a link to another file"},
      {"a link to nothing",
       [](const fs::path& old, const fs::path& elsewhere) { fs::create_symlink(elsewhere, old); },
       "it is a link to another file"},
      {"a folder", [](const fs::path& old, const fs::path&) { fs::create_directory(old); },
       "it is a folder"},
      {"a FIFO", [](const fs::path& old, const fs::path&) { ::mkfifo(old.c_str(), 0644); },
       "it is not a plain file"},
      {"the limit and a byte, sparse",
       [](const fs::path& old, const fs::path&) {
         // resize_file makes a sparse file, so sizes as large as 10 GiB cost no disk space.
         Write(old, {});
         fs::resize_file(old, kMost + 1);
       },
       "it is too large (16779670 bytes)"},
      {"10 GiB, sparse",
       [](const fs::path& old, const fs::path&) {
         Write(old, {});
         fs::resize_file(old, 10ull << 30);
       },
       "it is too large (10737418240 bytes)"},
      {"the limit, sparse",
       [](const fs::path& old, const fs::path&) {
         Write(old, {1});
         fs::resize_file(old, kMost);
       },
       ""},
  };
  for (const Case& c : cases) {
    // Runs as nobody, so that the permission bits bind and a hang ends in the child.
    const std::string said = AsNobody([&]() -> std::string {
      Migration m;
      c.make(m.Old(), m.home.Path() / "elsewhere");
      // Refusal lines read "OLD was not copied to NEW: WHY [problem]". Success reads "copied OLD
      // to NEW; the old file stays as it was".
      const std::string want = *c.why ? m.Old().string() + " was not copied to " +
                                            m.New().string() + ": " + c.why + " [problem]"
                                      : "copied " + m.Old().string() + " to " + m.New().string() +
                                            "; the old file stays as it was";
      const std::string got = m.Said();
      if (got != want) return "said \"" + got + "\"";
      // symlink_status is used so that a dangling link left at New() would still count as a copy
      // made.
      if (*c.why && fs::exists(fs::symlink_status(m.New()))) return "a copy was made";
      // The whole kMost bytes must arrive, holes included.
      if (!*c.why && fs::file_size(m.New()) != kMost) return "the copy is cut";
      return "";
    });
    EXPECT_EQ(said, "") << c.what;
  }
}

// What the data folder already holds in the setup file's place: an empty file is no setup file,
// and the old file is copied over it; anything else stays, and the one line says what it is.
TEST(FoldersTest, WhatStandsInTheDataFolderIsSaidTrulyInOneLine) {
  // An empty file in the data folder is copied over. Any other kind stays, and the line ends with
  // both tags, because it is about the data folder's file.
  struct Case {
    const char* what;
    std::function<void(const fs::path& data)> make;
    const char* is;  // empty: copied
  } cases[] = {
      {"an empty file", [](const fs::path& data) { Write(data, {}); }, ""},
      {"a link to nothing",
       [](const fs::path& data) { fs::create_symlink(data.parent_path() / "gone", data); },
       "is a link to a missing file"},
      {"a folder", [](const fs::path& data) { fs::create_directory(data); }, "is a folder"},
      {"a FIFO", [](const fs::path& data) { ::mkfifo(data.c_str(), 0644); }, "is not a plain file"},
      {"a file that cannot be read",
       [](const fs::path& data) {
         Write(data, Bytes(kSetupFileSize, 2));
         // Made inside the nobody child, so even the file's owner cannot read it once every bit is
         // cleared.
         fs::permissions(data, fs::perms::none);
       },
       "cannot be read (Permission denied)"},
  };
  for (const Case& c : cases) {
    const std::string said = AsNobody([&]() -> std::string {
      Migration m;
      const std::vector<std::uint8_t> old = Bytes(kSetupFileSize, 9);
      Write(m.Old(), old);
      c.make(m.New());
      // The file's kind before the copy, to show afterwards that it was not swapped for a copy.
      const auto kept = fs::symlink_status(m.New()).type();
      // This form has no "to NEW": it names New() with what stands there, and so differs from the
      // refusals about the old file.
      const std::string want = *c.is ? m.Old().string() + " was not copied: " + m.New().string() +
                                           " " + c.is + " [problem] [data]"
                                     : "copied " + m.Old().string() + " to " + m.New().string() +
                                           "; the old file stays as it was";
      const std::string got = m.Said();
      if (got != want) return "said \"" + got + "\"";
      if (*c.is && fs::symlink_status(m.New()).type() != kept) return "it was replaced";
      if (!*c.is && Contents(m.New()) != old) return "the copy differs";
      // The old file must come out unchanged in every case.
      if (Contents(m.Old()) != old) return "the old file changed";
      return "";
    });
    EXPECT_EQ(said, "") << c.what;
  }
}

TEST(FoldersTest, AnOldFileThatCannotBeReadIsSaidWithTheReason) {
  const std::string said = AsNobody([]() -> std::string {
    Migration m;
    Write(m.Old(), Bytes(kSetupFileSize, 4));
    // Cleared inside the nobody child, so the read really fails with EACCES and that reason is
    // echoed in parentheses.
    fs::permissions(m.Old(), fs::perms::none);
    const std::string want = m.Old().string() + " was not copied to " + m.New().string() +
                             ": it cannot be read (Permission denied) [problem]";
    const std::string got = m.Said();
    if (got != want) return "said \"" + got + "\"";
    // A refused read must leave no file, not even a dangling link, at New().
    if (fs::exists(fs::symlink_status(m.New()))) return "a file was made";
    return "";
  });
  EXPECT_EQ(said, "");
}

// Runs without giving up root, so the expected refusal shows that a folder without write bits is
// refused even where the write itself would be allowed.
TEST(FoldersTest, ACopyThatCannotBeWrittenSaysWhy) {
  Migration m;
  Write(m.Old(), Bytes(kSetupFileSize, 3));
  // A data folder without write permission is taken as meant so, even by root.
  fs::permissions(m.data.Path(), fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(m.Said(), "could not copy " + m.Old().string() + " to " + m.New().string() +
                          ": the folder is read-only [problem]");
  // Write permission is restored before listing, and so that the temporary folder can be removed.
  // The listing then proves nothing was made.
  fs::permissions(m.data.Path(), fs::perms::owner_all);
  EXPECT_EQ(std::distance(fs::directory_iterator(m.data.Path()), {}), 0);
}

// A FIFO, a folder or a device where user-dirs.dirs should be is no such file, and never holds
// up the start.
TEST(FoldersTest, UserDirsThatIsNoPlainFileIsPassedOverWithoutWaiting) {
  // Both ways of finding the config folder, each with a FIFO, a folder and a link to an endless
  // device.
  for (const bool configHome : {false, true}) {
    for (const char* kind : {"fifo", "folder", "device"}) {
      const std::string said = testing::InChild([&]() -> std::string {
        ::alarm(10);
        testing::TempFolder home;
        const fs::path config = configHome ? home.Path() / "conf" : home.Path() / ".config";
        fs::create_directories(config);
        const fs::path file = config / "user-dirs.dirs";
        if (kind == std::string("fifo")) ::mkfifo(file.c_str(), 0644);
        if (kind == std::string("folder")) fs::create_directory(file);
        if (kind == std::string("device")) fs::create_symlink("/dev/zero", file);
        const auto environment = [&](std::string_view name) -> std::optional<std::string> {
          if (name == "HOME") return home.Path().string();
          if (name == "XDG_CONFIG_HOME" && configHome) return config.string();
          return std::nullopt;
        };
        // userDirs must come back empty in every case: the entry is neither read nor reported.
        return ReadDesktopPlaces(environment).userDirs;
      });
      EXPECT_EQ(said, "") << kind << (configHome ? " in XDG_CONFIG_HOME" : " in ~/.config");
    }
  }
}

}  // namespace
}  // namespace qvz
