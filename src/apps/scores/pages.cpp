/*
 * Builds the server's HTML pages and JSON answers as strings from BoardView and GameRow values.
 * Every text that comes from a player goes through Html or Json before it is written. Head and
 * kFoot wrap each page. Links that replay a game come from WatchLink, and links to the raw
 * recording are written out in place. The leaderboard's HTML and JSON number their rows the same
 * way, from the page and the page size.
 */
#include "apps/scores/pages.h"

#include <cstdio>
#include <ctime>
#include <sstream>

#include "apps/scores/migrations.h"

namespace qvz::scores {

namespace {

// Uses gmtime_r, so a game shows the same time whatever the server's time zone.
std::string Date(std::int64_t unixSeconds) {
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &tm);
  return text;
}

// `decimals` sets the digits after the point: 1.5 with 3 gives "1.500".
std::string Seconds(double seconds, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, seconds);
  return text;
}

// `extra` goes into <head> unescaped; the only value passed here is the fixed refresh tag. The
// title is escaped.
std::string Head(const std::string& title, const std::string& extra = "") {
  return "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<meta name=\"color-scheme\" content=\"dark\">\n" +
         extra + "<title>" + Html(title) +
         "</title>\n<link rel=\"stylesheet\" href=\"/style.css\">\n</head>\n<body>\n";
}

const char* kFoot = "</body>\n</html>\n";

std::string BoardLink(std::int32_t speed, std::int64_t page) {
  std::string link = "/?speed=" + std::to_string(speed);
  // Page 1 leaves the parameter out. The & is written as &amp; because the link goes into an HTML
  // attribute.
  if (page > 1) link += "&amp;page=" + std::to_string(page);
  return link;
}

std::string UploadForm() {
  return "<h2>Submit a game</h2>\n"
         "<form method=\"post\" action=\"/games\" enctype=\"multipart/form-data\">\n"
         "<p><label>Recording (.qvzrec, at most 1 MiB) <input type=\"file\" name=\"recording\" "
         "accept=\".qvzrec\" required></label></p>\n"
         "<p><label>Name (optional, up to 15 characters) <input type=\"text\" name=\"name\" "
         "maxlength=\"15\"></label></p>\n"
         "<p><button type=\"submit\">Submit</button></p>\n</form>\n"
         "<p>The game is replayed here; the score on the board is the replay's.</p>\n";
}

}  // namespace

