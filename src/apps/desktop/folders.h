// Where the game keeps its files when it is started as a desktop application (--desktop): the
// setup file in the desktop's folder for application data, screenshots in a folder of the
// pictures folder, both by the XDG base-directory and user-directory conventions. A desktop
// entry's command line expands no variables, so the program finds these folders itself.
//
//   data          $XDG_DATA_HOME/qvz, or ~/.local/share/qvz
//   screenshots   PICTURES/qvz, PICTURES as user-dirs.dirs (or $XDG_PICTURES_DIR) names it, or
//                 ~/Pictures when it names nothing or the home folder itself
//
// Menu starts used to run in the home folder and left QVZSETUP.DAT there: the first start with
// --desktop copies that file over, so that the player keeps pictures, colours and high scores.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "apps/desktop/environment.h"

namespace qvz {

struct Folders {
  std::filesystem::path data = ".";         // where QVZSETUP.DAT lives
  std::filesystem::path screenshots = ".";  // where screenshots go
  // The data folder is the desktop's: it is to be made, and the old setup file copied into it.
  bool desktopData = false;
};

// The three settings that choose the folders.
struct FolderSettings {
  std::string dataDir;        // --data-dir; empty when not given
  std::string screenshotDir;  // --screenshot-dir; empty when not given
  bool desktop = false;       // --desktop
};

// What the environment says about the desktop's folders.
struct DesktopPlaces {
  std::string home;         // $HOME
  std::string dataHome;     // $XDG_DATA_HOME
  std::string configHome;   // $XDG_CONFIG_HOME
  std::string picturesDir;  // $XDG_PICTURES_DIR, which user-dirs.dirs overrides
  std::string userDirs;     // the text of user-dirs.dirs; empty when there is none
};

// Where user-dirs.dirs is: in $XDG_CONFIG_HOME, or ~/.config.
std::filesystem::path UserDirsFile(std::string_view home, std::string_view configHome);

// The places of this desktop: the variables, and user-dirs.dirs read from disk.
DesktopPlaces ReadDesktopPlaces(const Environment& environment);

// The value user-dirs.dirs gives XDG_<name>_DIR ("$HOME/..." or an absolute path, in double
// quotes; the last line for the name wins), with $HOME put in; nothing when the text gives none
// or one of another form.
std::optional<std::filesystem::path> UserDir(std::string_view userDirs, std::string_view name,
                                             std::string_view home);

// The desktop's folders for the game. Nothing, with a one-line `problem`, when there is no home
// folder to start from (HOME unset, empty or relative).
std::optional<Folders> DesktopFolders(const DesktopPlaces& places, std::string& problem);

// The folders of a run: a folder given by its setting wins; with --desktop the desktop's folders
// take the others (the current folder, with a one-line `problem`, when there are none); without
// it, the current folder, as the game has always kept its files.
Folders ChooseFolders(const FolderSettings& settings, const DesktopPlaces& places,
                      std::string& problem);

// Creates the data folder, and any folder above it that is missing, for the user alone (0700, as
// the XDG conventions ask). False, with a one-line `problem`, when it cannot.
bool MakeDataFolder(const std::filesystem::path& folder, std::string& problem);

// What CopyOldSetupFile did, for the player.
struct OldSetupCopy {
  std::string line;            // one line of what happened; empty when there was nothing to copy
  bool failed = false;         // the line says why nothing was copied
  bool namesDataFile = false;  // the line says what stands in the place of the copy
};

// When the setup file `to` is missing or empty and the old one `from` exists, copies it, all of
// it, into `to`, for the player alone (its mode masked with 0600); `from` stays as it was. Only a
// plain file that is no link, of at most what a save keeps, is copied; anything else, an old file
// that cannot be read and anything but an empty file in the place of `to` are named in the line.
OldSetupCopy CopyOldSetupFile(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace qvz
