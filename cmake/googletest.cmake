# GoogleTest: the installed package for native builds; for cross builds, or
# where no package is installed, built here from its sources (Debian's
# googletest package puts them in /usr/src/googletest).
set(LOSSLESS_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest sources, used when cross-building or when no GoogleTest package is found")
if(NOT CMAKE_CROSSCOMPILING)
  find_package(GTest QUIET)
endif()
if(NOT GTest_FOUND)
  if(NOT EXISTS "${LOSSLESS_GTEST_SOURCE_DIR}/CMakeLists.txt")
    message(FATAL_ERROR "GoogleTest not found: install it, point LOSSLESS_GTEST_SOURCE_DIR "
                        "at its sources, or configure with -DLOSSLESS_TESTS=OFF")
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory("${LOSSLESS_GTEST_SOURCE_DIR}" googletest EXCLUDE_FROM_ALL SYSTEM)
  if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
endif()
include(GoogleTest)

# Cross-built tests without an emulator to run them are still built; CTest
# reports them as not runnable.
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()
