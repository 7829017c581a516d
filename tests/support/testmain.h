#pragma once

#include "databaseprobe.h"
#include "logcapture.h"
#include "testenvironment.h"
#include "ui/app/mapplication.h"

#include <QtTest>

// main() of a test of windows and widgets: a fresh temporary data folder, the embedded
// resources and the application object, then the test object's slots. Test companies open
// through the application object, so a window it knows gets their docks and title. The
// desktop's keyring is turned off (a test gives its own where it needs one).
#define CUADRIX_TEST_MAIN(TestObject)                                                              \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        cuadrix::test::TestEnvironment environment;                                                \
        Q_INIT_RESOURCE(resources);                                                                \
        MApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        /* No test waits on the desktop's keyring (D-Bus). */                                      \
        app.settings()->setValue(QStringLiteral("servidor/llavero"), false);                       \
        cuadrix::test::setCompanyOpener(                                                           \
            [](const QString &name) { return MApplication::instance()->openCompany(name); });      \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