// Escapes the five characters that can end text or a quoted attribute value in HTML. Every other
// byte, UTF-8 included, is copied as it is.
std::string Html(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string Json(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || c == '<' || c == '>' || c == '&') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string WatchLink(std::int64_t id) {
  return "/play/?watch=/api/games/" + std::to_string(id) + "/recording";
}

std::string LeaderboardPage(const BoardView& v) {
  std::ostringstream out;
  out << Head("qvz leaderboard") << "<h1>qvz leaderboard</h1>\n<nav class=\"speeds\">Speed: ";
  // Speeds 0 to 10, where 0 means every speed. The board's own speed is shown bold rather than as
  // a link.
  for (std::int32_t s = 0; s <= 10; ++s) {
    const std::string label = s == 0 ? "all" : std::to_string(s);
    if (s == v.speed) {
      out << "<strong>" << label << "</strong> ";
    } else {
      out << "<a href=\"" << BoardLink(s, 1) << "\">" << label << "</a> ";
    }
  }
  out << "</nav>\n";
  if (v.rows.empty()) {
    out << "<p>No games on this board yet.</p>\n";
  } else {
    out << "<table>\n<thead><tr><th>Rank</th><th>Name</th><th>Score</th><th>Level</th>"
           "<th>Speed</th><th>Date</th><th></th></tr></thead>\n<tbody>\n";
    // Ranks carry on across pages: on page 3 with 50 rows a page, the first row is ranked 101.
    std::int64_t rank = (v.page - 1) * v.perPage;
    for (const GameRow& g : v.rows) {
      const CheckResult& r = *g.result;
      // Without the served site, the watch link points at the raw recording instead.
      out << "<tr><td>" << ++rank << "</td><td><a href=\"/games/" << g.id << "\">" << Html(g.name)
          << "</a></td><td>" << r.score << "</td><td>" << r.level << "</td><td>" << r.speed
          << "</td><td>" << Date(g.submittedAt) << "</td><td><a href=\""
          << (v.watchable ? WatchLink(g.id) : "/api/games/" + std::to_string(g.id) + "/recording")
          << "\">watch</a></td></tr>\n";
    }
    out << "</tbody>\n</table>\n";
  }
  out << "<p class=\"pages\">";
  if (v.page > 1) {
    out << "<a href=\"" << BoardLink(v.speed, v.page - 1) << "\">previous page</a> ";
  }
  // A next link appears only when the view says a further page has entries.
  if (v.more) out << "<a href=\"" << BoardLink(v.speed, v.page + 1) << "\">next page</a>";
  out << "</p>\n" << UploadForm();
  if (v.watchable) out << "<p><a href=\"/play/\">Play qvz</a></p>\n";
  out << kFoot;
  return out.str();
}

std::string LeaderboardJson(const BoardView& v) {
  std::ostringstream out;
  out << "{\"speed\": " << v.speed << ", \"page\": " << v.page << ", \"per_page\": " << v.perPage
      << ", \"more\": " << (v.more ? "true" : "false") << ", \"entries\": [";
  std::int64_t rank = (v.page - 1) * v.perPage;
  bool first = true;
  for (const GameRow& g : v.rows) {
    const CheckResult& r = *g.result;
    // The JSON always carries the watch link, whether or not the site is served.
    out << (first ? "" : ", ") << "{\"rank\": " << ++rank << ", \"id\": " << g.id
        << ", \"name\": " << Json(g.name) << ", \"score\": " << r.score
        << ", \"level\": " << r.level << ", \"speed\": " << r.speed
        << ", \"submitted_at\": " << g.submittedAt << ", \"watch\": " << Json(WatchLink(g.id))
        << "}";
    first = false;
  }
  out << "]}\n";
  return out.str();
}

std::string GamePage(const GameRow& g, bool watchable) {
  std::ostringstream out;
  // Any state but Checked counts as waiting, and such a page reloads itself every 2 seconds.
  const bool waiting = g.state != GameState::Checked;
  // A game still in the queue looks again by itself, without script.
  out << Head("qvz game " + std::to_string(g.id),
              waiting ? "<meta http-equiv=\"refresh\" content=\"2\">\n" : "")
      << "<h1>Game " << g.id << "</h1>\n<dl>\n<dt>Name</dt><dd>" << Html(g.name)
      << "</dd>\n<dt>Submitted</dt><dd>" << Date(g.submittedAt) << "</dd>\n<dt>State</dt><dd>";
  if (waiting) {
    out << (g.state == GameState::Queued ? "waiting to be checked" : "being checked") << "</dd>\n";
  } else {
    // A refused game also shows its reason, escaped.
    const CheckResult& r = *g.result;
    const bool accepted = r.verdict == Verdict::Accepted;
    out << (accepted ? "checked: on the board" : "refused") << "</dd>\n";
    if (!accepted) out << "<dt>Why</dt><dd>" << Html(r.reason) << "</dd>\n";
    out << "<dt>Score</dt><dd>" << r.score << "</dd>\n<dt>Level</dt><dd>" << r.level
        << "</dd>\n<dt>Speed</dt><dd>" << r.speed << "</dd>\n<dt>Lives lost</dt><dd>" << r.livesLost
        << "</dd>\n<dt>Length of play</dt><dd>" << Seconds(r.playSeconds, 1)
        << " s</dd>\n<dt>Checked in</dt><dd>" << Seconds(r.checkSeconds, 3) << " s</dd>\n";
  }
  out << "</dl>\n<p>";
  if (watchable) out << "<a href=\"" << WatchLink(g.id) << "\">watch</a> · ";
  out << "<a href=\"/api/games/" << g.id << "/recording\">the recording</a> · "
      << "<a href=\"/\">the leaderboard</a></p>\n"
      << kFoot;
  return out.str();
}

std::string GameJson(const GameRow& g) {
  std::ostringstream out;
  out << "{\"id\": " << g.id << ", \"state\": \"" << GameStateName(g.state)
      << "\", \"name\": " << Json(g.name) << ", \"submitted_at\": " << g.submittedAt;
  // Result fields appear only when the row has a result, so a queued game's JSON has no verdict or
  // score keys.
  if (g.result) {
    const CheckResult& r = *g.result;
    out << ", \"verdict\": \"" << VerdictName(r.verdict) << "\", \"reason\": " << Json(r.reason)
        << ", \"score\": " << r.score << ", \"level\": " << r.level << ", \"speed\": " << r.speed
        << ", \"lives_lost\": " << r.livesLost << ", \"play_seconds\": " << r.playSeconds
        << ", \"recorded_name\": " << Json(r.recordedName)
        << ", \"check_seconds\": " << r.checkSeconds;
  }
  out << ", \"recording\": " << Json("/api/games/" + std::to_string(g.id) + "/recording")
      << ", \"watch\": " << Json(WatchLink(g.id)) << "}\n";
  return out.str();
}

std::string MessagePage(const std::string& title, const std::string& message) {
  return Head(title) + "<h1>" + Html(title) + "</h1>\n<p>" + Html(message) +
         "</p>\n<p><a href=\"/\">the leaderboard</a></p>\n" + kFoot;
}

// The sheet every page's head links to. The rank and score columns, the first and third, are
// right-aligned.
const char* StyleSheet() {
  return "body { font: 15px/1.4 system-ui, sans-serif; background: #000; color: #ccc; "
         "margin: 1em auto; max-width: 60em; padding: 0 1em; }\n"
         "a { color: #e0b040; }\nh1, h2 { color: #eee; }\n"
         "table { border-collapse: collapse; width: 100%; }\n"
         "th, td { text-align: left; padding: 3px 10px; border-bottom: 1px solid #333; }\n"
         "td:nth-child(3), td:nth-child(1) { text-align: right; }\n"
         "dt { float: left; clear: left; width: 9em; color: #999; }\n"
         "dd { margin-left: 10em; }\n";
}

}  // namespace qvz::scores
