# The packages take their version from debian/changelog, the program from project(VERSION): the
# two must agree, and the score server's man page, written by hand, must name the same. Run by
# ctest as package_version:
#   cmake -DVERSION=x.y.z -DCHANGELOG=debian/changelog -DMANPAGE=docs/qvz-scores.8 -P THIS
# The upstream part of the newest entry's version counts: no epoch, no Debian revision.
file(STRINGS "${CHANGELOG}" first LIMIT_COUNT 1)
if(NOT first MATCHES "^qvz \\(([^)]+)\\) ")
  message(FATAL_ERROR "${CHANGELOG}: the first line names no version of qvz: ${first}")
endif()
string(REGEX REPLACE "^[0-9]+:" "" packaged "${CMAKE_MATCH_1}")
string(REGEX REPLACE "-[^-]*$" "" packaged "${packaged}")
if(NOT packaged STREQUAL VERSION)
  message(FATAL_ERROR "debian/changelog's newest entry is ${packaged}, the project's version "
                      "${VERSION}: add an entry for ${VERSION} at its top")
endif()
file(STRINGS "${MANPAGE}" title REGEX "^\\.TH ")
if(NOT title MATCHES "\"qvz ${VERSION}\"")
  message(FATAL_ERROR "${MANPAGE}: its title line names another version than ${VERSION}: ${title}")
endif()
