#include "fakepicture.h"
#include "testmain.h"

#include "ui/widgets/avatarwidget.h"
#include "ui/widgets/lineedittag.h"

#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>

using namespace cuadrix::test;

namespace {
// Whether a pixel within one pixel of (x, y) is close to white.
bool whiteNear(const QImage &image, int x, int y)
{
    // Looks at a 3 × 3 block, so that antialiasing or rounding may shift a line by a pixel. The
    // point must lie at least one pixel inside the image, as no bounds are checked here.
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const QColor c = image.pixelColor(x + dx, y + dy);
            if (c.red() > 200 && c.green() > 200 && c.blue() > 200)
                return true;
        }
    }
    return false;
}

// One flat colour, so that a white pixel found in a grab must have been drawn by the widget and
// not by the picture.
QPixmap solid(int w, int h, const QColor &color)
{
    QPixmap p(w, h);
    p.fill(color);
    return p;
}

// Counts its own paints, to see whether painting keeps asking for more.
class CountingTagEdit : public LineEditTag
{
public:
    // Public so that a test can set it back to zero once the first paints are over.
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The base class still paints, so whatever its painting triggers, such as another update,
        // happens as in the real widget and is counted.
        ++paints;
        LineEditTag::paintEvent(event);
    }
};
} // namespace

class TestWidgets : public QObject
{
    Q_OBJECT

    QString m_picture;

private slots:
    void initTestCase()
    {
        m_picture = environment().root() + "/logo.png";
        // The tests need this file: when a check fails in initTestCase, Qt Test runs none of the
        // test functions.
        QVERIFY(writePicture(m_picture, 400, 200, QColor(200, 30, 30)));
    }

