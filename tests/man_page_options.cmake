# Checks the manual page against the tool: every option that `lossless
# --help` lists has an item under the page's OPTIONS section, and the page's
# title line names the version that `lossless --version` writes.
#
#   cmake -DPAGE=doc/lossless.1 -P tests/man_page_options.cmake -- [EMULATOR...] TOOL
#
# The command after "--" runs the tool, through an emulator such as Wine in a
# cross build. An option of the usage text is a word that begins with "-" and
# a letter (-t, --trace), or a lone "--". It counts as documented when the tag
# of a .TP item under OPTIONS names it, as groff source writes it
# (`.BR \-t ", " \-\-trace`); a mention in the text of another item does not
# count.

cmake_minimum_required(VERSION 3.25)

set(tool "")
set(after_dashes OFF)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(after_dashes)
    list(APPEND tool "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(after_dashes ON)
  endif()
endforeach()
if(NOT tool OR NOT PAGE)
  message(FATAL_ERROR "usage: cmake -DPAGE=PAGE -P man_page_options.cmake -- [EMULATOR...] TOOL")
endif()

# The tool reads nothing here: its standard input is the null device, not
# whatever the test runner was given.
if(CMAKE_HOST_WIN32)
  set(no_input NUL)
else()
  set(no_input /dev/null)
endif()

# run(OUT ARGS...): what the tool writes to standard output when run with
# ARGS, its lines ended with LF; the run must succeed.
function(run out)
  execute_process(COMMAND ${tool} ${ARGN} INPUT_FILE ${no_input} RESULT_VARIABLE status
                  OUTPUT_VARIABLE text ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "lossless ${ARGN} failed (${status}): ${error}")
  endif()
  string(REPLACE "\r\n" "\n" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

run(usage --help)
string(REGEX MATCHALL "(^|[ \n,[(])--?[A-Za-z][A-Za-z0-9-]*" words "${usage}")
set(options "")
foreach(word IN LISTS words)
  string(REGEX REPLACE "^[^-]" "" word "${word}")
  list(APPEND options "${word}")
endforeach()
if(usage MATCHES "[ \n]--[ \n]")
  list(APPEND options "--")
endif()
list(REMOVE_DUPLICATES options)
if(NOT "--help" IN_LIST options)
  message(FATAL_ERROR "no option list found in the output of lossless --help:\n${usage}")
endif()

# The tags of the OPTIONS items, with groff's escapes for a minus sign, font
# changes and zero-width characters taken out.
file(READ "${PAGE}" page)
string(FIND "${page}" "\n.SH OPTIONS\n" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${PAGE} has no OPTIONS section")
endif()
string(SUBSTRING "${page}" ${start} -1 section)
string(SUBSTRING "${section}" 1 -1 rest)
string(FIND "${rest}" "\n.SH " end)
if(NOT end EQUAL -1)
  string(SUBSTRING "${section}" 0 ${end} section)
endif()
string(REGEX MATCHALL "\n\\.TP[^\n]*\n[^\n]*" items "${section}")
string(JOIN "\n" tags ${items})
string(REPLACE "\\-" "-" tags "${tags}")
string(REGEX REPLACE "\\\\f(\\[[^]]*\\]|\\(..|.)" "" tags "${tags}")
string(REGEX REPLACE "\\\\[&%:]" "" tags "${tags}")

set(missing "")
foreach(option IN LISTS options)
  if(NOT tags MATCHES "(^|[^A-Za-z0-9-])${option}([^A-Za-z0-9-]|$)")
    list(APPEND missing "${option}")
  endif()
endforeach()
if(missing)
  list(JOIN missing " " missing)
  message(FATAL_ERROR "lossless --help lists options that ${PAGE} has no OPTIONS item for: ${missing}")
endif()

run(version --version)
string(REGEX REPLACE "^lossless ([^\n]*)\n$" "\\1" version "${version}")
string(REGEX MATCH "(^|\n)\\.TH [^\n]*" title "${page}")
string(STRIP "${title}" title)
string(FIND "${title}" "\"lossless ${version}\"" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the title line of ${PAGE} does not name lossless ${version}: ${title}")
endif()

list(JOIN options " " options)
message(STATUS "${PAGE} documents every option of lossless ${version}: ${options}")
