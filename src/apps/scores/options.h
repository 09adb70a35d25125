// The score server's settings: the command line, and the --config file, in which every long
// option may be a line `name = value` (`#` starts a comment). The command line wins.
#pragma once

#include <string>
#include <vector>

namespace qvz::scores {

struct ServerOptions {
  std::string listenHost = "127.0.0.1";
  int listenPort = 8090;
  std::string dataDir = "./scores-data";
  std::string database;  // postgresql://...; SQLite in dataDir when empty
  std::string site;      // the game's built site, served under /play/
  int checkers = 1;
  bool checkerOnly = false;
  int checkSeconds = 30;      // a check's wall-clock and CPU time limit
  int queueLimit = 10000;     // games waiting before submissions get 503
  int submitsPerMinute = 30;  // per address
  bool help = false;
  bool version = false;
};

// Reads the command line (without the program's name), and the config file it names. False,
// with one line for the terminal in `problem`, on anything it cannot take.
bool ParseOptions(const std::vector<std::string>& arguments, ServerOptions& options,
                  std::string& problem);

// The text of --help.
std::string HelpText();

}  // namespace qvz::scores
