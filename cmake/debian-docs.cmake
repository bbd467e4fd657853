# Writes the package's Debian documents into OUT_DIR at build time (cmake -P):
#   copyright      machine-readable (DEP-5), the licence text taken from the LICENSE file
#   changelog.gz   a changelog entry for VERSION, compressed with gzip -9n
# Variables: SOURCE_DIR, OUT_DIR, VERSION, MAINTAINER, GZIP. The changelog's date is
# SOURCE_DATE_EPOCH when set, otherwise the date of the checkout's last commit, otherwise now.
foreach(var SOURCE_DIR OUT_DIR VERSION MAINTAINER GZIP)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "debian-docs.cmake: ${var} is not set")
  endif()
endforeach()
file(MAKE_DIRECTORY ${OUT_DIR})

# copyright: the header paragraph, one Files paragraph, and the licence of LICENSE below its
# copyright lines, each line indented by one blank and an empty line written as " .".
file(STRINGS ${SOURCE_DIR}/LICENSE license_lines)
set(copyright_line "")
set(body "")
set(in_body FALSE)
foreach(line IN LISTS license_lines)
  if(NOT in_body)
    if(line MATCHES "^Copyright ")
      set(copyright_line "${line}")
    elseif(line MATCHES "^All rights reserved")
      set(in_body TRUE)
    endif()
    continue()
  endif()
  if(line STREQUAL "")
    string(APPEND body " .\n")
  else()
    string(APPEND body " ${line}\n")
  endif()
endforeach()
if(copyright_line STREQUAL "" OR body STREQUAL "")
  message(FATAL_ERROR "debian-docs.cmake: LICENSE holds no copyright line or no licence text")
endif()
string(REGEX REPLACE "^ \\.\n" "" body "${body}")
string(REGEX REPLACE "^Copyright (\\([cC]\\) )?" "" holder "${copyright_line}")
file(WRITE ${OUT_DIR}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Kortelvane
Upstream-Contact: ${MAINTAINER}

Files: *
Copyright: ${holder}
License: BSD-3-Clause

License: BSD-3-Clause
${body}")

# changelog.gz: one entry for this version.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                    WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE commit_time
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE git_result)
    if(git_result EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
      set(ENV{SOURCE_DATE_EPOCH} ${commit_time})
    endif()
  endif()
endif()
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${OUT_DIR}/changelog
"kortelvane (${VERSION}) unstable; urgency=medium

  * Kortelvane ${VERSION}: the program, the command-line tool kortelvane-cli, the
    user guide, the manual pages and the example surveys.

 -- ${MAINTAINER}  ${date}
")
file(REMOVE ${OUT_DIR}/changelog.gz)
execute_process(COMMAND ${GZIP} -9n changelog WORKING_DIRECTORY ${OUT_DIR}
                RESULT_VARIABLE gzip_result)
if(NOT gzip_result EQUAL 0)
  message(FATAL_ERROR "debian-docs.cmake: ${GZIP} -9n changelog failed")
endif()
