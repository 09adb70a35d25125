// The score server's schema, one numbered migration at a time (migrations/NNN_name.sql, built
// into the program). SQLite and PostgreSQL read the same text; the few type words they spell
// differently are placeholders: {{id}} (the row's own growing key) and {{blob}} (bytes).
#pragma once

#include <string>
#include <vector>

#include "apps/scores/store.h"

namespace qvz::scores {

struct Migration {
  int version = 0;
  const char* name = "";
  const char* text = "";
};

enum class Dialect { Sqlite, Postgres };

// Every migration in the program, by version.
const std::vector<Migration>& EmbeddedMigrations();

// A migration's text with its placeholders spelt for `dialect`.
std::string MigrationSql(const Migration& migration, Dialect dialect);

// The table that says which migrations a database has had; made before the first one.
inline constexpr const char* kSchemaMigrationsTable =
    "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, "
    "name TEXT NOT NULL, applied_at BIGINT NOT NULL)";

// The states of a game as the `games.state` column holds them.
const char* GameStateName(GameState state);
GameState GameStateFromName(const std::string& name);

// The name a checked game shows: the one given, else the one typed into the high-score table
// during the run, else "anonymous".
std::string ShownName(const std::string& givenName, const std::string& recordedName);

}  // namespace qvz::scores
