// What the result_file tests that every platform runs (result_file_test.cpp)
// take from the tests of the platform the build is for
// (result_file_posix_test.cpp or result_file_windows_test.cpp).
#pragma once

// How many names create_temporary asks for in a folder that does not exist:
// none on POSIX, which opens the folder before it asks for a name, one on
// Windows, which creates the file by its whole path.
extern const int missing_folder_asks;
