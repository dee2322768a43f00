#pragma once

#include <QString>

#include <gtest/gtest.h>

namespace tunelarke::test
{

// The folder of real-world test files (TUNELARKE_TESTDATA in the environment, or the build's
// setting). Empty when it does not exist.
QString testDataDir();
// A file or folder inside it.
QString testDataPath(const QString& relative);
// A file of the program's own data/ folder in the source tree (demo songs, help).
QString sourceDataPath(const QString& relative);

}  // namespace tunelarke::test

// Skips the current test, with the reason, when the real-world test files are absent.
#define REQUIRE_TESTDATA()                                                                         \
    do {                                                                                           \
        if (::tunelarke::test::testDataDir().isEmpty())                                            \
            GTEST_SKIP() << "real-world test files not found (set TUNELARKE_TESTDATA)";            \
    } while (0)
