/*
 * Round-trips the autosave's states and files through the Recovery functions, then plays several
 * programs sharing one recovery folder. Two layers are tested apart: write() and read() handle the
 * file around a snapshot, encode() and decode() the bytes of a document's state inside it. The
 * helpers build filled records and compare two of them, giving the name or place of the first
 * difference, so a failed QCOMPARE against an empty string prints where the copy went wrong. The
 * folder tests use Session and LeftOvers as a program would: begin, write, look for what others
 * left, deal with it, end. Tests share no state, and those that write files do so in a
 * QTemporaryDir of their own.
 */
#include "coretestmain.h"

#include "core/recovery/recovery.h"
#include "core/recovery/recoverystates.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>

using namespace Recovery;

namespace {
// Works as a pair with headerDifference: a field added to BudgetHeader needs a value here and a
// row there. With only the row, two default values would compare equal; with only the value,
// nothing would look at it. Either way the codec could drop the field unnoticed.
BudgetHeader fullHeader()
{
    BudgetHeader h;
    h.id = 7;
    h.type = "PR";
    h.code = "(PRO7)";
    h.title = "Reforma «cocina»";
    h.version = 3;
    h.customerCode = "CLI1";
    h.customerName = "Juana López";
    h.projectCode = "OB-2";
    h.projectTitle = "Calle Mayor 1";
    h.cost = 1234.5678;
    h.price = 2345.25;
    h.tax = 10;
    h.state = "Aceptado";
    h.stateNumber = 2;
    h.description = "Texto\nlargo";
    h.createdAt = QDate(2026, 12, 1);
    h.validUntil = QDate(2026, 12, 31);
    h.deliveryDate = QDate(2027, 1, 15);
    h.acceptedAt = QDate(2026, 12, 20);
    h.createdBy = "ana";
    h.indirectCosts = 3.5;
    h.fileDecimals = "2 2 3 2 2 2";
    h.measureDecimals = 3;
    h.generalExpenses = 15;
    h.industrialProfit = 7;
    h.revision = 4;
    // The offset is 3600 seconds, so this is 10:42 at UTC+1, the same moment as 09:42 UTC. A codec
    // that kept the moment but turned it into UTC would be caught by the separate offset check in
    // headerDifference.
    h.revisedAt = QDateTime(QDate(2026, 12, 30), QTime(10, 42), Qt::OffsetFromUTC, 3600);
    h.revisedBy = "luis";
    return h;
}

// Every field of two headers; the first that differs, or empty.
QString headerDifference(const BudgetHeader &a, const BudgetHeader &b)
{
    // All the comparisons are worked out while the table is filled; the loop below just looks for
    // the first false one, in table order. QDateTime's == compares moments, whatever their
    // offsets, so revisedAt also compares offsetFromUtc(). Doubles are compared exactly, as a
    // stored copy has no reason to round.
    const struct
    {
        const char *name;
        bool same;
    } fields[] = {
        {"id", a.id == b.id},
        {"type", a.type == b.type},
        {"code", a.code == b.code},
        {"title", a.title == b.title},
        {"version", a.version == b.version},
        {"customerCode", a.customerCode == b.customerCode},
        {"customerName", a.customerName == b.customerName},
        {"projectCode", a.projectCode == b.projectCode},
        {"projectTitle", a.projectTitle == b.projectTitle},
        {"cost", a.cost == b.cost},
        {"price", a.price == b.price},
        {"tax", a.tax == b.tax},
        {"state", a.state == b.state},
        {"stateNumber", a.stateNumber == b.stateNumber},
        {"description", a.description == b.description},
        {"createdAt", a.createdAt == b.createdAt},
        {"validUntil", a.validUntil == b.validUntil},
        {"deliveryDate", a.deliveryDate == b.deliveryDate},
        {"acceptedAt", a.acceptedAt == b.acceptedAt},
        {"createdBy", a.createdBy == b.createdBy},
        {"indirectCosts", a.indirectCosts == b.indirectCosts},
        {"fileDecimals", a.fileDecimals == b.fileDecimals},
        {"measureDecimals", a.measureDecimals == b.measureDecimals},
        {"generalExpenses", a.generalExpenses == b.generalExpenses},
        {"industrialProfit", a.industrialProfit == b.industrialProfit},
        {"revision", a.revision == b.revision},
        {"revisedAt",
         a.revisedAt == b.revisedAt && a.revisedAt.offsetFromUtc() == b.revisedAt.offsetFromUtc()},
        {"revisedBy", a.revisedBy == b.revisedBy},
    };
    for (const auto &f : fields) {
        if (!f.same)
            return QString::fromLatin1(f.name);
    }
    return QString();
}

// Lines built here differ in code, quantity, price and children; title and description follow from
// the code, while id and index repeat. A line that came back in the wrong place is therefore
// recognised by its code. The measurement sheet is left for the caller to fill.
BudgetLine line(const QString &code, double quantity, double price,
                const QVector<BudgetLine> &children = {})
{
    BudgetLine l;
    l.id = 3;
    l.index = "1.2";
    l.code = code;
    l.type = "MT";
    l.title = "Partida " + code;
    l.description = "Texto de " + code;
    l.unit = "m2";
    l.quantity = quantity;
    l.unitPrice = price;
    l.profit = 10;
    l.discount = 5;
    l.tax = 21;
    l.print = false;
    l.children = children;
    return l;
}

// Walks both trees depth first and returns the path of the first line that differs, counted from
// 0: "/0/1" is the second child of the first line. In the message about sizes, a is what was
// expected and b what came back: "/0: 1 lines, not 2". It recurses once per level, so it suits
// shallow trees; the very deep budget below is walked with a loop instead.
QString linesDifference(const QVector<BudgetLine> &a, const QVector<BudgetLine> &b,
                        const QString &at = QString())
{
    // Has to come before the loop, which runs over the indexes of a and reads b at the same ones.
    if (a.size() != b.size())
        return QString("%1: %2 lines, not %3").arg(at).arg(b.size()).arg(a.size());
    for (int i = 0; i < a.size(); ++i) {
        const BudgetLine &x = a.at(i);
        const BudgetLine &y = b.at(i);
        const QString here = at + '/' + QString::number(i);
        if (x.id != y.id || x.index != y.index || x.code != y.code || x.type != y.type ||
            x.title != y.title || x.description != y.description || x.unit != y.unit ||
            x.quantity != y.quantity || x.unitPrice != y.unitPrice || x.profit != y.profit ||
            x.discount != y.discount || x.tax != y.tax || x.print != y.print ||
            x.measures != y.measures)
            return here;
        // A line's own fields are checked before its children, so the path given is that of the
        // outermost line at fault on that branch.
        const QString below = linesDifference(x.children, y.children, here);
        if (!below.isEmpty())
            return below;
    }
    return QString();
}

// As with fullHeader, a new field of ElementData needs a value here and a row in elementDifference
// before its loss can be noticed.
ElementData fullElement(const QString &code)
{
    ElementData e(code, "Muro de ladrillo", "Texto <b>rico</b>", "m2", 0, 45.125);
    e.kind = 1;
    e.familyId = "FAM";
    e.dateUpdate = QDate(2026, 11, 2);
    e.realPrice = 50;
    e.discount = 2.5;
    e.benefit = 12;
    e.tax = 10;
    e.salePrice = 50.54;
    e.barcode = "8412345678905";
    // The length is given because the data holds a zero byte. Without it QByteArray would stop
    // there and keep 8 bytes of the 11, and the test would no longer show that binary images
    // survive.
    e.image = QByteArray("\x89PNG\r\n\x1a\n\0\1\2", 11);
    e.state = false;
    e.manufacturer = "Fábrica";
    e.gamma = "Gama";
    e.weight = 1.5;
    e.height = 2.5;
    e.width = 3.5;
    e.length = 4.5;
    e.supplierDefault = "PROV";
    e.createdAt = QDate(2020, 1, 2);
    e.createdBy = "ana";
    e.revision = 9;
    e.revisedAt = QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC);
    e.revisedBy = "luis";
    e.parts = {CompositionItem("MAT1", 2.0), CompositionItem("%MA", 0.02, 0.02)};
    return e;
}

