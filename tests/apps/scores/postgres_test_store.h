// The PostgreSQL of the score tests: the cluster tests/apps/scores/pg_cluster.sh started for the
// ctest entry scores_postgres, named by QVZ_POSTGRES_URL. Elsewhere there is none, and the tests
// on it are skipped.
#pragma once

#include <memory>
#include <string>

#include "apps/scores/store.h"

namespace qvz::scores::pg_test {

// The cluster's URL, or "" when there is none.
std::string PostgresUrl();
// Empties the cluster's database (its schema made anew) and opens a store on it, not yet
// migrated; nullptr when there is no cluster.
std::unique_ptr<Store> OpenEmptyPostgresStore();

}  // namespace qvz::scores::pg_test
