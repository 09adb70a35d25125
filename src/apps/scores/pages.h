// What the server answers in HTML (pages that read without script) and in JSON. Every text a
// player typed goes through Html or Json.
#pragma once

#include <string>
#include <vector>

#include "apps/scores/store.h"

namespace qvz::scores {

std::string Html(const std::string& text);
std::string Json(const std::string& text);  // a JSON string, with its quotes

// The link that plays game `id` in the page's watch mode.
std::string WatchLink(std::int64_t id);

struct BoardView {
  std::int32_t speed = 0;  // 0: every speed
  std::int64_t page = 1;
  std::int64_t perPage = 50;
  std::vector<GameRow> rows;
  bool more = false;       // a further page has entries
  bool watchable = false;  // the game's site is served, so "watch" plays it
};

std::string LeaderboardPage(const BoardView& view);
std::string LeaderboardJson(const BoardView& view);
std::string GamePage(const GameRow& game, bool watchable);
std::string GameJson(const GameRow& game);
// A page of one message, for the form's answers that are not a game.
std::string MessagePage(const std::string& title, const std::string& message);

// The pages' one style sheet (/style.css).
const char* StyleSheet();

}  // namespace qvz::scores
