#pragma once

#include "animations.h"
#include "databaseprobe.h"
#include "logcapture.h"
#include "testenvironment.h"
#include "ui/app/mapplication.h"

#include <QtTest>

// main() of a test of windows and widgets: a fresh temporary data folder, the embedded
// resources and the application object, then the test object's slots. Test companies open
// through the application object, so a window it knows gets their docks and title. The
// desktop's keyring is turned off (a test gives its own where it needs one). Animations end at
// their first frame and the desktop's effects (menus and tooltips that fade or roll) are off;
// at the end, once the test object and its widgets are gone, every animation has ended and been
// deleted, or the test fails (a line edit's clear button fades by an animation without a
// parent that goes only at a frame after its box: one left at the exit is a leak to the
// sanitizer run).
#define CUADRIX_TEST_MAIN(TestObject)                                                              \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        cuadrix::test::TestEnvironment environment;                                                \
        Q_INIT_RESOURCE(resources);                                                                \
        MApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        cuadrix::test::InstantAnimations animations;                                               \
        QApplication::setEffectEnabled(Qt::UI_General, false);                                     \
        /* No test waits on the desktop's keyring (D-Bus). */                                      \
        app.settings()->setValue(QStringLiteral("servidor/llavero"), false);                       \
        cuadrix::test::setCompanyOpener(                                                           \
            [](const QString &name) { return MApplication::instance()->openCompany(name); });      \
        int result = 0;                                                                            \
        {                                                                                          \
            TestObject tc;                                                                         \
            QTEST_SET_MAIN_SOURCE_PATH                                                             \
            result = QTest::qExec(&tc, argc, argv);                                                \
        }                                                                                          \
        if (!animations.finish()) {                                                                \
            qCritical("Una animación sigue en marcha al acabar las pruebas.");                     \
            result = result ? result : 1;                                                          \
        }                                                                                          \
        return result;                                                                             \
    }
