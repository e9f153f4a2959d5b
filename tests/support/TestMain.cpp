// The main of every test program. Before any test runs, the process gets a
// scratch home of its own (HOME, XDG_CONFIG_HOME, XDG_STATE_HOME), so that
// neither the library's default file places nor the programs a test starts
// read or write the user's files; it is removed when the tests end. CTest
// runs each case in a process of its own, so each case has a fresh home.
// Windows are drawn offscreen, and texts are read in the C.UTF-8 locale
// unless a test says otherwise.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/TempFolder.h"

int main(int argc, char** argv) {
    const orbtest::TempFolder home;
    const auto config = home.Path / ".config", state = home.Path / ".local" / "state";
    std::filesystem::create_directories(config);
    std::filesystem::create_directories(state);
    setenv("HOME", home.Path.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
