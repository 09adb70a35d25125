# `make web-dist`, run with `cmake -P` once the site is built: the site with its compressed copies
# and web/dist/README as NAME.tar.gz in OUT, unpacking to a folder NAME. The files are taken in
# name order, owned by root, and gzip writes no time, so that the same site gives the same bytes.
#   -DSITE=folder -DREADME=web/dist/README -DNAME=qvz-web-VERSION -DOUT=folder
set(stage "${OUT}/dist")
file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${stage}")
file(COPY "${SITE}/" DESTINATION "${stage}/${NAME}")
file(COPY "${README}" DESTINATION "${stage}/${NAME}")
execute_process(
  COMMAND tar --sort=name --owner=0 --group=0 --numeric-owner -C "${stage}" -cf - "${NAME}"
  COMMAND gzip -9 -n
  OUTPUT_FILE "${OUT}/${NAME}.tar.gz"
  RESULTS_VARIABLE results)
if(NOT results STREQUAL "0;0")
  message(FATAL_ERROR "tar or gzip failed (${results})")
endif()
file(REMOVE_RECURSE "${stage}")
message(STATUS "web-dist: ${OUT}/${NAME}.tar.gz")
