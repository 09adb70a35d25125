// The numbered migrations of the score server's schema (migrations/NNN_name.sql), compiled in.
// One text serves both databases; the few type words they spell differently are placeholders.
#pragma once

#include <string>
#include <vector>

namespace qvz::scores {

enum class Dialect { Sqlite, Postgres };

struct Migration {
  int version = 0;  // NNN of the file's name
  std::string name;
  std::string sql;  // with the dialect's type words in place
};

// Every migration, in order of version.
std::vector<Migration> Migrations(Dialect dialect);

}  // namespace qvz::scores
