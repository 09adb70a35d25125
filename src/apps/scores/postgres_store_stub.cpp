// A build without PostgreSQL: the score server keeps its games in SQLite only.
#include <stdexcept>

#include "apps/scores/store.h"

namespace qvz::scores {

std::unique_ptr<Store> OpenPostgresStore(const std::string&) {
  throw std::runtime_error("PostgreSQL support is not built in");
}

}  // namespace qvz::scores
