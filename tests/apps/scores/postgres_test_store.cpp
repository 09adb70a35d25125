/*
 * Reads the cluster's URL from QVZ_POSTGRES_URL and, when one is set, opens stores on its database
 * wiped empty.
 */
#include "postgres_test_store.h"

#include <cstdlib>
#include <pqxx/pqxx>

namespace qvz::scores::pg_test {

std::string PostgresUrl() {
  const char* url = std::getenv("QVZ_POSTGRES_URL");
  return url != nullptr ? url : "";
}

std::unique_ptr<Store> OpenEmptyPostgresStore() {
  const std::string url = PostgresUrl();
  if (url.empty()) return nullptr;
  pqxx::connection connection(url);
  // Dropping the schema with CASCADE takes every table in it along.
  pqxx::nontransaction(connection).exec("DROP SCHEMA public CASCADE; CREATE SCHEMA public");
  return OpenPostgresStore(url);
}

}  // namespace qvz::scores::pg_test
