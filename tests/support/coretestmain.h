#pragma once

#include "logcapture.h"
#include "testenvironment.h"

#include "core/base/program.h"
#include "core/data/companies.h"

#include <QCoreApplication>
#include <QtTest>

// main() of a test of core classes: a fresh temporary data folder, a QCoreApplication (no
// window, no display) set up as the program sets itself up, the master list of companies,
// then the test object's slots. That such a test links only cuadrix_core proves core runs
// without a window.
#define CUADRIX_CORE_TEST_MAIN(TestObject)                                                         \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        CUADRIX_CORE_TEST_RUN(TestObject)                                                          \
    }

// The same for a test that starts itself again as another program, a worker or a child told
// by the environment variable `variable`: that one runs `other(argc, argv)` instead, in the
// test's own folders, which it inherits.
#define CUADRIX_CORE_TEST_MAIN_OR(TestObject, variable, other)                                     \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        if (qEnvironmentVariableIsSet(variable))                                                   \
            return other(argc, argv);                                                              \
        CUADRIX_CORE_TEST_RUN(TestObject)                                                          \
    }

// The body of both.
#define CUADRIX_CORE_TEST_RUN(TestObject)                                                          \
    cuadrix::test::TestEnvironment environment;                                                    \
    QCoreApplication app(argc, argv);                                                              \
    Program::setUp();                                                                              \
    Companies::openMaster();                                                                       \
    int result = 0;                                                                                \
    {                                                                                              \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        result = QTest::qExec(&tc, argc, argv);                                                    \
    }                                                                                              \
    Companies::close();                                                                            \
    Companies::closeMaster();                                                                      \
    return result;