// Returns a field's name, or for the composition a place such as "part 1", the second item, since
// positions count from 0.
QString elementDifference(const ElementData &a, const ElementData &b)
{
    const struct
    {
        const char *name;
        bool same;
    } fields[] = {
        {"code", a.code == b.code},
        {"title", a.title == b.title},
        {"description", a.description == b.description},
        {"unitId", a.unitId == b.unitId},
        {"type", a.type == b.type},
        {"purchasePrice", a.purchasePrice == b.purchasePrice},
        {"kind", a.kind == b.kind},
        {"familyId", a.familyId == b.familyId},
        {"dateUpdate", a.dateUpdate == b.dateUpdate},
        {"realPrice", a.realPrice == b.realPrice},
        {"discount", a.discount == b.discount},
        {"benefit", a.benefit == b.benefit},
        {"tax", a.tax == b.tax},
        {"salePrice", a.salePrice == b.salePrice},
        {"barcode", a.barcode == b.barcode},
        {"image", a.image == b.image},
        {"state", a.state == b.state},
        {"manufacturer", a.manufacturer == b.manufacturer},
        {"gamma", a.gamma == b.gamma},
        {"weight", a.weight == b.weight},
        {"height", a.height == b.height},
        {"width", a.width == b.width},
        {"length", a.length == b.length},
        {"supplierDefault", a.supplierDefault == b.supplierDefault},
        {"createdAt", a.createdAt == b.createdAt},
        {"createdBy", a.createdBy == b.createdBy},
        {"revision", a.revision == b.revision},
        {"revisedAt", a.revisedAt == b.revisedAt},
        {"revisedBy", a.revisedBy == b.revisedBy},
        {"parts", a.parts.size() == b.parts.size()},
    };
    for (const auto &f : fields) {
        if (!f.same)
            return QString::fromLatin1(f.name);
    }
    // Reached only when the "parts" row found both lists equally long, which keeps b.parts.at(i)
    // in range.
    for (int i = 0; i < a.parts.size(); ++i) {
        const CompositionItem &x = a.parts.at(i);
        const CompositionItem &y = b.parts.at(i);
        if (x.elementCode != y.elementCode || x.amount != y.amount || x.rate != y.rate)
            return QString("part %1").arg(i);
    }
    return QString();
}

