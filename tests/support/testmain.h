#pragma once

#include "logcapture.h"
#include "testenvironment.h"
#include "ui/app/mapplication.h"

#include <QtTest>

// main() of a test executable: a fresh temporary data folder, the embedded resources and
// the application object, then the test object's slots.
#define CUADRIX_TEST_MAIN(TestObject)                                                          \
    int main(int argc, char **argv)                                                            \
    {                                                                                          \
        cuadrix::test::TestEnvironment environment;                                            \
        Q_INIT_RESOURCE(resources);                                                            \
        MApplication app(argc, argv);                                                          \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                               \
        TestObject tc;                                                                         \
        QTEST_SET_MAIN_SOURCE_PATH                                                             \
        return QTest::qExec(&tc, argc, argv);                                                  \
    }
