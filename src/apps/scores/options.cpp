/*
 * Turns the command line and an optional config file into ServerOptions. ParseOptions splits
 * `--name value` and `--name=value` arguments into one map and reads the config file's `name =
 * value` lines into a second. It lays the command line's entries over the file's, and only then
 * applies every setting through Set. A refused value is therefore reported with the source it came
 * from.
 */
#include "apps/scores/options.h"

#include <fstream>
#include <map>
#include <sstream>

namespace qvz::scores {

namespace {

bool Number(const std::string& text, int low, int high, int& out) {
  try {
    std::size_t used = 0;
    const long value = std::stol(text, &used);
    // The whole text must be the number: for "12x", `used` is 2 and the value is refused.
    // Out-of-range text, and text that makes stol throw, also give false and leave `out`
    // unchanged.
    if (used != text.size() || value < low || value > high) return false;
    out = static_cast<int>(value);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool Flag(const std::string& text, bool& out) {
  // An empty value means true, so `checker-only =` in the file, or --checker-only=, turns the flag
  // on.
  if (text == "true" || text == "yes" || text == "1" || text.empty()) return out = true, true;
  if (text == "false" || text == "no" || text == "0") return out = false, true;
  return false;
}

bool Address(const std::string& text, ServerOptions& o) {
  // The last colon splits host from port, so [::1]:8090 gives host ::1 and port 8090. Text with no
  // colon, or with a colon first, is refused.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string host = text.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  o.listenHost = host;
  return Number(text.substr(colon + 1), 0, 65535, o.listenPort);
}

// One setting by its long name; false when the name or the value is not one it takes.
bool Set(const std::string& name, const std::string& value, ServerOptions& o) {
  if (name == "listen") return Address(value, o);
  // An empty data-dir is refused; database and site take any text, empty included.
  if (name == "data-dir") return !(o.dataDir = value).empty();
  if (name == "database") return (o.database = value), true;
  if (name == "site") return (o.site = value), true;
  if (name == "checkers") return Number(value, 0, 64, o.checkers);
  if (name == "checker-only") return Flag(value, o.checkerOnly);
  if (name == "check-seconds") return Number(value, 1, 3600, o.checkSeconds);
  if (name == "queue-limit") return Number(value, 1, 100000000, o.queueLimit);
  if (name == "submits-per-minute") return Number(value, 1, 1000000, o.submitsPerMinute);
  return false;
}

bool IsFlag(const std::string& name) {
  return name == "checker-only" || name == "help" || name == "version";
}

std::string Trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool ReadConfig(const std::string& path, std::map<std::string, std::string>& settings,
                std::string& problem) {
  std::ifstream in(path);
  if (!in) return problem = "cannot read the config file " + path, false;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    // Everything from the first # on is dropped, so a value cannot contain #.
    line = Trim(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    const std::size_t equals = line.find('=');
    const std::string name = Trim(line.substr(0, equals));
    // config, help and version are refused in the file, so the file cannot name another file or
    // end the program.
    if (equals == std::string::npos || name == "config" || name == "help" || name == "version") {
      problem = path + ":" + std::to_string(number) + ": not a setting: " + line;
      return false;
    }
    // A name given twice in the file keeps its last value.
    settings[name] = Trim(line.substr(equals + 1));
  }
  return true;
}

}  // namespace

bool ParseOptions(const std::vector<std::string>& arguments, ServerOptions& o,
                  std::string& problem) {
  std::map<std::string, std::string> given;  // the command line's
  std::string config;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (a.rfind("--", 0) != 0) return problem = "unexpected argument: " + a, false;
    std::string name = a.substr(2), value;
    const std::size_t equals = name.find('=');
    if (equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    } else if (!IsFlag(name)) {
      if (i + 1 == arguments.size()) return problem = a + " needs a value", false;
      value = arguments[++i];
    }
    if (name == "help")
      o.help = true;
    else if (name == "version")
      o.version = true;
    else if (name == "config")
      config = value;
    else
      given[name] = value;
  }
  std::map<std::string, std::string> settings;
  if (!config.empty() && !ReadConfig(config, settings, problem)) return false;
  // The command line's values replace the file's, whatever order they came in.
  for (const auto& [name, value] : given) settings[name] = value;
  // Settings are applied in the map's alphabetical order, and parsing stops at the first refused
  // one.
  for (const auto& [name, value] : settings) {
    if (!Set(name, value, o)) {
      problem = (given.count(name) ? "--" + name : config + ": " + name) +
                ": not a setting or not a value it takes: " + value;
      return false;
    }
  }
  return true;
}

std::string HelpText() {
  return R"(Usage: qvz-scores [OPTION]...
The score server of qvz: takes recorded games, checks each by replaying it, and shows the
leaderboard of the checked ones.

  --config FILE            read settings from FILE, one `name = value` a line
  --listen ADDRESS:PORT    where to serve HTTP (default 127.0.0.1:8090)
  --data-dir DIR           the SQLite database's folder (default ./scores-data)
  --database URL           postgresql://... to keep the games in PostgreSQL instead
  --site DIR               the game's built site (build-web/site), served under /play/
  --checkers N             how many games are checked at once (default 1)
  --checker-only           check games, serve no HTTP
  --check-seconds N        the time limit of one check, wall clock and CPU (default 30)
  --queue-limit N          games waiting before submissions are turned away (default 10000)
  --submits-per-minute N   submissions taken from one address a minute (default 30)
  --help                   show this help and end
  --version                show the version and end
)";
}

}  // namespace qvz::scores
