# Writes the score server's migrations (src/apps/scores/migrations/NNN_name.sql) into a C++ file
# as a table of raw strings: cmake -DSOURCE_DIR=... -DOUTPUT=... -P embed_migrations.cmake
file(GLOB files ${SOURCE_DIR}/[0-9][0-9][0-9]_*.sql)
list(SORT files)
set(table "")
foreach(file ${files})
  get_filename_component(name ${file} NAME_WE)
  string(SUBSTRING ${name} 0 3 number)
  math(EXPR version "${number}")
  file(READ ${file} text)
  string(APPEND table "    {${version}, \"${name}\", R\"qvzsql(${text})qvzsql\"},\n")
endforeach()
file(WRITE ${OUTPUT}.new "// Made by cmake/embed_migrations.cmake from src/apps/scores/migrations.
#include \"apps/scores/migrations.h\"

namespace qvz::scores {

const std::vector<Migration>& EmbeddedMigrations() {
  static const std::vector<Migration> migrations = {
${table}  };
  return migrations;
}

}  // namespace qvz::scores
")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUTPUT}.new ${OUTPUT})
file(REMOVE ${OUTPUT}.new)