    void avatarClickHalves_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<QStringList>("signalsEmitted");
        QTest::addColumn<bool>("pictureKept");
        // The widget is 100 wide: x = 51 is the first column that adds, and x = 50 in the next row
        // still removes.
        QTest::newRow("right half") << 51 << QStringList{"clicked", "addClicked"} << true;
        QTest::newRow("exactly the middle")
            << 50 << QStringList{"clicked", "removeClicked"} << false;
        QTest::newRow("left edge") << 0 << QStringList{"clicked", "removeClicked"} << false;
    }
    void avatarClickHalves()
    {
        QFETCH(int, x);
        QFETCH(QStringList, signalsEmitted);
        QFETCH(bool, pictureKept);
        AvatarWidget avatar;
        avatar.resize(100, 100);
        avatar.setAvatarPath(m_picture);
        QVERIFY(!avatar.avatarPixmap().isNull());

        QStringList seen;
        QStringList paths;
        // Makes a slot that logs a signal's name and path in order of arrival. The name is
        // captured by value because record's parameter is gone when the signal comes; the lists
        // are captured by reference and must outlive the avatar's signals.
        auto record = [&](const char *name) {
            return [&, name](const QString &p) {
                seen << name;
                paths << p;
            };
        };
        connect(&avatar, &AvatarWidget::clicked, this, record("clicked"));
        connect(&avatar, &AvatarWidget::addClicked, this, record("addClicked"));
        connect(&avatar, &AvatarWidget::removeClicked, this, record("removeClicked"));
        QTest::mouseClick(&avatar, Qt::LeftButton, {}, QPoint(x, 50));

        QCOMPARE(seen, signalsEmitted);
        // clicked comes first and still carries the old path, even when the click goes on to
        // remove the picture; removeClicked, coming last, carries an empty one.
        QCOMPARE(paths.first(), m_picture);
        QCOMPARE(paths.last(), pictureKept ? m_picture : QString());
        QCOMPARE(!avatar.avatarPixmap().isNull(), pictureKept);
        QCOMPARE(avatar.avatarPath().isEmpty(), !pictureKept);
        QCOMPARE(avatar.accessibleName().isEmpty(), !pictureKept);
    }

    void avatarPictureFollowsTheWidgetSize()
    {
        AvatarWidget avatar;
        avatar.resize(100, 100);
        // Qt holds back the resize event of a hidden widget until it is shown, so the widget is
        // shown before the resize that has to rescale the picture.
        avatar.show();
        avatar.setAvatarPath(m_picture);
        QCOMPARE(avatar.avatarPath(), m_picture);
        QCOMPARE(avatar.avatarPixmap().size(), QSize(100, 50)); // aspect ratio kept
        avatar.resize(60, 160);
        // The width limits here: 400 × 200 scaled by 60/400 gives 60 × 30, although the widget is
        // 160 high.
        QCOMPARE(avatar.avatarPixmap().size(), QSize(60, 30));

        avatar.setAvatarPath("");
        QVERIFY(avatar.avatarPixmap().isNull());
        QVERIFY(avatar.avatarPath().isEmpty());
        avatar.setAvatarPath(environment().root() + "/missing.png");
        QVERIFY(avatar.avatarPixmap().isNull());
    }

    // The picture is read once, at the size it is kept: resizing scales what was read (the
    // file may be gone by then).
    void avatarReadsItsFileOnce()
    {
        const QString file = environment().root() + "/grande.png";
        QVERIFY(writePicture(file, 2000, 1000, Qt::darkCyan));
        AvatarWidget avatar;
        avatar.resize(100, 100);
        avatar.show();
        QVERIFY(avatar.setAvatarPath(file));
        // The longer side is brought down to 512: 2000 × 0.256 = 512 and 1000 × 0.256 = 256.
        QCOMPARE(avatar.avatarImage().size(), QSize(512, 256));
        // With the file gone, a resize that went back to the disk could not give the picture
        // checked below.
        QVERIFY(QFile::remove(file));
        avatar.resize(200, 200);
        QCOMPARE(avatar.avatarPixmap().size(), QSize(200, 100));
        QCOMPARE(avatar.avatarImage().size(), QSize(512, 256));
    }

    // What is not a picture, or is too large to read, is refused with its reason and leaves
    // the picture shown as it was.
    void avatarRefusesWhatItCannotShow_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // empty: no file at all
        QTest::addColumn<QString>("problem");
        QTest::newRow("not a picture") << QByteArray("Presupuesto de reforma\n")
                                       << "«elegida.png» no es una imagen que se pueda leer.";
        QTest::newRow("too large")
            << pngClaiming(20000, 20000)
            << "La imagen «elegida.png» mide 20.000 × 20.000 píxeles: es demasiado grande para "
               "un logotipo (hasta 25 millones de píxeles). Redúzcala y vuelva a elegirla.";
        QTest::newRow("missing") << QByteArray() << "No se encuentra el archivo";
    }
    void avatarRefusesWhatItCannotShow()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, problem);
        const QString file = environment().root() + "/elegida.png";
        // The rows share one file name, so what the previous row wrote is removed first; the row
        // without bytes then finds no file.
        QFile::remove(file);
        if (!bytes.isEmpty()) {
            // The file object lives in this block only: leaving it closes the file and flushes the
            // bytes before the avatar reads them.
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        AvatarWidget avatar;
        avatar.resize(100, 100);
        // A good picture goes in first, so that the refusal has something to leave untouched.
        QVERIFY(avatar.setAvatarPath(m_picture));
        QString why;
        QVERIFY(!avatar.setAvatarPath(file, &why));
        // Only the beginning is compared, so the reason may go on after the expected words.
        QVERIFY2(why.startsWith(problem), qPrintable(why));
        QCOMPARE(avatar.avatarPath(), m_picture);
        QCOMPARE(avatar.avatarPixmap().size(), QSize(100, 50));
        QVERIFY(!avatar.avatarImage().isNull());
    }

    void avatarKeepsAGivenPictureWhenResized()
    {
        AvatarWidget avatar;
        avatar.resize(80, 80);
        avatar.show();
        avatar.setAvatarPixmap(solid(30, 30, Qt::blue));
        avatar.resize(120, 120);
        QVERIFY(!avatar.avatarPixmap().isNull());
        // A pixmap handed over directly keeps its own 30 × 30, unlike one read from a path, which
        // is scaled to the widget.
        QCOMPARE(avatar.avatarPixmap().size(), QSize(30, 30));
    }

    void avatarGlyphs_data()
    {
        QTest::addColumn<bool>("arrowed");
        QTest::newRow("cross and plus") << false;
        QTest::newRow("chevron") << true;
    }
    void avatarGlyphs()
    {
        QFETCH(bool, arrowed);
        AvatarWidget avatar;
        avatar.resize(100, 100); // t = 10, hw = 5, cy = 89, m = 49
        avatar.setAvatarPixmap(solid(100, 100, QColor(20, 40, 120)));
        avatar.setArrowed(arrowed);
        // grab() paints the widget without showing it. The points below are widget coordinates,
        // which match image pixels at a device pixel ratio of 1.
        const QImage image = avatar.grab().toImage();
        const bool plus = whiteNear(image, 85, 84) && whiteNear(image, 85, 87);
        const bool cross = whiteNear(image, 15, 84);
        // Both arms of the chevron are probed, three pixels either side of m = 49; the plus is
        // sought at the right and the cross at the left.
        const bool chevron = whiteNear(image, 46, 86) && whiteNear(image, 52, 86);
        QCOMPARE(plus, !arrowed);
        QCOMPARE(cross, !arrowed);
        QCOMPARE(chevron, arrowed);
        QVERIFY(!whiteNear(image, 50, 30)); // the picture itself is untouched above
    }

    void avatarSelectionRing()
    {
        AvatarWidget avatar;
        avatar.resize(100, 100);
        avatar.setAvatarPixmap(solid(100, 100, QColor(20, 40, 120)));
        // The same point is read before and after selecting, so the white found later comes from
        // the ring and not from the picture.
        QVERIFY(!whiteNear(avatar.grab().toImage(), 50, 2));
        avatar.setSelected(true);
        QVERIFY(whiteNear(avatar.grab().toImage(), 50, 2));
        QCOMPARE(avatar.accessibleDescription(), QString("selectedIcon"));
    }

    void tagsFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("tags");
        QTest::newRow("words") << "obra reforma" << QStringList{"obra", "reforma"};
        // The empty tag is kept so that joining the tags with a space gives back the same text,
        // which getTagsStr() is checked for below.
        QTest::newRow("two spaces keep an empty tag") << "a  b" << QStringList{"a", "", "b"};
        QTest::newRow("one word") << "urgente" << QStringList{"urgente"};
    }
    void tagsFromText()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, tags);
        LineEditTag edit;
        // Half-typed text is left in the field to show that setting tags clears it.
        edit.setText("escrito");
        edit.setTags(text);
        QCOMPARE(edit.getTags(), tags);
        QCOMPARE(edit.getTagsStr(), text);
        QCOMPARE(edit.property("tags").toString(), text);
        QVERIFY(edit.text().isEmpty());

        // Empty input, as text or as a list, is ignored: it does not clear the tags already there.
        edit.setTags(QString());
        edit.setTags(QStringList());
        QCOMPARE(edit.getTags(), tags);
    }

    void typingMakesTags()
    {
        LineEditTag edit;
        edit.show();
        QTest::keyClicks(&edit, "x");
        QTest::keyClick(&edit, Qt::Key_Space);
        QCOMPARE(edit.getTags(), QStringList{"x"});
        QVERIFY(edit.text().isEmpty());
        // With nothing typed, Return and Enter add no empty tag, although the text form of setTags
        // does accept empty ones.
        QTest::keyClick(&edit, Qt::Key_Return);
        QTest::keyClick(&edit, Qt::Key_Enter);
        QCOMPARE(edit.getTags(), QStringList{"x"});
        QTest::keyClicks(&edit, "yz");
        QTest::keyClick(&edit, Qt::Key_Enter);
        QCOMPARE(edit.getTags(), QStringList({"x", "yz"}));
        QVERIFY(edit.text().isEmpty());
    }

    void pressingACloseBoxRemovesThatTag()
    {
        LineEditTag edit;
        edit.resize(400, 28);
        edit.setTags(QStringList{"uno", "dos", "tres"});
        const QVector<LineEditTag::Chip> chips = edit.chips();
        QCOMPARE(chips.size(), 3);
        QVERIFY(chips.at(0).chip.right() < chips.at(1).chip.left());
        QVERIFY(chips.at(1).chip.contains(chips.at(1).closeBox.center()));

        // Five pixels in from the chip's top left corner is inside the chip but outside its close
        // box.
        QTest::mouseClick(&edit, Qt::LeftButton, {},
                          chips.at(1).chip.topLeft().toPoint() + QPoint(5, 5));
        QCOMPARE(edit.getTags().size(), 3); // the chip's text is not its close box
        QTest::mouseClick(&edit, Qt::LeftButton, {}, chips.at(1).closeBox.center().toPoint());
        QCOMPARE(edit.getTags(), QStringList({"uno", "tres"}));
    }

    void typingContinuesAfterTheLastChipWithoutRepaintingForever()
    {
        CountingTagEdit edit;
        edit.resize(400, 28);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        edit.setTags(QStringList{"uno", "dos"});
        // The paint after the new tags moves the text past the last chip.
        QTRY_COMPARE(edit.textMargins().left(), int(edit.chips().last().chip.right()));
        // A paint that asked for another would paint again at each turn of the event loop.
        edit.paints = 0;
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents();
        QVERIFY2(edit.paints <= 2, qPrintable(QString::number(edit.paints)));
    }

    // A search box's clear button fades in as text is typed and out as it is cleared; in tests
    // the fade ends at its first frame, and one cut short by its box's end stops and goes by
    // the end of the test (the test's main() waits for that). Last of the tests on purpose:
    // nothing after it turns the event loop, so a fade left running would be still there at
    // the exit, where the sanitizer run's leak check finds it.
    void aFadingClearButtonEndsWithItsBox()
    {
        auto *box = new QLineEdit;
        box->setClearButtonEnabled(true);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box));
        QToolButton *clear = box->findChild<QToolButton *>();
        QVERIFY(clear);
        QCOMPARE(clear->property("opacity").toReal(), 0.0);
        QTest::keyClicks(box, "zapata");
        QTRY_COMPARE(clear->property("opacity").toReal(), 1.0);
        QVERIFY(finishAnimations());
        box->clear();
        delete box; // mid-fade
    }
};

CUADRIX_TEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
