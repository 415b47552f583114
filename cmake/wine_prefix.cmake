# Cross-built tests run through Wine (the emulator that cmake/mingw-w64.cmake
# sets) in a prefix of the build's own, LOSSLESS_WINEPREFIX.
if(NOT CMAKE_CROSSCOMPILING OR NOT LOSSLESS_WINEPREFIX)
  return()
endif()
find_program(LOSSLESS_WINESERVER NAMES wineserver64 wineserver PATHS /usr/lib/wine
             DOC "Wine's server, to start and stop the tests' Wine session")

# The prefix is made once, here and quietly, so that no test pays for or
# prints Wine's first start.
if(NOT EXISTS "${LOSSLESS_WINEPREFIX}/system.reg")
  message(STATUS "Preparing the Wine prefix ${LOSSLESS_WINEPREFIX}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env WINEDLLOVERRIDES=mscoree,mshtml=
                          ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot --init
                  OUTPUT_FILE "${CMAKE_BINARY_DIR}/wineboot.log"
                  ERROR_FILE "${CMAKE_BINARY_DIR}/wineboot.log"
                  RESULT_VARIABLE wineboot_status)
  if(LOSSLESS_WINESERVER)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env "WINEPREFIX=${LOSSLESS_WINEPREFIX}"
                            "${LOSSLESS_WINESERVER}" --wait)
  endif()
  if(NOT wineboot_status EQUAL 0 OR NOT EXISTS "${LOSSLESS_WINEPREFIX}/system.reg")
    message(FATAL_ERROR "Wine could not prepare ${LOSSLESS_WINEPREFIX}; "
                        "see ${CMAKE_BINARY_DIR}/wineboot.log")
  endif()
endif()

# Before CTest runs the tests it starts the Wine session they share, with its
# output going nowhere. Wine's own processes then neither print into a test's
# output nor hold a test's pipes open after it ends, which would make CTest
# wait for them. The session ends by itself a few seconds after the last test.
if(LOSSLESS_WINESERVER)
  set(emulator "")
  foreach(arg IN LISTS CMAKE_CROSSCOMPILING_EMULATOR)
    string(APPEND emulator " [==[${arg}]==]")
  endforeach()
  file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/wine_session.cmake" @ONLY CONTENT [[
execute_process(COMMAND [==[@CMAKE_COMMAND@]==] -E env [==[WINEPREFIX=@LOSSLESS_WINEPREFIX@]==]
                        [==[@LOSSLESS_WINESERVER@]==] --persistent=10
                INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
execute_process(COMMAND @emulator@ cmd /c exit
                INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
]])
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${CMAKE_BINARY_DIR}/wine_session.cmake")
endif()
