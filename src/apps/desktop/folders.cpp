/*
 * Works out the desktop's folders for the game from the environment and user-dirs.dirs, makes the
 * data folder and carries an old setup file into it. ReadDesktopPlaces gathers the variables and
 * the text of user-dirs.dirs; DesktopFolders turns them into paths, with UserDir parsing that
 * text; ChooseFolders lets --data-dir and --screenshot-dir override the result. MakeDataFolder is
 * to run before CopyOldSetupFile, which writes into the folder just made and reports in one line
 * what it did or why not.
 */
#include "apps/desktop/folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "hosts/posix/file_io.h"
#include "hosts/posix/posix_storage.h"
#include "state/files/setup_file.h"

namespace qvz {

namespace {

namespace fs = std::filesystem;

// user-dirs.dirs is a few lines; anything longer than this is no such file.
constexpr std::size_t kMostUserDirsBytes = 64 * 1024;

// A save keeps at most this much beyond the game's own bytes; the copy takes as much.
constexpr std::size_t kMostCopiedBytes = kSetupFileSize + kMaxKeptBytes;

// A variable's value when it names an absolute path: the XDG conventions have relative ones
// ignored.
std::optional<fs::path> AbsoluteOrNothing(std::string_view value) {
  // Normalising drops "." parts and doubled slashes, so "/data//a/./b" becomes "/data/a/b".
  if (value.empty() || value.front() != '/') return std::nullopt;
  return fs::path(value).lexically_normal();
}

bool SameFolder(const fs::path& a, const fs::path& b) {
  // A normal form keeps a trailing slash ("/home/x/" stays so), so it is dropped here to make
  // "/home/x/" and "/home/x" equal; the size check keeps the root "/" whole.
  const auto normal = [](const fs::path& p) {
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
  };
  return normal(a) == normal(b);
}

// Only blanks and tabs go at the front, while the end also loses a carriage return, so a file with
// CRLF line ends still parses.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// The text between the double quotes of `value`, with backslash escapes undone; nothing when it
// is not quoted so.
std::optional<std::string> Unquote(std::string_view value) {
  // An unquoted value such as /a/b is refused rather than read, as is anything shorter than the
  // two quotes.
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::nullopt;
  value = value.substr(1, value.size() - 2);
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    // A backslash takes the next character as it stands, so backslash-quote gives a quote; a
    // backslash as the last character is kept, and an unescaped quote inside refuses the whole
    // value.
    if (value[i] == '\\' && i + 1 < value.size()) {
      out += value[++i];
    } else if (value[i] == '"') {
      return std::nullopt;
    } else {
      out += value[i];
    }
  }
  return out;
}

// What stands in the setup file's place in the data folder when it holds no setup file there,
// as the end of a line: "is a folder", "is a link to a missing file", ...
std::string WhatStandsThere(const fs::path& to) {
  // A read of at most one byte, following links, tells what the place holds; the lstat beside it
  // only says whether the place itself is a link, which changes the wording.
  const PlainFile file = ReadPlainFile(to, 1, Links::kFollow, Longer::kHeadOnly);
  struct stat st {};
  const bool link = ::lstat(to.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  const std::string is = link ? "is a link to " : "is ";
  switch (file.problem) {
    case PlainFile::Problem::kMissing:
      return is + "a missing file";
    case PlainFile::Problem::kNotPlain:
      if (S_ISDIR(file.mode)) return is + "a folder";
      return link ? is + "something other than a plain file" : "is not a plain file";
    case PlainFile::Problem::kUnreadable:
      return std::string("cannot be read (") + std::strerror(file.error) + ")";
    // Any other outcome, such as a link to an empty file, is named as an empty file.
    default:
      return is + "an empty file";
  }
}

}  // namespace

// A relative or empty XDG_CONFIG_HOME is ignored in favour of home/.config.
fs::path UserDirsFile(std::string_view home, std::string_view configHome) {
  if (auto config = AbsoluteOrNothing(configHome)) return *config / "user-dirs.dirs";
  return fs::path(home) / ".config" / "user-dirs.dirs";
}

DesktopPlaces ReadDesktopPlaces(const Environment& environment) {
  DesktopPlaces places;
  places.home = environment("HOME").value_or("");
  places.dataHome = environment("XDG_DATA_HOME").value_or("");
  places.configHome = environment("XDG_CONFIG_HOME").value_or("");
  places.picturesDir = environment("XDG_PICTURES_DIR").value_or("");
  // With neither a home nor an absolute XDG_CONFIG_HOME the path would be relative to the current
  // folder, so nothing is read and userDirs stays empty.
  if (!places.home.empty() || AbsoluteOrNothing(places.configHome)) {
    // Whatever stands there (a FIFO, a device) never holds up the start.
    const PlainFile file =
        ReadPlainFile(UserDirsFile(places.home, places.configHome), kMostUserDirsBytes);
    places.userDirs.assign(file.bytes.begin(), file.bytes.end());
  }
  return places;
}

std::optional<fs::path> UserDir(std::string_view userDirs, std::string_view name,
                                std::string_view home) {
  // For the name PICTURES the key is XDG_PICTURES_DIR.
  const std::string key = "XDG_" + std::string(name) + "_DIR";
  std::optional<fs::path> found;
  // Every line is looked at, so the last valid match wins; a matching line whose value is refused
  // leaves an earlier find in place.
  while (!userDirs.empty()) {
    const size_t end = userDirs.find('\n');
    std::string_view line = Trim(userDirs.substr(0, end));
    // Without a newline the rest is the last line, and the loop ends after it.
    userDirs.remove_prefix(end == std::string_view::npos ? userDirs.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    const size_t equals = line.find('=');
    // Blanks around the key are allowed, as in XDG_PICTURES_DIR = "...".
    if (equals == std::string_view::npos || Trim(line.substr(0, equals)) != key) continue;
    const std::optional<std::string> value = Unquote(Trim(line.substr(equals + 1)));
    if (!value) continue;
    constexpr std::string_view kHome = "$HOME";
    // $HOME counts only as a whole path part: "$HOME" alone gives home itself and "$HOME/Pics"
    // gives home/Pics, while "$HOMEX" is refused. The substr also skips the slash, so the path is
    // home / "Pics" rather than home / "/Pics", which would replace home.
    if (value->starts_with(kHome) && (value->size() == kHome.size() || (*value)[5] == '/')) {
      found = (fs::path(home) / value->substr(kHome.size() + (value->size() > kHome.size())))
                  .lexically_normal();
    } else if (auto absolute = AbsoluteOrNothing(*value)) {
      found = absolute;
    }
  }
  return found;
}

std::optional<Folders> DesktopFolders(const DesktopPlaces& places, std::string& problem) {
  // A relative home gives no desktop folders at all, not folders relative to the current one.
  const std::optional<fs::path> home = AbsoluteOrNothing(places.home);
  if (!home) {
    problem = places.home.empty()
                  ? "HOME is not set: no desktop folders, the current folder is used"
                  : "HOME is not an absolute path: no desktop folders, the current folder is used";
    return std::nullopt;
  }
  Folders folders;
  folders.desktopData = true;
  // An XDG_DATA_HOME that is unset, empty or relative falls back, so data becomes e.g.
  // /home/x/.local/share/qvz.
  const fs::path dataHome = AbsoluteOrNothing(places.dataHome).value_or(*home / ".local/share");
  folders.data = dataHome / "qvz";
  // user-dirs.dirs wins; XDG_PICTURES_DIR is consulted only when the file names no pictures
  // folder.
  std::optional<fs::path> pictures = UserDir(places.userDirs, "PICTURES", home->string());
  if (!pictures) pictures = AbsoluteOrNothing(places.picturesDir);
  // The tools answer the home folder when no pictures folder is set; screenshots do not belong
  // loose there.
  if (!pictures || SameFolder(*pictures, *home)) pictures = *home / "Pictures";
  folders.screenshots = *pictures / "qvz";
  return folders;
}

Folders ChooseFolders(const FolderSettings& settings, const DesktopPlaces& places,
                      std::string& problem) {
  Folders folders;
  // Without --desktop, or when DesktopFolders answers nothing, folders keeps the current folder
  // for both with desktopData false.
  if (settings.desktop) {
    if (const std::optional<Folders> desktop = DesktopFolders(places, problem)) folders = *desktop;
  }
  // A data folder given by its setting turns desktopData off, so with --desktop too no folder is
  // made and no old file copied.
  if (!settings.dataDir.empty()) {
    folders.data = settings.dataDir;
    folders.desktopData = false;
  }
  if (!settings.screenshotDir.empty()) folders.screenshots = settings.screenshotDir;
  return folders;
}

bool MakeDataFolder(const fs::path& folder, std::string& problem) {
  std::vector<fs::path> missing;
  std::error_code ec;
  // The climb stops at the first folder that exists: for /h/.local/share/qvz with only /h there it
  // collects qvz, share and .local, deepest first. An exists error also ends it, and the break
  // keeps a missing "/" from repeating itself.
  for (fs::path p = folder; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  // Made from the top down, since create_directory makes one level only.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // False with no error code means the folder appeared meanwhile, which is accepted.
    if (!fs::create_directory(*it, ec) && ec) {
      problem = "cannot make the folder " + it->string() + " (" + ec.message() + ")";
      return false;
    }
    // Only folders made here are set to owner-only 0700; folders that were there keep their modes.
    fs::permissions(*it, fs::perms::owner_all, fs::perm_options::replace, ec);
  }
  // Catches a path that existed as a file or other non-folder, which the climb took as present.
  if (!fs::is_directory(folder, ec)) {
    problem = folder.string() + " is not a folder";
    return false;
  }
  return true;
}

OldSetupCopy CopyOldSetupFile(const fs::path& from, const fs::path& to) {
  OldSetupCopy copy;
  struct stat st {};
  // An lstat error other than ENOENT counts as something being there, so such a place is never
  // written.
  const bool there = ::lstat(to.c_str(), &st) == 0 || errno != ENOENT;
  // An empty file holds nothing of the player's: the old file takes its place.
  const bool empty = there && S_ISREG(st.st_mode) && st.st_size == 0;
  // A readable byte means a setup file is in place and nothing is said; otherwise a line is given
  // only when there is an old file to be missed.
  if (there && !empty) {
    if (!ReadPlainFile(to, 1, Links::kFollow, Longer::kHeadOnly).bytes.empty()) return copy;
    if (::lstat(from.c_str(), &st) != 0) return copy;
    copy.line = from.string() + " was not copied: " + to.string() + " " + WhatStandsThere(to);
    copy.failed = copy.namesDataFile = true;
    return copy;
  }
  // Links::kRefuse keeps a link in the old place from being read through; kMostCopiedBytes bounds
  // the read.
  const PlainFile old = ReadPlainFile(from, kMostCopiedBytes, Links::kRefuse);
  // A missing or empty old file leaves nothing to copy and no line.
  if (old.problem == PlainFile::Problem::kMissing ||
      (old.problem == PlainFile::Problem::kNone && old.bytes.empty())) {
    return copy;
  }
  copy.failed = true;
  if (old.problem != PlainFile::Problem::kNone) {
    copy.line = from.string() + " was not copied to " + to.string() + ": " + old.Why();
    return copy;
  }
  const std::string couldNot = "could not copy " + from.string() + " to " + to.string() + ": ";
  // A read-only folder gets its own wording rather than an error code.
  if (!MeantWritable(to.parent_path())) {
    copy.line = couldNot + "the folder is read-only";
    return copy;
  }
  // Masking keeps only the owner's read and write bits, so a 0644 old file is written as 0600; the
  // callback writes every byte from offset zero.
  const ReplaceResult written = ReplaceFile(to, old.mode & 0600, [&](int fd) {
    return WriteAllAt(fd, old.bytes.data(), old.bytes.size(), 0);
  });
  if (written.error != 0) {
    copy.line = couldNot + std::strerror(written.error);
    return copy;
  }
  // failed was set before the checks so each early return reports a failure; only a finished write
  // clears it.
  copy.failed = false;
  copy.line = "copied " + from.string() + " to " + to.string() + "; the old file stays as it was";
  return copy;
}

}  // namespace qvz