// A lock file as a program that is not running any more leaves it.
void writeDeadLock(const QString &path)
{
    // QLockFile keeps the process id, the application's name and the host's name, one to a line.
    // The host must be this machine, because Qt can ask whether a process still runs only on its
    // own host; a lock naming another would not be taken as dead by its process id. A failed
    // QVERIFY here leaves just this helper, and the calling test goes on.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A process id no system gives (above the largest Linux allows).
    file.write("2147483600\ncuadrix\n" + QSysInfo::machineHostName().toUtf8() + "\n");
}

// The state is plain text made from the name, "estado de Vivo" for "Vivo". That is enough for the
// tests that use it, which handle whole files and do not decode what is inside.
Snapshot snapshot(const QString &name, const QDateTime &at)
{
    return {QStringLiteral("presupuesto"), name, at, QByteArray("estado de ") + name.toUtf8()};
}
} // namespace

// The autosave's files: every field of what each form keeps comes back, a damaged or foreign
// file is refused, and the sessions of programs still running are never taken for left-overs.
// A test of core: a budget 10 000 levels deep comes back whole; a damaged file, another kind of
// file and one of a later layout are refused; the recovery folder of a server company whose
// database name holds dots and slashes stays inside the recovery folder; and left-overs (a dead
// lock, none, a damaged file, a write cut short) are told from a session still running.
class TestRecoveryFiles : public QObject
{
    Q_OBJECT

private slots:
    void aSnapshotIsReadAsWritten()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("uno.cxr");
        // The name has a character outside ASCII and the state is 100 000 bytes long, so the text
        // encoding and a payload of some size are both tried.
        const Snapshot s{"factura", "Borrador de factura · Juana",
                         QDateTime(QDate(2027, 1, 2), QTime(9, 30, 15)),
                         QByteArray(100000, '\x7f')};
        QString why;
        QVERIFY2(write(path, s, &why), qPrintable(why));
        Snapshot back;
        QVERIFY2(read(path, &back, &why), qPrintable(why));
        QCOMPARE(back.kind, s.kind);
        QCOMPARE(back.name, s.name);
        QCOMPARE(back.savedAt, s.savedAt);
        QCOMPARE(back.state, s.state);
        // Written again whole, over the first: no temporary file is left beside it.
        QVERIFY(write(path, snapshot("dos", QDateTime::currentDateTime()), &why));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"uno.cxr"});
    }

    // What is not a whole file of this layout is refused, with its reason.
    void whatIsNotASnapshotIsRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Holds a piece of the expected message, not all of it; the test looks for it with
        // contains(), so the wording around it may change.
        QTest::addColumn<QString>("why");
        // The damaged rows start from a file made by write() itself, so they follow the current
        // layout and differ from a good file only in the damage. The bytes are read into memory
        // before the block ends and its temporary folder is removed.
        QByteArray whole;
        {
            QTemporaryDir dir;
            QString why;
            QVERIFY(write(dir.filePath("x"), snapshot("x", QDateTime::currentDateTime()), &why));
            QFile f(dir.filePath("x"));
            QVERIFY(f.open(QIODevice::ReadOnly));
            whole = f.readAll();
        }
        QTest::newRow("empty") << QByteArray() << "no es una copia de recuperación";
        QTest::newRow("another file") << QByteArray("%PDF-1.4 ...") << "no es una copia";
        // The start of the file is intact here and in the next row, so the reason must be damage
        // and not "no es una copia". Three bytes too few and one too many are both refused: the
        // length has to match exactly.
        QTest::newRow("cut short") << whole.left(whole.size() - 3) << "está dañada";
        QTest::newRow("more after it") << whole + "x"
                                       << "está dañada";
        QByteArray later = whole;
        // The row holds only while 9 is above the layout that read() knows. Should the format ever
        // get that far, this number has to be raised.
        later[5] = 9; // the layout number, after the four bytes of the mark
        QTest::newRow("a later layout") << later << "una versión más nueva";
    }
    void whatIsNotASnapshotIsRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, why);
        QTemporaryDir dir;
        const QString path = dir.filePath("f.cxr");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // QFile buffers what it is given; closing it puts the bytes on disk before read() opens
        // the same path.
        f.close();
        Snapshot s;
        QString told;
        QVERIFY(!read(path, &s, &told));
        QVERIFY2(told.contains(why), qPrintable(told));
    }

    // A budget's state: both headers with every field, and a tree of lines at every depth with
    // their sheets; a budget nested deeper than any recursion would take comes back too.
    void aBudgetStateComesBackWhole()
    {
        BudgetState state;
        state.storedCode = "(PRO7)";
        state.read = fullHeader();
        state.shown.header = fullHeader();
        // Makes the shown header differ from the one read, so a codec that swapped the two or
        // wrote one of them twice would fail.
        state.shown.header.title = "Reforma cambiada";
        state.shown.header.revision = 4;
        BudgetLine measured = line("M1", 4.5, 10);
        MeasureRow row;
        row.kind = MeasureRow::Expression;
        row.comment = "a*b";
        // A factor left blank must stay distinct from a factor of zero, so the row has both: the
        // second is absent and the fourth is a zero.
        row.factors = {2.0, std::nullopt, 1.5, -0.0};
        MeasureRow subtotal;
        subtotal.kind = MeasureRow::PartialSubtotal;
        measured.measures = {row, subtotal};
        // Three top lines and three levels: C1 holds M1, with its sheet, and M2, which holds P at
        // path "/0/1/0". The BudgetLine() at the end covers a line with nothing filled in.
        state.shown.lines = {line("C1", 1, 0, {measured, line("M2", 2, 3, {line("P", 1, 1)})}),
                             line("C2", 1, 0), BudgetLine()};
        BudgetState back;
        QVERIFY(decode(encode(state), &back));
        QCOMPARE(back.storedCode, state.storedCode);
        QCOMPARE(headerDifference(state.read, back.read), QString());
        QCOMPARE(headerDifference(state.shown.header, back.shown.header), QString());
        QCOMPARE(linesDifference(state.shown.lines, back.shown.lines), QString());

        BudgetState deep;
        BudgetLine bottom = line("HONDO", 1, 1);
        // Each round wraps the tree so far in a new line, so the outermost ends up with code
        // "9999" and HONDO lies 10 000 steps below it. QVector shares its data when copied, which
        // keeps a round from copying all the levels beneath.
        for (int depth = 0; depth < 10000; ++depth)
            bottom = line(QString::number(depth), 1, 0, {bottom});
        // The shallow line after the deep one shows that the reader finds its way back to the top
        // level once the long branch ends.
        deep.shown.lines = {bottom, line("OTRA", 2, 2)};
        // back still holds the three lines of the first state; the size of 2 checked next shows
        // that decode replaces them and does not add to them.
        QVERIFY(decode(encode(deep), &back));
        QCOMPARE(back.shown.lines.size(), 2);
        // Goes down by a loop, since linesDifference would need 10 000 nested calls. The pointer
        // refers into back, which must not be changed during the walk.
        const BudgetLine *at = &back.shown.lines.first();
        int depth = 0;
        while (!at->children.isEmpty()) {
            at = &at->children.first();
            ++depth;
        }
        QCOMPARE(depth, 10000);
        QCOMPARE(at->code, QString("HONDO"));
        QCOMPARE(back.shown.lines.last().code, QString("OTRA"));
    }

    void anElementStateComesBackWhole()
    {
        ElementState state;
        state.stored = true;
        state.read = fullElement("EL0000000001");
        state.shown = fullElement("EL0000000001");
        state.shown.title = "Cambiado";
        // The shown element now has three parts against the two of the one read, as well as
        // another title, so each half has to keep its own count and values.
        state.shown.parts.append(CompositionItem("MO1", 0.5));
        ElementState back;
        QVERIFY(decode(encode(state), &back));
        QCOMPARE(back.stored, true);
        QCOMPARE(elementDifference(state.read, back.read), QString());
        QCOMPARE(elementDifference(state.shown, back.shown), QString());
    }

    void anInvoiceStateComesBackWhole()
    {
        InvoiceDraftState state;
        InvoiceHeader &h = state.shown.header;
        h.id = 12;
        h.code = "F-12";
        h.type = "FR";
        h.series = "R";
        h.fiscalYear = 2026;
        h.number = 0;
        h.issuedOn = QDate(2027, 1, 2);
        h.operationOn = QDate(2026, 12, 30);
        h.dueOn = QDate(2027, 2, 1);
        h.title = "Obra";
        h.description = "Notas";
        h.customerCode = "CLI1";
        h.customerName = "Juana";
        h.customerTaxCode = "12345678Z";
        h.customerAddress = "Calle 1";
        h.issuerName = "Empresa";
        h.issuerTaxCode = "B40000004";
        h.issuerAddress = "Calle 2";
        h.projectCode = "(PRO1)";
        h.projectTitle = "Proyecto";
        h.certificationId = 3;
        h.guaranteeRate = 5;
        h.irpfRate = 15;
        h.rectifiesId = 4;
        h.rectifyKind = RectifyKind::Substitution;
        h.rectifyReason = "Error";
        // These totals do not follow from the lines below, whose amounts are 2.5 x 10.25 = 25.625
        // and 1 x 5 = 5. They must come back as they were kept, not worked out again from the
        // lines.
        h.base = 100;
        h.taxAmount = 21;
        h.total = 121;
        h.dueAmount = 100;
        h.revision = 2;
        h.revisedAt = QDateTime(QDate(2027, 1, 1), QTime(8, 0), Qt::UTC);
        h.revisedBy = "ana";
        h.customerIdType = "02";
        h.customerCountry = "FR";
        h.rectifyType = "R4";
        h.regime = "14";
        // Lines are filled by position, in the order compared at the end of this test: code,
        // description, unit, quantity, price, VAT rate, VAT kind, reason and cause of exemption.
        // This one stops before the cause and so covers its default; the next one sets it.
        InvoiceLine charged{"C1", "Albañilería", "m2", 2.5, 10.25, 21, VatKind::Charged, ""};
        InvoiceLine exempt{"", "Exenta", "ud", 1, 5, 0, VatKind::Exempt, "Art. 20", "E1"};
        state.shown.lines = {charged, exempt};
        InvoiceDraftState back;
        QVERIFY(decode(encode(state), &back));
        const InvoiceHeader &b = back.shown.header;
        // A failed QVERIFY prints the whole condition and not the field, so the header is compared
        // in four groups to narrow the search. A new header field needs a value above and a
        // comparison in one of them.
        QVERIFY(b.id == h.id && b.code == h.code && b.type == h.type && b.series == h.series &&
                b.fiscalYear == h.fiscalYear && b.number == h.number && b.issuedOn == h.issuedOn &&
                b.operationOn == h.operationOn && b.dueOn == h.dueOn && b.title == h.title &&
                b.description == h.description);
        QVERIFY(b.customerCode == h.customerCode && b.customerName == h.customerName &&
                b.customerTaxCode == h.customerTaxCode && b.customerAddress == h.customerAddress &&
                b.issuerName == h.issuerName && b.issuerTaxCode == h.issuerTaxCode &&
                b.issuerAddress == h.issuerAddress && b.projectCode == h.projectCode &&
                b.projectTitle == h.projectTitle);
        QVERIFY(b.certificationId == h.certificationId && b.guaranteeRate == h.guaranteeRate &&
                b.irpfRate == h.irpfRate && b.rectifiesId == h.rectifiesId &&
                b.rectifyKind == h.rectifyKind && b.rectifyReason == h.rectifyReason &&
                b.base == h.base && b.taxAmount == h.taxAmount && b.total == h.total &&
                b.dueAmount == h.dueAmount && b.revision == h.revision &&
                b.revisedAt == h.revisedAt && b.revisedBy == h.revisedBy);
        QVERIFY(b.customerIdType == h.customerIdType && b.customerCountry == h.customerCountry &&
                b.rectifyType == h.rectifyType && b.regime == h.regime);
        // Checked first because the loop below reads two lines whatever came back.
        QCOMPARE(back.shown.lines.size(), 2);
        for (int i = 0; i < 2; ++i) {
            const InvoiceLine &x = state.shown.lines.at(i);
            const InvoiceLine &y = back.shown.lines.at(i);
            QVERIFY(x.code == y.code && x.description == y.description && x.unit == y.unit &&
                    x.quantity == y.quantity && x.unitPrice == y.unitPrice &&
                    x.vatRate == y.vatRate && x.vatKind == y.vatKind &&
                    x.exemptReason == y.exemptReason && x.exemptCause == y.exemptCause);
        }
    }

    // A draft an earlier version kept (its layout 1, without the client's other identification,
    // the kind of rectification, the regime and the causes of exemption) still comes back.
    void anInvoiceStateOfTheEarlierLayoutComesBack()
    {
        // The bytes are written by hand because encode() produces the current layout. They stand
        // for drafts already on disk, so this sequence must stay as it is when InvoiceHeader or
        // encode() changes.
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // The stream's version settles how types such as QDate and QDateTime are laid out. Without
        // it the bytes would depend on the Qt the test is built with.
        out.setVersion(QDataStream::Qt_5_15);
        out << quint32(0x43584649) << quint16(1); // "CXFI", layout 1
        // The stream carries no field names, so order and width are all the reader has. The values
        // go in the order in which the previous test sets the header, from id to revisedBy, and
        // stop before customerIdType; a qint32 written as another size would shift everything
        // after it.
        out << qint32(5) << QString("(FAC5)") << QString("FA") << QString("A") << qint32(0)
            << qint32(0) << QDate(2026, 12, 1) << QDate() << QDate() << QString("Obra") << QString()
            << QString("C1") << QString("Juana") << QString("12345678Z") << QString("Calle 1")
            << QString() << QString() << QString() << QString() << QString() << qint32(0) << 0.0
            << 0.0 << qint32(0) << qint32(0) << QString() << 0.0 << 0.0 << 0.0 << 0.0 << qint32(1)
            << QDateTime() << QString();
        // The leading 1 is the count of lines. The line ends with its reason of exemption, and the
        // data ends with it: a reader that expected a cause as well would run out of bytes and
        // refuse the draft.
        out << qint32(1) << QString() << QString("Exenta") << QString("ud") << 1.0 << 5.0 << 0.0
            << qint32(int(VatKind::Exempt)) << QString("Art. 20");
        InvoiceDraftState back;
        QVERIFY(decode(bytes, &back));
        QCOMPARE(back.shown.header.code, QString("(FAC5)"));
        QCOMPARE(back.shown.header.customerTaxCode, QString("12345678Z"));
        // What the old layout did not hold gets a default, and that is not always an empty value:
        // the regime comes back as "01", the identification type and the cause of exemption as
        // empty strings.
        QCOMPARE(back.shown.header.regime, QString("01"));
        QVERIFY(back.shown.header.customerIdType.isEmpty());
        QCOMPARE(back.shown.lines.size(), 1);
        QCOMPARE(back.shown.lines.first().exemptReason, QString("Art. 20"));
        QVERIFY(back.shown.lines.first().exemptCause.isEmpty());
    }

    void aCertificationStateComesBackWhole()
    {
        CertificationState state;
        Certification &c = state.shown;
        c.id = 5;
        c.budgetCode = "(PRO2)";
        c.number = 2;
        c.date = QDate(2027, 1, 2);
        c.periodFrom = QDate(2026, 12, 1);
        c.periodTo = QDate(2026, 12, 31);
        c.notes = "Segunda";
        c.revision = 3;
        c.revisedAt = QDateTime(QDate(2027, 1, 1), QTime(7, 0), Qt::UTC);
        c.revisedBy = "ana";
        MeasureRow row;
        row.comment = "Tramo";
        row.factors = {2.0, 3.0, std::nullopt, std::nullopt};
        // The 6.0 of M1 agrees with its sheet, 2 x 3 with two factors left blank; M2 covers a line
        // without a sheet.
        c.lines = {{4, "M1", 6.0, 10.5, {row}}, {9, "M2", 1.25, 3, {}}};
        CertificationState back;
        QVERIFY(decode(encode(state), &back));
        const Certification &b = back.shown;
        QVERIFY(b.id == c.id && b.budgetCode == c.budgetCode && b.number == c.number &&
                b.date == c.date && b.periodFrom == c.periodFrom && b.periodTo == c.periodTo &&
                b.notes == c.notes && b.revision == c.revision && b.revisedAt == c.revisedAt &&
                b.revisedBy == c.revisedBy);
        QCOMPARE(b.lines.size(), 2);
        // Lines are compared with their own ==, so a field added to them is covered here only if
        // that operator looks at it.
        QVERIFY(b.lines.at(0) == c.lines.at(0));
        QVERIFY(b.lines.at(1) == c.lines.at(1));
    }

    // Bytes of another kind, cut short or with more after them, are no state.
    void otherBytesAreNoState()
    {
        BudgetState budget;
        budget.shown.lines = {line("A", 1, 2)};
        const QByteArray bytes = encode(budget);
        BudgetState b;
        ElementState e;
        InvoiceDraftState i;
        CertificationState c;
        QVERIFY(!decode(bytes.left(bytes.size() - 1), &b));
        // Adding a char appends one zero byte; the string "\0" would add nothing and leave a good
        // state.
        QVERIFY(!decode(bytes + '\0', &b));
        // These bytes are a good budget state. The type of the second argument picks the decoder,
        // so the bytes themselves must tell it that they belong to another kind.
        QVERIFY(!decode(bytes, &e));
        QVERIFY(!decode(bytes, &i));
        QVERIFY(!decode(bytes, &c));
        QVERIFY(!decode(QByteArray(), &b));
        // A count of lines far beyond what follows runs out of bytes instead of memory.
        QByteArray huge = encode(BudgetState());
        // A state without lines ends in its count of lines, four bytes. They are replaced by
        // 2147483647, the largest a qint32 holds, with no line behind it. If something were ever
        // encoded after the lines, this would overwrite that instead and the test would lose its
        // point.
        huge.chop(4);
        huge.append("\x7f\xff\xff\xff", 4);
        QVERIFY(!decode(huge, &b));
    }

    // The company's recovery folder: beside its database, or, on a server, a folder of its own
    // under the data folder whose name nothing in the database's name can lead out of.
    void theFolderOfACompany_data()
    {
        QTest::addColumn<QString>("dbName");
        QTest::addColumn<bool>("onServer");
        // A value ending in "-" is only the start of the expected path, with a hash to follow; any
        // other is the whole path.
        QTest::addColumn<QString>("folder");
        QTest::newRow("file") << "B40000004" << false << "/datos/B40000004/recuperacion";
        QTest::newRow("server") << "B40000004" << true << "/datos/recuperacion-servidor/B40000004";
        // Each dot and slash becomes an underscore, so the six characters of "../../" give six of
        // them before "etc".
        QTest::newRow("server, dots and slashes")
            << "../../etc" << true << "/datos/recuperacion-servidor/______etc-";
        // The underscore stays and the accented letter becomes another, so a database called
        // "obra__" would get the same readable part. The hash after the dash is what keeps two
        // such names in different folders.
        QTest::newRow("server, accents")
            << "obra_ñ" << true << "/datos/recuperacion-servidor/obra__-";
    }
    void theFolderOfACompany()
    {
        QFETCH(QString, dbName);
        QFETCH(bool, onServer);
        QFETCH(QString, folder);
        const QString got =
            folderOf(dbName, "/datos/" + dbName + "/" + dbName + ".db", onServer, "/datos/");
        QVERIFY2(got.startsWith(folder), qPrintable(got));
        // cleanPath() leaves a path alone only if it has no ".." to resolve, no doubled slash and
        // no slash at the end. The data folder is passed with its final slash, so joining
        // carelessly would show here.
        QVERIFY2(!got.contains("/../") && QDir::cleanPath(got) == got, qPrintable(got));
        if (folder.endsWith('-'))
            QCOMPARE(got.size(), folder.size() + 12); // the hash tells such names apart
        else
            QCOMPARE(got, folder);
    }

    // A session's files are its own; what a program that is not running any more left is
    // offered, oldest first, and taken over; a session whose program runs is left alone;
    // ending a session takes its files.
    void leftOversAreOnlyThoseOfProgramsGone()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("recuperacion");
        QString why;
        Session running;
        // This one process plays every program in the test. LeftOvers must pass over this session
        // because its lock is held, even though the process holding it is the one asking.
        QVERIFY2(running.begin(folder, &why), qPrintable(why));
        QVERIFY(running.write(Session::fileName("presupuesto", 1),
                              snapshot("Vivo", QDateTime::currentDateTime()), &why));
        // Two sessions left by programs gone: one with its dead lock, one without any.
        for (const char *gone : {"111-a", "222-b"}) {
            QVERIFY(QDir(folder).mkpath(gone));
            // Compared as a QByteArray because == on two char pointers would compare addresses.
            // The lock lies beside the session's folder, under the same name with ".lock", and not
            // inside it.
            if (QByteArray(gone) == "111-a")
                writeDeadLock(QDir(folder).filePath(QString(gone) + ".lock"));
        }
        const QDateTime now = QDateTime::currentDateTime();
        QVERIFY(write(folder + "/111-a/presupuesto-1.cxr", snapshot("Nuevo", now), &why));
        // Dated 60 seconds earlier than "Nuevo" although its file is written later, so the order
        // checked below has to come from the snapshot's own date and not from the file's.
        QVERIFY(write(folder + "/222-b/elemento-4.cxr", snapshot("Viejo", now.addSecs(-60)), &why));
        QFile damaged(folder + "/222-b/factura-2.cxr");
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write("basura");
        damaged.close();
        // A write that was under way when the program died is no file of it.
        QFile partial(folder + "/111-a/presupuesto-1.cxr.AbCdEf");
        QVERIFY(partial.open(QIODevice::WriteOnly));
        partial.close();
        {
            // Another program opening the company now.
            LeftOvers left(folder);
            QStringList names;
            // A file that cannot be read has no snapshot name to show, so it is known by its file
            // name.
            for (const LeftOvers::File &f : left.files())
                names << (f.readable ? f.snapshot.name : QFileInfo(f.path).fileName());
            // The damaged one dates from its file's time, now: after "Viejo".
            QCOMPARE(names.size(), 3);
            // Only the first place is checked: "Nuevo" and the damaged file date from almost the
            // same moment, and either may come before the other.
            QCOMPARE(names.first(), QString("Viejo"));
            QVERIFY(names.contains("Nuevo"));
            QVERIFY(names.contains("factura-2.cxr"));
            QVERIFY(!names.contains("Vivo"));
            // While it has them, a third program finds none of them.
            LeftOvers meanwhile(folder);
            QVERIFY(meanwhile.files().isEmpty());
            for (const LeftOvers::File &f : left.files()) {
                if (!f.readable) {
                    const QString aside = left.keepAside(f);
                    QVERIFY(aside.startsWith(folder + "/apartados/"));
                    QVERIFY(QFile::exists(aside));
                } else if (f.snapshot.name == "Viejo") {
                    left.discard(f);
                }
            }
            // "Nuevo" is left as it was: not dealt with, offered again.
        }
        // Both files of 222-b were dealt with, one discarded and one moved aside, so its folder
        // goes. 111-a still holds "Nuevo" and has to stay.
        QVERIFY(!QDir(folder + "/222-b").exists());
        QVERIFY(QDir(folder + "/111-a").exists());
        {
            // The second argument is the name of the caller's own session, as a program passes it
            // when its session has already begun. The single file found also shows that
            // "apartados" is not taken for a session and the damaged copy is not offered twice.
            LeftOvers again(folder, QFileInfo(running.folder()).fileName());
            QCOMPARE(again.files().size(), 1);
            QCOMPARE(again.files().first().snapshot.name, QString("Nuevo"));
            again.discard(again.files().first());
        }
        // The unfinished file lay in this folder too and was not listed, yet it does not keep the
        // folder from being removed with its last copy.
        QVERIFY(!QDir(folder + "/111-a").exists());
        QVERIFY(!QFile::exists(folder + "/111-a.lock"));
        // The running session, its files and lock untouched all along; ending it takes them.
        QVERIFY(QFile::exists(running.folder() + "/presupuesto-1.cxr"));
        // The path is copied first, so the check after end() does not depend on what folder()
        // gives for a session that is over.
        const QString own = running.folder();
        running.end();
        QVERIFY(!QDir(own).exists());
        // Files are listed as well as folders, so a lock left behind by any of the sessions would
        // make this fail.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
                 QStringList{"apartados"});
    }

    // A folder that cannot be written is told, not taken for a session.
    void aSessionInAFolderThatCannotBeMadeIsTold()
    {
        QTemporaryDir dir;
        // A plain file stands where a parent folder is needed, so the folder cannot be made
        // whoever runs the test; taking away write permission would not stop an administrator.
        QFile file(dir.filePath("archivo"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        Session session;
        QString why;
        QVERIFY(!session.begin(dir.filePath("archivo/recuperacion"), &why));
        QVERIFY(!session.isActive());
        QVERIFY2(why.contains("recuperacion"), qPrintable(why));
        // A session that did not begin has no folder, so write() must refuse and not put the file
        // somewhere else.
        QVERIFY(!session.write("x.cxr", snapshot("x", QDateTime::currentDateTime()), &why));
    }
};

CUADRIX_CORE_TEST_MAIN(TestRecoveryFiles)
#include "tst_recoveryfiles.moc"
