/*
 * Builds small budgets, turns them into a BudgetReport and checks its figures, its pages and the
 * windows that print it. Lines go in through the helpers of the anonymous namespace, either to the
 * company's database, read back with BudgetReport::fromStored or opened in formBudget, or straight
 * into a TreeModel given to BudgetReport::fromTree. BudgetReportDocument then lays the report out
 * on a PDF writer, on TextRecorder, which keeps the painted texts, or in a file whose bytes are
 * examined. The cases share one test company, opened once in initTestCase; init empties its budget
 * tables before each case, so codes can be used again. Window cases arm their answers before the
 * click that opens the modal dialog.
 */
#include "databaseprobe.h"
#include "dialogs.h"
#include "testmain.h"
#include "ui_formbudget.h"

#include "core/base/money.h"
#include "core/base/numberwords.h"
#include "core/budget/budgetlines.h"
#include "core/budget/budgetsummary.h"
#include "core/budget/treemodel.h"
#include "core/catalogue/elementclass.h"
#include "core/data/budgetdao.h"
#include "core/data/connections.h"
#include "core/data/elementdao.h"
#include "core/data/enterprisedao.h"
#include "core/data/picture.h"
#include "core/data/statement.h"
#include "core/data/thirddao.h"
#include "core/report/budgetreport.h"
#include "ui/budget/formbudget.h"
#include "ui/report/budgetreportdocument.h"
#include "ui/report/dialogprintdocuments.h"
#include "ui/ribbon/saribbonbar.h"
#include "ui/ribbon/saribboncategory.h"
#include "ui/ribbon/saribbonpannel.h"
#include "ui/ribbon/saribbontoolbutton.h"
#include "ui/workspace/mainwindow.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>

using namespace cuadrix::test;
namespace C = BudgetColumn;
using Lines = QVector<BudgetDAO::LineData>;
// QTest::addColumn and QFETCH carry values in a QVariant, which needs the type declared to the
// meta-type system. The macro must stand at global scope, so the aliases are out here and not in
// the anonymous namespace below.
Q_DECLARE_METATYPE(Lines)
using Figures = QVector<double>;
Q_DECLARE_METATYPE(Figures)
using Selection = BudgetReport::Selection;
Q_DECLARE_METATYPE(Selection)
Q_DECLARE_METATYPE(BudgetReport::LongTexts)

namespace {
// The name initTestCase stores for the company; the header, the summary and the ribbon cases use
// it again, so a change here reaches all of them.
const char companyName[] = "Reformas Prueba S.L.";

// DatabaseProbe opens this path, so the helpers and cases that use it look at the same database
// that the report code reaches through Connections::company().
QString companyPath()
{
    return Connections::company().databaseName();
}

// No code, type or price is set. The unit decides how the report treats the line: without one it
// shows only the subtotal of its children, with one it is a unit of work whose price is the sum of
// its children and whose amount is that price times the quantity.
BudgetDAO::LineData chapter(int id, int parent, const QString &title, double quantity = 1,
                            const QString &unit = QString())
{
    BudgetDAO::LineData l;
    l.id = id;
    l.elementIndex = parent;
    l.elementTitle = title;
    l.unitAmount = quantity;
    l.unit = unit;
    return l;
}

// Profit and discount are percentages: a price of 99.99 with a profit of 10 sells at 109.99. The
// title is made from the code ("Partida L30" for L30), and the pagination cases look lines up on
// the page by that title.
BudgetDAO::LineData item(int id, int parent, const QString &code, double quantity, double price,
                         double profit = 0, double discount = 0,
                         const QString &description = QString())
{
    BudgetDAO::LineData l;
    l.id = id;
    l.elementIndex = parent;
    l.elementCode = code;
    l.elementType = "MT";
    l.elementTitle = "Partida " + code;
    l.elementDescription = description;
    l.unitAmount = quantity;
    l.unit = "m2";
    l.price = price;
    l.benefit = profit;
    l.discount = discount;
    return l;
}

// The way the element form stores a description.
QString asHtml(const QString &plain)
{
    QTextEdit edit;
    edit.setPlainText(plain);
    return edit.toHtml();
}

// `chapters` chapters of `perChapter` lines each, the chapter's own line included: varied
// quantities, prices, profits and discounts, and descriptions in plain text and in HTML.
Lines largeBudget(int chapters, int perChapter)
{
    Lines lines;
    int id = 0;
    const QString html = asHtml("Suministro y colocación según planos.\nIncluye medios auxiliares, "
                                "limpieza y retirada de escombros a vertedero autorizado.");
    for (int c = 0; c < chapters; ++c) {
        // The chapter takes the first of the perChapter places and the inner loop starts at 1, so
        // 20 chapters of 30 make 600 lines, not 620. Ids run on through the whole budget because
        // the children point at their chapter by id.
        const int chapterId = ++id;
        lines << chapter(chapterId, 0, QString("Capítulo %1 de la obra").arg(c + 1));
        for (int i = 1; i < perChapter; ++i) {
            QString description;
            // The test for 4 goes first and wins where both would hold, as at 36. With 30 lines in
            // a chapter, seven get plain text (4 to 28), three get HTML (9, 18 and 27) and the
            // others have no description.
            if (i % 4 == 0)
                description = QString("Texto de la partida %1, con sus condiciones de ejecución, "
                                      "medición y abono.")
                                  .arg(id);
            else if (i % 9 == 0)
                description = html;
            ++id;
            // Codes are padded to six digits, EL000002 for the first line. Quantities go round
            // from 1.25 to 8.75, profits through 0, 5 and 10, and each fourth line has a discount
            // of 2.5, so row heights and roundings differ along the budget.
            lines << item(id, chapterId, QString("EL%1").arg(id, 6, 10, QChar('0')),
                          1.25 * (i % 7 + 1), 3.335 + 0.77 * i, (i % 3) * 5, i % 4 == 0 ? 2.5 : 0,
                          description);
        }
    }
    return lines;
}

// Three chapters, one line with a long description: the report shown in the README.
Lines threeChapters()
{
    // Stored as HTML with two paragraphs, so the report has to strip the markup and wrap the text
    // over several lines.
    const QString longText =
        asHtml("Solado con baldosa de gres porcelánico de 60x60 cm, colocado con adhesivo "
               "cementoso C2TE sobre recrecido de mortero, incluso rejuntado con mortero de "
               "juntas, cortes, piezas especiales, limpieza final y protección del pavimento "
               "hasta la entrega de la obra.\nMedida la superficie realmente ejecutada, "
               "descontando huecos mayores de 0,5 m2.");
    return {chapter(1, 0, "Demoliciones"),
            item(2, 1, "DEM010", 24.5, 6.2, 0, 0, "Demolición de alicatado con medios manuales."),
            item(3, 1, "DEM020", 12, 4.85),
            chapter(4, 0, "Albañilería"),
            item(5, 4, "ALB010", 18.75, 21.4, 10),
            item(6, 4, "ALB020", 32, 27.33, 10, 0, longText),
            item(7, 4, "ALB030", 3, 145, 10, 5),
            chapter(8, 0, "Instalaciones"),
            item(9, 8, "FON010", 1, 680, 15),
            item(10, 8, "ELE010", 14, 18.9, 15)};
}

// Factors fill the row from the first place on; those not given keep the row's defaults, and
// std::nullopt leaves a gap in the middle, as in {-1, 0.9, std::nullopt, 2.15}. std::copy checks
// no bounds, so the list must not be longer than the row's factors.
MeasureRow measure(int kind, const QString &comment,
                   std::initializer_list<std::optional<double>> factors = {})
{
    MeasureRow row;
    row.kind = kind;
    row.comment = comment;
    std::copy(factors.begin(), factors.end(), row.factors.begin());
    return row;
}

// Starts from item() and replaces its type, title and unit. Labour (MO) and machinery (MQ) are
// counted in hours, a percentage line in "%", and any other type in pieces (ud).
BudgetDAO::LineData part(int id, int parent, const QString &code, const QString &type,
                         double quantity, double price, const QString &title)
{
    BudgetDAO::LineData l = item(id, parent, code, quantity, price);
    l.elementType = type;
    l.elementTitle = title;
    l.unit = type == "MO" || type == "MQ" ? "h" : type == "%" ? "%" : "ud";
    return l;
}

// A unit of work priced by its parts: labour, machinery, materials and a percentage of
// small means (a share of the parts before it), each under the unit's line.
Lines composedUnit(int &id, int parent, const QString &code, const QString &title, double quantity,
                   const QString &unit, const QVector<double> &parts,
                   const QString &material = QString())
{
    // The unit's own line has a unit of measure but no price: its price comes from the lines under
    // it. id is taken by reference and moved on for each line made, so the caller goes on
    // numbering from where this stops.
    BudgetDAO::LineData u = chapter(++id, parent, title, quantity, unit);
    u.elementCode = code;
    u.elementDescription = "Ejecución de " + title.toLower() +
                           " según proyecto.\nMedida la "
                           "superficie ejecutada.";
    Lines lines{u};
    // Kept apart because id moves on with the next line, while the parts must all hang from the
    // unit.
    const int unitId = id;
    lines << part(++id, unitId, "MO001", "MO", parts.at(0), 19.85,
                  "Oficial de primera de la construcción");
    lines << part(++id, unitId, "MQ001", "MQ", parts.at(1), 4.2,
                  "Pequeña maquinaria y herramientas");
    // A unit without materials, such as the demolition, gets no material line. The result is then
    // four lines long and not five, which matters to callers that count back from the end of their
    // list. parts must hold three values in either case.
    if (parts.at(2) != 0)
        lines << part(++id, unitId, "MT" + code.left(3), "MT", parts.at(2), 12.37, material);
    // Small means: 2 % of what the labour, the machinery and the materials come to.
    const double base =
        Money::roundTo(parts.at(0) * 19.85 + parts.at(1) * 4.2 + parts.at(2) * 12.37);
    lines << part(++id, unitId, "%MA", "%", 0.02, base, "Medios auxiliares");
    return lines;
}

// A reform of three chapters: units of work made of their parts, a simple one, one priced from
// the catalogue's composition of its code, one that comes twice; indirect costs of 3 %.
Lines deliveredBudget()
{
    // One counter numbers all the lines. The first chapter gets id 1, which is the literal parent
    // used for the two units under it; the later chapters keep their ids in second and third
    // because composedUnit moves id on.
    int id = 0;
    Lines lines{chapter(++id, 0, "Demoliciones")};
    lines << composedUnit(id, 1, "DEM010", "Demolición de alicatado", 24.5, "m2", {0.35, 0.1, 0});
    BudgetDAO::LineData simple = item(++id, 1, "DEM020", 3, 48);
    simple.elementType = "OT";
    simple.elementTitle = "Desmontaje de sanitarios";
    simple.unit = "ud";
    // The sheet comes to the stored quantity, 1 + 2 = 3, so the line has the same amount whether
    // the stored figure or the sheet is used.
    simple.measures = {measure(MeasureRow::Normal, "Baño principal", {1}),
                       measure(MeasureRow::Normal, "Aseos", {2})};
    lines << simple;
    const int second = ++id;
    lines << chapter(second, 0, "Alicatados y solados");
    lines << composedUnit(id, second, "ALI010", "Alicatado cerámico", 28.4, "m2",
                          {0.45, 0.05, 1.05}, "Azulejo cerámico de 20x20 cm");
    lines << composedUnit(id, second, "SOL010", "Solado de gres", 16.2, "m2", {0.4, 0.08, 1.1},
                          "Baldosa de gres porcelánico de 60x60 cm");
    // SOL010 has materials, so the call above added five lines and the fifth from the end is the
    // unit itself. Its sheet gives 1 × 4.5 × 3.6 = 16.2, the quantity it was made with. Adding a
    // line before this one would move the index.
    lines[lines.size() - 5].measures = {measure(MeasureRow::Normal, "Cocina", {1, 4.5, 3.6})};
    const int third = ++id;
    lines << chapter(third, 0, "Fontanería");
    // From the catalogue: 3,5 h at 22,10 and a tap at 85,00 make 162,35; with 3 % CI 167,22.
    BudgetDAO::LineData tap = item(++id, third, "FON010", 2, 167.22);
    // This line has no parts under it in the budget, so its breakdown has to come from the
    // catalogue's composition of FON010, which storeCatalogueTap stores.
    tap.elementType = "CO";
    tap.elementTitle = "Grifo monomando";
    tap.unit = "ud";
    lines << tap;
    // The same code and parts as the first unit, with another quantity. The price tables have to
    // list it once, while the budget counts both lines.
    lines << composedUnit(id, third, "DEM010", "Demolición de alicatado", 6, "m2", {0.35, 0.1, 0});
    return lines;
}

// init() empties the budget tables but not the catalogue, so from the second call on the tap is
// already there and nothing is stored. The three elements are created before the two links that
// join them, and the chain stops at the first failure. qFatal ends the run, since a QVERIFY in a
// helper would only return from the helper.
void storeCatalogueTap()
{
    if (ElementDAO::exists("FON010"))
        return;
    if (!ElementDAO::create(
            {"MOFON", "Oficial fontanero", QString(), "h", ElementClasses::Manpower, 22.1}) ||
        !ElementDAO::create(
            {"MTGRI", "Grifo monomando cromado", QString(), "ud", ElementClasses::Material, 85}) ||
        !ElementDAO::create(
            {"FON010", "Grifo monomando", QString(), "ud", ElementClasses::Composed, 162.35}) ||
        !ElementDAO::addCompositionElement("FON010", "MOFON", 3.5) ||
        !ElementDAO::addCompositionElement("FON010", "MTGRI", 1))
        qFatal("cannot store the catalogue's tap");
}

// Stores deliveredBudget() as a whole document, with the two percentages that decide whether the
// budget ends at its PEM. The customer's name is left empty and only the code given. The indirect
// costs of 3 match the 3 % already inside the tap's price of 167.22.
void storeDelivered(const QString &code, double generalExpenses = 13, double industrialProfit = 6)
{
    storeCatalogueTap();
    BudgetDocument document;
    document.header.type = "PR";
    document.header.code = code;
    document.header.title = "Reforma de baño y cocina";
    document.header.customerCode = "CLI001";
    document.header.customerName = "";
    document.header.indirectCosts = 3;
    document.header.generalExpenses = generalExpenses;
    document.header.industrialProfit = industrialProfit;
    document.lines = BudgetRows::tree(deliveredBudget());
    QString problem;
    if (!BudgetDAO::save(document, QString(), &problem))
        qFatal("cannot store %s: %s", qPrintable(code), qPrintable(problem));
}

// Every document of the set, in order.
Selection wholeSet(BudgetReport::LongTexts texts = BudgetReport::LongTexts::Full)
{
    // measuresInBudget stays at its default, so the sheets are printed by the measurements
    // document and not asked for in the budget.
    Selection s;
    s.documents = BudgetReport::allDocuments();
    s.texts = texts;
    return s;
}

// Every text painted on the pages, in order, with a blank between.
QString allTexts(const QVector<QStringList> &pages)
{
    QStringList texts;
    for (const QStringList &page : pages)
        texts += page;
    return texts.join(' ');
}

// The text pdftotext reads on one page of a PDF file.
QString pdfPageText(const QString &file, int page)
{
    // Pages count from 1 here, while BudgetReportDocument counts from 0, so callers add one. The
    // first and last page are the same, which limits the text to one page, and the final "-" sends
    // it to standard output. The program has to be installed: if it cannot start, waitForFinished
    // returns false and the run ends.
    QProcess p;
    p.start("pdftotext",
            {"-layout", "-f", QString::number(page), "-l", QString::number(page), file, "-"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        qFatal("pdftotext failed on %s", qPrintable(file));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Writes the header and then one line at a time, in contrast to storeMeasured and storeDelivered,
// which save a whole document. The lines are taken by value because each one gets the budget's
// code before it is stored.
void storeBudget(const QString &code, const QString &title, Lines lines, int tax = 0,
                 const QString &customerCode = QString(), const QString &customerName = QString())
{
    // One transaction covers the header and its lines; it is committed only after all of them have
    // been accepted.
    Transaction t(Connections::company());
    BudgetDAO::Data d;
    d.type = "PR";
    d.code = code;
    d.title = title;
    // Both columns refuse NULL.
    d.customerCode = customerCode.isNull() ? QString("") : customerCode;
    d.customerName = customerName.isNull() ? QString("") : customerName;
    d.tax = tax;
    d.validUntil = QDate(2026, 3, 31);
    if (!BudgetDAO::create(d))
        qFatal("cannot store %s", qPrintable(code));
    for (BudgetDAO::LineData &l : lines) {
        l.documentCode = code;
        if (!BudgetDAO::createLine(l))
            qFatal("cannot store a line of %s", qPrintable(code));
    }
    t.commit();
}

// Makes a report without touching the database: the lines go into a tree model as the form would
// hold them, and the header has only a code, a title and a tax rate. Parents must appear in the
// list under the ids their children name.
BudgetReport reportOf(const Lines &lines, int tax = 0)
{
    TreeModel model(TreeModel::budgetHeaders(), QString());
    BudgetLines::load(model, lines);
    BudgetDAO::Data header;
    header.code = "(PRO9)";
    header.title = "Obra";
    header.tax = tax;
    return BudgetReport::fromTree(model, header);
}

// Whole cents can be added and compared exactly, which doubles cannot. A half cent is not settled
// here: 1.005 × 100 is slightly under 100.5 in a double and gives 100, so checks such as that of a
// priced row's amount go through Money::roundTo first.
qint64 cents(double amount)
{
    return qRound64(amount * 100);
}

// Page objects of a PDF ("/Type /Page", not the page tree's "/Type /Pages").
int pdfPages(const QByteArray &pdf)
{
    // Scans the raw bytes, so it finds only page objects written uncompressed. Blanks after
    // "/Type" are skipped, and the character after "/Page" must not be a letter or digit: "/Type
    // /Page" followed by a line break counts, "/Type /Pages" does not. The size test keeps the
    // look at that character inside the array.
    int n = 0;
    for (int at = pdf.indexOf("/Type"); at >= 0; at = pdf.indexOf("/Type", at + 1)) {
        int i = at + 5;
        while (i < pdf.size() && std::isspace(static_cast<unsigned char>(pdf[i])))
            ++i;
        if (pdf.mid(i, 5) == "/Page" &&
            (i + 5 >= pdf.size() || !std::isalnum(static_cast<unsigned char>(pdf[i + 5]))))
            ++n;
    }
    return n;
}

// Trimmed first, because a line break may follow the end marker.
bool isPdf(const QByteArray &bytes)
{
    return bytes.startsWith("%PDF-") && bytes.trimmed().endsWith("%%EOF");
}

// The page count a PDF writer lays the report out on.
int layoutPages(const BudgetReport &report)
{
    // Lays out on a writer of its own and paints nothing, so the count does not depend on any
    // earlier layout of the report. setupPage comes before layout, as in the other cases, so the
    // counts can be compared with each other.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    BudgetReportDocument::setupPage(&writer);
    BudgetReportDocument document(report);
    return document.layout(&writer);
}

QByteArray logoPng()
{
    QImage image(360, 140, QImage::Format_ARGB32);
    image.fill(QColor(31, 59, 99));
    QPainter p(&image);
    p.setPen(Qt::white);
    QFont f("DejaVu Sans");
    f.setPixelSize(64);
    f.setBold(true);
    p.setFont(f);
    p.drawText(image.rect(), Qt::AlignCenter, "RP");
    // The painter has to be finished with the image before the image is encoded.
    p.end();
    return encodePicture(image);
}

// Answers the documents dialog that "Imprimir" and "Exportar PDF" open with its `button`
// ("buttonPreview", "buttonExportPdf"), once `choose` has set it; `next`, when given, answers
// the window that comes after it.
void answerDocuments(const char *button, std::function<void(DialogPrintDocuments *)> choose = {},
                     std::function<void(QWidget *)> next = {})
{
    // Only arms the answer, so it must be called before the click or command that opens the
    // dialog. The handler runs after this function has returned, hence the capture by copy. Local
    // variables that a caller's own lambdas take by reference have to live until the click is
    // over.
    onNextModal([=](QWidget *modal) {
        auto *dialog = qobject_cast<DialogPrintDocuments *>(modal);
        if (!dialog)
            return;
        if (choose)
            choose(dialog);
        // Armed before the button is pressed: the press closes this dialog, and the window that
        // follows may open before control comes back here.
        if (next)
            onNextModal(next);
        QTest::mouseClick(dialog->findChild<QPushButton *>(button), Qt::LeftButton);
    });
}

// A budget with its lines' measurement sheets, stored as the budget form saves one.
void storeMeasured(const QString &code, const Lines &lines, int decimals)
{
    // Saves header and lines together through BudgetDAO::save. decimals is the number of decimals
    // the sheets are worked out at, and it changes the quantities: a partial of 0.125 stays as it
    // is at three decimals and becomes 0.13 at two.
    BudgetDocument document;
    document.header.type = "PR";
    document.header.code = code;
    document.header.title = "Mediciones";
    document.header.customerCode = "";
    document.header.customerName = "";
    document.header.measureDecimals = decimals;
    document.lines = BudgetRows::tree(lines);
    QString problem;
    if (!BudgetDAO::save(document, QString(), &problem))
        qFatal("cannot store %s: %s", qPrintable(code), qPrintable(problem));
}

// A PDF writer that keeps the texts painted on it, page by page, and writes nothing: what a
// reader of the printed pages would find on each.
class TextRecorder : public QPdfWriter
{
public:
    // One empty page is there from the start, because a painter begins on the first page without
    // asking for it; newPage is called from the second page on.
    explicit TextRecorder(QIODevice *device) : QPdfWriter(device), m_pages(1) {}

    bool newPage() override
    {
        m_pages.append(QStringList());
        return true;
    }
    const QVector<QStringList> &pages() const { return m_pages; }

protected:
    // QPainter asks its device for the engine to paint with, and returning this one is what sends
    // the texts to m_pages. The method is const but has to give a pointer that can be written
    // through, so m_engine is mutable.
    QPaintEngine *paintEngine() const override { return &m_engine; }

private:
    class Engine : public QPaintEngine
    {
    public:
        // AllFeatures tells QPainter that this engine needs nothing emulated, so text arrives at
        // drawTextItem as text and not as outlines.
        explicit Engine(TextRecorder *recorder) : QPaintEngine(AllFeatures), m_recorder(recorder) {}
        // QPainter gives up on a device whose engine returns false here.
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        // Lines, fills and pictures are dropped; only the texts are wanted.
        void drawPath(const QPainterPath &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        // Adds one entry for each item painted. A text wrapped over lines comes as several items,
        // so a check of a long text joins the entries with a blank, while a short label can be
        // looked up as one exact entry.
        void drawTextItem(const QPointF &, const QTextItem &item) override
        {
            m_recorder->m_pages.last().append(item.text());
        }
        Type type() const override { return User; }

    private:
        TextRecorder *m_recorder;
    };

    // Constructed before m_pages, which is declared after it. That works because the engine only
    // keeps the pointer and does not use the pages until something is painted.
    mutable Engine m_engine{this};
    QVector<QStringList> m_pages;
};

// The texts of each page of the report, as it prints them.
QVector<QStringList> printedPages(const BudgetReport &report)
{
    // Prints the whole report on the recorder and insists that the pages painted are as many as
    // the layout announced, so a caller can use page numbers from either. Pages are counted from
    // 0.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    TextRecorder recorder(&buffer);
    BudgetReportDocument::setupPage(&recorder);
    BudgetReportDocument document(report);
    if (!document.print(&recorder))
        qFatal("the report cannot be printed");
    if (recorder.pages().size() != document.pageCount())
        qFatal("%d pages painted of %d", int(recorder.pages().size()), document.pageCount());
    return recorder.pages();
}

// The texts painted on the pages of one document of the set.
QStringList documentTexts(const BudgetReport &report, BudgetReport::Document d)
{
    // The texts come from a printed copy and the page range from a second layout on a plain PDF
    // writer. The two fit together because both writers are set up alike and the layout gives the
    // same pages each time.
    const QVector<QStringList> pages = printedPages(report);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    BudgetReportDocument::setupPage(&writer);
    BudgetReportDocument document(report);
    document.layout(&writer);
    QStringList texts;
    const int first = document.firstPageOf(d);
    for (int p = first; p < first + document.pageCountOf(d); ++p)
        texts += pages.at(p);
    return texts;
}

// The pages `text` is painted on, one for each time it is.
QVector<int> pagesOf(const QVector<QStringList> &pages, const QString &text)
{
    // Looks for whole painted entries, not for parts of them. A text painted twice on page 3 and
    // once on page 5 gives {3, 3, 5}, so comparing with a one-element list also proves that it was
    // painted only once.
    QVector<int> found;
    for (int page = 0; page < pages.size(); ++page)
        found += QVector<int>(int(pages.at(page).count(text)), page);
    return found;
}

void setLogo(const QByteArray &logo)
{
    DatabaseProbe probe(companyPath());
    QSqlQuery q(probe.database());
    q.prepare("UPDATE ENTERPRISESINFO SET LOGO1 = :LOGO");
    // A null array is bound as a NULL of binary type, which is how "no logo" is stored; anything
    // else is written byte for byte, even if it is not a picture.
    q.bindValue(":LOGO", logo.isNull() ? QVariant(QVariant::ByteArray) : QVariant(logo));
    if (!q.exec())
        qFatal("cannot set the logo");
}
} // namespace

// The printed budget: its totals and tax, the chapters' subtotals, the indirect costs, the long
// texts, unsaved changes printed, the pagination (the same every time; a row never split
// unless taller than a page; a sheet running on over pages), the set of documents numbered
// across its pages, the dialog's memory per company, safe file names, and the form's and the
// ribbon's buttons for print and PDF. bench_report times the same 600-line budget.
class TestReport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_files;

    // Finds the panel by what it holds: the home category is searched for a button whose action is
    // actionPrintBudget. Gives nullptr when there is none, which the caller checks before using
    // it.
    SARibbonPannel *printPannel(MainWindow &window) const
    {
        for (SARibbonCategory *c : window.ribbonBar()->categoryPages()) {
            if (c->objectName() != "categoryHome")
                continue;
            for (SARibbonPannel *p : c->pannelList()) {
                for (QWidget *w : p->items()) {
                    auto *button = qobject_cast<SARibbonToolButton *>(w);
                    if (button && button->defaultAction()->objectName() == "actionPrintBudget")
                        return p;
                }
            }
        }
        return nullptr;
    }

private slots:
    // Runs once, before the first case. The company's details and the two clients stay for the
    // whole run, so a case that changes them has to put them back.
    void initTestCase()
    {
        openTestCompany("B60000006");
        EnterpriseDAO::Data company;
        company.name = companyName;
        company.cif = "B60000006";
        company.address = "Calle Mayor, 12";
        company.postcode = "50001";
        company.city = "Zaragoza";
        company.province = "Zaragoza";
        company.phone = "976 000 000";
        company.email = "obras@reformasprueba.es";
        company.logo1 = logoPng();
        QVERIFY(EnterpriseDAO::insertDetails(Connections::company(), company, "test details:"));

        ThirdDAO::Data client;
        client.name = "Juana López Sanz";
        client.cif = "12345678Z";
        client.clientState = 2;
        // This client can be found by its own code. The second one below gets no client code, so a
        // budget can only point at it by its tax code.
        client.clientCode = "CLI001";
        client.address = "Avenida de la Paz, 3, 2.º B";
        client.postcode = "50008";
        client.city = "Zaragoza";
        QVERIFY(ThirdDAO::create(client));
        ThirdDAO::Data other;
        other.name = "Construcciones Ebro S.A.";
        other.cif = "A50111222";
        other.clientState = 2;
        other.city = "Huesca";
        QVERIFY(ThirdDAO::create(other));
    }

    // Runs before each case and before each data row of a case. Without it the second row of a
    // table would find its budget code already stored. Lines and measurement sheets have tables of
    // their own and are emptied too.
    void init()
    {
        DatabaseProbe probe(companyPath());
        probe.exec("DELETE FROM SALEPROPOSAL");
        probe.exec("DELETE FROM SALEPROPOSALDATA");
        probe.exec("DELETE FROM SALEPROPOSALMEASURE");
        // Each case is a first file dialog: it starts in the documents folder.
        MApplication::instance()->settings()->remove("dialogs/lastFolder");
    }

    void totalsAndTaxAreTheBudgets_data()
    {
        QTest::addColumn<Lines>("lines");
        // What the budget holds and what the report should use are separate columns: a stored 0
        // stands for no rate of its own, and the report then applies 21 %.
        QTest::addColumn<int>("storedTax");
        QTest::addColumn<int>("rate");
        // The amounts are compared as printed. In the first row 1.01 + 20.50 + 109.99 = 131.50,
        // whose 21 % is 27.615, printed as 27.62, and the total is 159.12. In the second 49.38 +
        // 19.00 + 7.98 = 76.36, with a tax of 7.636, printed as 7.64.
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("tax");
        QTest::addColumn<QString>("total");
        // 3 × 0,335 = 1,005 → 1,01; 2 × 10,25 = 20,50; 99,99 + 10 % = 109,989 → 109,99.
        QTest::newRow("lines rounded to the cent, default rate")
            << Lines{item(1, 0, "A", 3, 0.335), item(2, 0, "B", 2, 10.25),
                     item(3, 0, "C", 1, 99.99, 10)}
            << 0 << 21 << "131,50 €"
            << "27,62 €"
            << "159,12 €";
        // 4 × 12,345 = 49,38; 2,5 × (8 − 5 % = 7,60) = 19,00; 7 × (1,111 + 3 % = 1,14) = 7,98.
        QTest::newRow("chapters with profit and discount, 10 %")
            << Lines{chapter(1, 0, "Uno"), item(2, 1, "A", 4, 12.345),
                     item(3, 1, "B", 2.5, 8, 0, 5), chapter(4, 0, "Dos"),
                     item(5, 4, "C", 7, 1.111, 3)}
            << 10 << 10 << "76,36 €"
            << "7,64 €"
            << "84,00 €";
        // 4 % of 250 is 10, with no rounding involved.
        QTest::newRow("reduced rate") << Lines{item(1, 0, "A", 1, 250)} << 4 << 4 << "250,00 €"
                                      << "10,00 €"
                                      << "260,00 €";
    }

    void totalsAndTaxAreTheBudgets()
    {
        QFETCH(Lines, lines);
        QFETCH(int, storedTax);
        storeBudget("(PRO1)", "Totales", lines, storedTax);

        BudgetReport stored;
        QVERIFY(BudgetReport::fromStored("(PRO1)", &stored));
        QTEST(stored.taxRate, "rate");
        QTEST(Money::format(stored.base), "base");
        QTEST(Money::format(stored.tax), "tax");
        QTEST(Money::format(stored.total), "total");

        // The form prices the same lines to the same double; what it prints agrees too.
        formBudget form(QString(), 0);
        form.openDocument("(PRO1)");
        // Compared with == inside QVERIFY on purpose: QCOMPARE accepts doubles that are only
        // nearly equal, and here the form and the report have to give the very same value.
        QVERIFY(stored.base == form.price());
        const BudgetReport shown = form.report();
        QVERIFY(shown.base == stored.base);
        QVERIFY(shown.tax == stored.tax);
        QVERIFY(shown.total == stored.total);

        // Saved by the form, the budget keeps its rate, and its price is the report's base.
        form.save();
        QVERIFY(form.lastSaveSucceeded());
        DatabaseProbe probe(companyPath());
        // For the first row this has to be still 0: the 21 % that the report applied must not be
        // written back into the budget.
        QCOMPARE(probe.scalar("SELECT TAX FROM SALEPROPOSAL WHERE CODE = '(PRO1)'").toInt(),
                 storedTax);
        QVERIFY(probe.scalar("SELECT PRICE FROM SALEPROPOSAL WHERE CODE = '(PRO1)'").toDouble() ==
                stored.base);
    }

    void chaptersCarryTheirSubtotals()
    {
        // A chapter with a sub-chapter, a unit of work priced by its parts, a loose line and
        // blank lines, which are not printed.
        Lines lines{chapter(1, 0, "Estructura"),     chapter(2, 1, "Cimentación"),
                    item(3, 2, "HOR", 3.5, 92.4, 8), item(4, 2, "ACE", 140, 1.23, 8, 2),
                    item(5, 1, "ENC", 22, 17.75),    chapter(6, 0, "Muro", 12, "m2"),
                    item(7, 6, "LAD", 1.05, 10.25),  item(8, 6, "OFI", 0.5, 18.5, 12),
                    item(9, 0, "SUE", 1, 48.9)};
        // A number of its own replaces the automatic one but still takes its place in the count:
        // the line prints as 1.1.A and its next sibling as 1.1.2.
        lines[2].nodeIndex = "1.1.A";
        TreeModel model(TreeModel::budgetHeaders(), QString());
        BudgetLines::load(model, lines);
        // Leaves one blank line between the first chapter and the wall, and two at the head of the
        // first chapter. From here on row 1 of the top level is the blank one, the wall is row 2
        // and the loose line row 3.
        model.insertRows(1, 1);
        model.insertRows(0, 2, model.index(0, 0));
        BudgetDAO::Data header;
        header.code = "(PRO9)";
        const BudgetReport r = BudgetReport::fromTree(model, header);

        // Each entry is level, number and code, then the chapter mark. Chapters here have no code,
        // which leaves two blanks in a row. The wall counts as a chapter although it has a price.
        QStringList shape;
        for (const BudgetReport::Row &row : r.rows)
            shape << QString("%1 %2 %3%4")
                         .arg(row.level)
                         .arg(row.index, row.code, row.chapter ? " capítulo" : "");
        QCOMPARE(shape,
                 QStringList({"0 1  capítulo", "1 1.1  capítulo", "2 1.1.A HOR", "2 1.1.2 ACE",
                              "1 1.2 ENC", "0 2  capítulo", "1 2.1 LAD", "1 2.2 OFI", "0 3 SUE"}));

        // The tree shows each line's number as it prints; a blank line has none, and filling
        // it numbers it and the lines after it.
        const std::function<QStringList(const QModelIndex &)> shown = [&](const QModelIndex &p) {
            // Goes through the tree depth first, blanks included, in the order the form shows. It
            // calls itself, so it has to be a named std::function and not an auto lambda.
            QStringList numbers;
            for (int row = 0; row < model.rowCount(p); ++row) {
                const QModelIndex line = model.index(row, C::Index, p);
                numbers << (BudgetLines::isBlank(model, line) ? "·" : line.data().toString());
                numbers += shown(line);
            }
            return numbers;
        };
        QCOMPARE(shown(QModelIndex()), QStringList({"1", "·", "·", "1.1", "1.1.A", "1.1.2", "1.2",
                                                    "·", "2", "2.1", "2.2", "3"}));
        QVERIFY(model.index(1, C::Index).data().toString().isEmpty());
        // Giving the blank line a title makes it chapter 2, so the wall goes from 2 to 3 and its
        // first part from 2.1 to 3.1. Emptying the title below takes the numbers back.
        model.setData(model.index(1, C::Title), "Movimiento de tierras");
        QCOMPARE(model.index(1, C::Index).data().toString(), QString("2"));
        QCOMPARE(model.index(2, C::Index).data().toString(), QString("3"));
        QCOMPARE(model.index(0, C::Index, model.index(2, 0)).data().toString(), QString("3.1"));
        model.setData(model.index(1, C::Title), "");
        QCOMPARE(model.index(2, C::Index).data().toString(), QString("2"));

        // Each chapter is the sum of the lines right under it, to the cent; a priced line (a
        // unit of work has a unit) is its quantity times its price as printed.
        for (int i = 0; i < r.rows.size(); ++i) {
            if (r.rows[i].priced) {
                QCOMPARE(cents(r.rows[i].amount),
                         cents(Money::roundTo(r.rows[i].quantity * r.rows[i].price)));
                continue;
            }
            qint64 sum = 0;
            // The rows are flat, in print order, so the children of row i are the rows after it
            // until the level drops back to its own. Only those one level down are added: deeper
            // ones are already inside their sub-chapter's amount. For the first chapter that is
            // 531.27 + 390.50 = 921.77.
            for (int j = i + 1; j < r.rows.size() && r.rows[j].level > r.rows[i].level; ++j) {
                if (r.rows[j].level == r.rows[i].level + 1)
                    sum += cents(r.rows[j].amount);
            }
            QCOMPARE(cents(r.rows[i].amount), sum);
        }
        // By hand: HOR 3,5 × (92,40 + 8 % = 99,79) = 349,27; ACE 140 × (1,23 + 8 % − 2 % =
        // 1,30) = 182,00; ENC 390,50. Muro: 12 m2 of 1,05 × 10,25 = 10,76 and 0,5 × (18,50 +
        // 12 % = 20,72) = 10,36, so 12 × 21,12.
        QCOMPARE(Money::format(r.rows[1].amount), QString("531,27 €"));
        QCOMPARE(Money::format(r.rows[0].amount), QString("921,77 €"));
        QCOMPARE(Money::format(r.rows[5].amount), QString("253,44 €"));
        QCOMPARE(r.rows[5].price, 21.12);

        // A chapter without a unit shows only its subtotal; a unit of work shows its price.
        QVERIFY(!r.rows[0].priced);
        QVERIFY(r.rows[5].priced);
        QCOMPARE(r.rows[5].quantity, 12.0);
        QCOMPARE(cents(r.rows[5].price * r.rows[5].quantity), cents(r.rows[5].amount));
        // A line's price is its sale price per unit, to the cent.
        QCOMPARE(r.rows[3].price, 1.30);

        // The summary has one entry for each top-level line, the loose one included, and the
        // entries add up to the base: 921.77 + 253.44 + 48.90 = 1224.11.
        QCOMPARE(r.chapters.size(), 3);
        qint64 summary = 0;
        for (const BudgetReport::ChapterTotal &c : r.chapters)
            summary += cents(c.amount);
        QCOMPARE(summary, cents(r.base));
        QCOMPARE(r.chapters[1].title, QString("Muro"));
        QCOMPARE(cents(r.chapters[1].amount), cents(r.rows[5].amount));
    }

    // A budget whose prices include indirect costs (one from a BC3 file) says so under its
    // totals; one without says nothing of them.
    void indirectCostsAreStated()
    {
        storeBudget("(PRO7)", "Con costes indirectos", threeChapters());
        BudgetReport plain;
        QVERIFY(BudgetReport::fromStored("(PRO7)", &plain));
        QVERIFY(plain.notes().isEmpty());
        BudgetDAO::Data d;
        QVERIFY(BudgetDAO::readByCode("(PRO7)", d));
        // Changed straight in the stored header, leaving the lines alone. The prices already
        // include these costs, so only the note appears and the total below stays as it was.
        d.indirectCosts = 3;
        QVERIFY(BudgetDAO::update(d));
        BudgetReport r;
        QVERIFY(BudgetReport::fromStored("(PRO7)", &r));
        QCOMPARE(r.notes(), QStringList{"Los precios de las unidades de obra incluyen un 3,00 % "
                                        "de costes indirectos."});
        QCOMPARE(r.total, plain.total);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString file = folder.filePath("costes-indirectos.pdf");
        QString error;
        QVERIFY2(BudgetReportDocument::writePdf(r, file, &error), qPrintable(error));
        QFile pdf(file);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        QCOMPARE(pdfPages(pdf.readAll()), 1);
    }

    void descriptionsPrintAsPlainText_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("printed");
        QTest::newRow("element form HTML") << asHtml("Primera línea.\nSegunda línea & más.")
                                           << "Primera línea.\nSegunda línea & más.";
        // An empty QTextEdit still gives a whole HTML document, so the stored text is not empty
        // although what has to be printed is.
        QTest::newRow("empty element form") << asHtml(QString()) << "";
        // Line ends become plain line feeds, the two blank lines before "Tres" become one, and the
        // blanks and the line end after it are dropped.
        QTest::newRow("BC3 text with CR-LF") << "Uno\r\nDos\r\n\r\n\r\nTres  \r\n"
                                             << "Uno\nDos\n\nTres";
        // A "<" followed by a blank opens no tag, so the text must not be taken for HTML and lose
        // its end.
        QTest::newRow("plain text with a less-than") << "Tubo de diámetro < 20 mm"
                                                     << "Tubo de diámetro < 20 mm";
        QTest::newRow("HTML fragment") << "<p>Con <b>negrita</b>&nbsp;y espacio</p>"
                                       << "Con negrita y espacio";
    }

    void descriptionsPrintAsPlainText()
    {
        QFETCH(QString, stored);
        QTEST(BudgetReport::plainText(stored), "printed");
        // The same text is checked again as a line's description, to prove that the report
        // converts it on its way in.
        Lines lines{item(1, 0, "A", 1, 1, 0, 0, stored)};
        QTEST(reportOf(lines).rows.first().description, "printed");
    }

    void unsavedChangesArePrinted()
    {
        storeBudget("(PRO2)", "Cambios", threeChapters());
        formBudget form(QString(), 0);
        form.openDocument("(PRO2)");
        // Taken before the edit. The first line goes from 24.5 to 30 at 6.20 without profit, so
        // the base must differ from this by 34.10.
        const double storedPrice = form.price();
        const QModelIndex line = form.lineModel()->index(0, 0, form.lineModel()->index(0, 0));
        form.setCellText("30", line, BudgetColumn::Quantity);
        form.form()->editTitle->setText("Reforma con cambios");
        QVERIFY(form.needsave());

        // Nothing has been saved at this point: the report is made from what the form holds, both
        // the lines and the title typed in its box.
        const BudgetReport r = form.report();
        QVERIFY(r.base == form.price());
        QVERIFY(r.base != storedPrice);
        QCOMPARE(r.rows[1].quantity, 30.0);
        QCOMPARE(r.title, QString("Reforma con cambios"));
        QCOMPARE(r.client.name, QString());
    }

    void aLongBudgetPaginatesTheSameEveryTime()
    {
        const Lines lines = largeBudget(20, 30);
        QCOMPARE(lines.size(), 600);
        const BudgetReport r = reportOf(lines);
        QCOMPARE(r.rows.size(), 600);

        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        BudgetReportDocument::setupPage(&writer);
        BudgetReportDocument document(r);
        const int pages = document.layout(&writer);
        QVERIFY2(pages > 1, qPrintable(QString::number(pages)));
        // Laid out again on the same document, and then on a new document with a writer of its
        // own: nothing left over from the first layout may change the count.
        QCOMPARE(document.layout(&writer), pages);
        QCOMPARE(layoutPages(r), pages);

        // Every row on one page, in order, under the table's heading.
        int previous = 0;
        for (int row = 0; row < r.rows.size(); ++row) {
            const QVector<int> on = document.pagesOfRow(row);
            // Exactly one page, so the row is neither lost nor cut. None of these rows is taller
            // than a page, the only case in which cutting is allowed.
            QCOMPARE(on.size(), 1);
            QVERIFY(on.first() >= previous);
            previous = on.first();
        }
        for (int page = 0; page <= previous; ++page)
            QVERIFY(document.pageHasTableHead(page));
        // Pages count from 0, so this asks for one past the last. The answer has to be no.
        QVERIFY(!document.pageHasTableHead(pages));

        const QString file = m_files.filePath("largo.pdf");
        QString error;
        QVERIFY2(BudgetReportDocument::writePdf(r, file, &error), qPrintable(error));
        const QByteArray pdf = fileBytes(file);
        QVERIFY(isPdf(pdf));
        // The file has as many pages as the layout said, so the page numbers checked above hold
        // for what is written.
        QCOMPARE(pdfPages(pdf), pages);
    }

    void aRowThatDoesNotFitGoesWholeToTheNextPage()
    {
        const QString description =
            QString("Condiciones de la partida. ").repeated(40) + "\nFin de la descripción.";
        int moved = 0;
        // Where a page ends depends on the fonts, so no fixed number of lines is assumed. Growing
        // the budget three lines at a time moves the long row down the page until it meets the end
        // somewhere in the range.
        for (int before = 30; before <= 90; before += 3) {
            Lines lines;
            for (int i = 1; i <= before; ++i)
                lines << item(i, 0, QString("L%1").arg(i), 1, 1);
            lines << item(before + 1, 0, "LARGA", 1, 1, 0, 0, description);
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            QPdfWriter writer(&buffer);
            BudgetReportDocument::setupPage(&writer);
            BudgetReportDocument document(reportOf(lines));
            document.layout(&writer);
            // Rows count from 0, so after `before` short rows this is the index of the long one,
            // and before - 1 that of the last short one.
            const QVector<int> pages = document.pagesOfRow(before);
            QCOMPARE(pages.size(), 1);
            const int last = document.pagesOfRow(before - 1).first();
            QVERIFY(pages.first() == last || pages.first() == last + 1);
            // The row was moved whole, so its new page has to start with the table's heading
            // again. Counting these cases proves in the end that the situation arose at all.
            if (pages.first() == last + 1) {
                ++moved;
                QVERIFY(document.pageHasTableHead(pages.first()));
            }
        }
        // Somewhere in that range the long row met the end of a page.
        QVERIFY(moved > 0);
    }

    void aChapterHeadingStaysWithItsFirstLine()
    {
        int moved = 0;
        for (int before = 30; before <= 90; before += 2) {
            Lines lines;
            for (int i = 1; i <= before; ++i)
                lines << item(i, 0, QString("L%1").arg(i), 1, 1);
            // Two headings in a row before the first priced line. In the report the chapter is row
            // `before`, the sub-chapter the next and P1 the one after; P2 is there so that the
            // sub-chapter goes on after its first line.
            const int id = before + 1;
            lines << chapter(id, 0, "Capítulo") << chapter(id + 1, id, "Subcapítulo")
                  << item(id + 2, id + 1, "P1", 1, 1) << item(id + 3, id + 1, "P2", 1, 1);
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            QPdfWriter writer(&buffer);
            BudgetReportDocument::setupPage(&writer);
            BudgetReportDocument document(reportOf(lines));
            document.layout(&writer);
            const QVector<int> heading = document.pagesOfRow(before);
            // Both headings have to be on the page of P1. Keeping each heading only with the next
            // row's first half would not be enough: the chapter must move when the line two rows
            // below it does not fit.
            QCOMPARE(document.pagesOfRow(before + 1), heading);
            QCOMPARE(document.pagesOfRow(before + 2), heading);
            // Counts the layouts in which the chapter opened a new page, so the case cannot pass
            // just because there was room each time.
            if (heading.first() > document.pagesOfRow(before - 1).first())
                ++moved;
        }
        QVERIFY(moved > 0);
    }

    void aRowTallerThanAPageIsCutAcrossPages()
    {
        // 220 paragraphs, more than a page can hold, so moving the row whole to the next page
        // cannot help and it has to be cut.
        const QString description =
            QString("Párrafo de la memoria de calidades de la obra.\n").repeated(220);
        const Lines lines{item(1, 0, "A", 1, 1), item(2, 0, "MEMORIA", 1, 100, 0, 0, description),
                          item(3, 0, "C", 1, 1)};
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        BudgetReportDocument::setupPage(&writer);
        BudgetReportDocument document(reportOf(lines));
        const int pages = document.layout(&writer);
        const QVector<int> on = document.pagesOfRow(1);
        QVERIFY2(on.size() >= 2, qPrintable(QString::number(on.size())));
        for (int i = 1; i < on.size(); ++i) {
            // The pieces are on consecutive pages, and each page the row runs on to repeats the
            // table's heading.
            QCOMPARE(on[i], on[i - 1] + 1);
            QVERIFY(document.pageHasTableHead(on[i]));
        }
        // The next row goes on the page where the tall one ends, so the rest of that page is not
        // left blank. The totals may still need another page, hence the >= below.
        QCOMPARE(document.pagesOfRow(2), QVector<int>{on.last()});
        QVERIFY(pages >= on.last() + 1);
    }

    void theMeasuresFormPrintsEachSheet_data()
    {
        QTest::addColumn<int>("decimals");
        // One value for each row of the sheet, the 0 of the row with only a comment included. The
        // printed column leaves that 0 out, because such a row shows no figure.
        QTest::addColumn<Figures>("values");
        QTest::addColumn<QStringList>("printed");
        // By hand: the room 2 × 4,5 × 3 = 27; the door −1 × 0,9 × 2,15 = −1,935; the formula
        // a·b/2 of 3 and 5 is 7,5, and of 2,5 and 1,25 is 1,5625; a comment alone counts
        // nothing; the cumulative subtotal is everything before it, and the sheet's total.
        QTest::newRow("two decimals")
            << 2 << Figures{27, -1.94, 25.06, 7.5, 1.56, 0, 34.12}
            << QStringList{"27,00", "-1,94", "25,06", "7,50", "1,56", "34,12"};
        // The same sheet at three decimals keeps −1.935 and rounds 1.5625 to 1.563, so the total
        // is 25.065 + 7.5 + 1.563 = 34.128.
        QTest::newRow("three decimals")
            << 3 << Figures{27, -1.935, 25.065, 7.5, 1.563, 0, 34.128}
            << QStringList{"27,000", "-1,935", "25,065", "7,500", "1,563", "34,128"};
    }

    // A stored line's sheet as the measurements form prints it: each row as given, with the
    // figures its kind gives at the budget's decimals, and the sheet's total as the line's
    // quantity; a line without a sheet prints as in the plain form, which has no sheets.
    void theMeasuresFormPrintsEachSheet()
    {
        QFETCH(int, decimals);
        QFETCH(Figures, values);
        QFETCH(QStringList, printed);
        // The gap in the door's factors is skipped, not taken as zero, so its partial is −1 × 0.9
        // × 2.15. A formula row also rules the ordinary rows after it: the triangle's 2.5 and 1.25
        // go through a*b/2 and give 1.5625, not their product.
        const QVector<MeasureRow> sheet{
            measure(MeasureRow::Normal, "Salón", {2, 4.5, 3}),
            measure(MeasureRow::Normal, "Hueco de puerta", {-1, 0.9, std::nullopt, 2.15}),
            measure(MeasureRow::PartialSubtotal, "Planta baja"),
            measure(MeasureRow::Expression, "a*b/2", {3, 5}),
            measure(MeasureRow::Normal, "Triángulo", {2.5, 1.25}),
            measure(MeasureRow::Normal, "Según planos"),
            measure(MeasureRow::CumulativeSubtotal, ""),
        };
        Lines lines{chapter(1, 0, "Solados"), item(2, 1, "SOL010", 1, 12.4),
                    item(3, 1, "SOL020", 5, 8), item(4, 1, "SOL030", 1, 3)};
        // The line is stored with a quantity of 1, which the sheet's total has to replace.
        lines[1].measures = sheet;
        // The parenthesis is not closed, so the formula cannot be worked out. The ordinary row
        // after it takes its partial from that formula and has to fail with it, instead of giving
        // 1 × 2.
        lines[3].measures = {measure(MeasureRow::Expression, "a*(b", {2, 3}),
                             measure(MeasureRow::Normal, "Pilar", {1, 2})};
        storeMeasured("(PRO8)", lines, decimals);

        BudgetReport r;
        QString error;
        QVERIFY2(BudgetReport::fromStored("(PRO8)", &r, &error,
                                          BudgetReport::Content::MeasuresAndBudget),
                 qPrintable(error));
        QVERIFY(r.content == BudgetReport::Content::MeasuresAndBudget);
        QCOMPARE(r.measureDecimals, decimals);
        QCOMPARE(r.rows.size(), 4);
        const BudgetReport::Row &measured = r.rows[1];
        QCOMPARE(measured.measures.size(), sheet.size());
        for (int i = 0; i < sheet.size(); ++i) {
            const BudgetReport::MeasureLine &m = measured.measures[i];
            QCOMPARE(m.kind, sheet[i].kind);
            QCOMPARE(m.comment, sheet[i].comment);
            QVERIFY(m.factors == sheet[i].factors);
            QCOMPARE(m.value, values[i]);
            // Only the row with nothing but a comment has no figure to show; the subtotals have no
            // factors either, but they do show theirs.
            QCOMPARE(m.shown, sheet[i].comment != "Según planos");
            QCOMPARE(m.subtotal, sheet[i].kind == MeasureRow::PartialSubtotal ||
                                     sheet[i].kind == MeasureRow::CumulativeSubtotal);
            QVERIFY(m.error.isEmpty());
        }
        QCOMPARE(measured.measured, values.last());
        QCOMPARE(measured.quantity, measured.measured);
        QCOMPARE(cents(measured.amount), cents(Money::roundTo(measured.quantity * 12.4)));
        QVERIFY(r.rows[2].measures.isEmpty());
        QCOMPARE(r.rows[2].quantity, 5.0);
        // A formula that cannot be worked out counts nothing and says why, on every row it
        // gives the partial of.
        const BudgetReport::Row &failed = r.rows[3];
        QCOMPARE(failed.measures.size(), 2);
        for (const BudgetReport::MeasureLine &m : failed.measures) {
            QVERIFY(!m.error.isEmpty());
            QCOMPARE(m.value, 0.0);
        }
        // The quantity falls to 0 and not back to the stored 1, so the line adds nothing to the
        // total.
        QCOMPARE(failed.measured, 0.0);
        QCOMPARE(failed.quantity, 0.0);

        // The plain form leaves the sheets out of the rows but still takes its quantities from
        // them, so both forms of the budget come to the same total.
        BudgetReport plain;
        QVERIFY(BudgetReport::fromStored("(PRO8)", &plain));
        QVERIFY(plain.content == BudgetReport::Content::Budget);
        QCOMPARE(plain.rows.size(), r.rows.size());
        for (int i = 0; i < r.rows.size(); ++i) {
            QVERIFY(plain.rows[i].measures.isEmpty());
            QCOMPARE(plain.rows[i].quantity, r.rows[i].quantity);
        }
        QCOMPARE(plain.total, r.total);

        // On paper: the rows' comments, factors and figures in Spanish at the sheet's
        // decimals, the subtotals and the formula named, and the formula's error.
        const QVector<QStringList> pages = printedPages(r);
        QCOMPARE(pages.size(), 1);
        const QStringList &texts = pages.first();
        const QString all = texts.join(' ');
        QVERIFY2(all.contains("MEDICIONES Y PRESUPUESTO"), qPrintable(all));
        // These are looked up as whole painted entries. A factor is printed with its two decimals
        // whatever the sheet's decimals are, so "4,50" and "-1,00" hold for both data rows.
        printed << "Salón"
                << "Hueco de puerta"
                << "Planta baja"
                << "Subtotal parcial"
                << "Expresión: a*b/2"
                << "Triángulo"
                << "Según planos"
                << "Subtotal acumulado"
                << "Pilar"
                << "4,50"
                << "-1,00"
                << "2,15"
                << "Total m2";
        for (const QString &text : printed)
            QVERIFY2(texts.contains(text), qPrintable(text + " in " + all));
        QVERIFY2(all.contains("Error: " + failed.measures[0].error), qPrintable(all));
        const QString plainTexts = printedPages(plain).first().join(' ');
        QVERIFY(plainTexts.contains("PRESUPUESTO"));
        // "MEDICIONES Y PRESUPUESTO" also contains "PRESUPUESTO", so the check above could not
        // tell the two forms apart by itself. The search minds capitals, which matters because the
        // stored budget is titled "Mediciones".
        QVERIFY(!plainTexts.contains("MEDICIONES"));
        QVERIFY(!plainTexts.contains("Salón"));
    }

    // A sheet longer than a page runs on over the next ones, cut between its rows wherever
    // the line falls on its page: each row printed once and in order, every page of it under
    // the table's heading and the sheet's, the line's title with its first row and its total
    // with its last, and "Página N de M" right on the file's every page.
    void aLongSheetRunsOnOverPages()
    {
        // 120 rows of 1 × 2.5 make a quantity of 300, and each comment is different, so every row
        // can be found on its page.
        QVector<MeasureRow> sheet;
        for (int i = 1; i <= 120; ++i)
            sheet << measure(MeasureRow::Normal, QString("Tramo %1").arg(i, 3, 10, QChar('0')),
                             {1, 2.5});
        int moved = 0;
        QSet<int> firstPageRows;
        // One line more each time shifts the start of the sheet by a row, which tries the cut at
        // many places of the page.
        for (int before = 30; before <= 60; ++before) {
            Lines lines;
            for (int i = 1; i <= before; ++i)
                lines << item(i, 0, QString("L%1").arg(i), 1, 1);
            lines << item(before + 1, 0, "LARGA", 1, 2) << item(before + 2, 0, "FIN", 1, 1);
            // The short lines have the indexes 0 to before - 1, so this is the long line.
            lines[before].measures = sheet;
            TreeModel model(TreeModel::budgetHeaders(), QString());
            BudgetLines::load(model, lines);
            BudgetDAO::Data header;
            header.code = "(PRO9)";
            const BudgetReport r =
                BudgetReport::fromTree(model, header, BudgetReport::Content::MeasuresAndBudget);
            QCOMPARE(r.rows[before].quantity, 300.0);

            const QVector<QStringList> pages = printedPages(r);
            QVector<int> on;
            for (const MeasureRow &m : sheet) {
                // A row printed twice would give two pages here and one lost would give none, so
                // the size alone settles that each was printed once.
                const QVector<int> at = pagesOf(pages, m.comment);
                QCOMPARE(at.size(), 1);
                on << at.first();
            }
            QVERIFY(std::is_sorted(on.begin(), on.end()));
            QVERIFY(on.last() > on.first());
            // (The chapters' summary names the line again.)
            QCOMPARE(pagesOf(pages, "Partida LARGA").first(), on.first());
            QCOMPARE(pagesOf(pages, "Total m2"), QVector<int>{on.last()});
            QVERIFY(pagesOf(pages, "Partida FIN").first() >= on.last());
            QVector<int> sheetPages;
            // From the first to the last page of the sheet the table's heading must appear once on
            // each. The list of those pages is then compared with the pages of the sheet's own
            // heading, which proves that it is repeated on them and printed nowhere else.
            for (int page = on.first(); page <= on.last(); ++page) {
                QCOMPARE(pages[page].count("Importe"), 1);
                sheetPages << page;
            }
            QCOMPARE(pagesOf(pages, "Longitud"), sheetPages);
            const int last = pagesOf(pages, QString("Partida L%1").arg(before)).first();
            // The sheet starts on a later page than the line before it, so title, heading and
            // first row were moved together.
            if (on.first() > last)
                ++moved;
            // Counts the sheet's rows on its first page. A set keeps the different counts, and its
            // size at the end tells at how many different rows the sheet was cut.
            firstPageRows.insert(int(on.count(on.first())));

            QString error;
            const QString file = m_files.filePath("mediciones.pdf");
            QVERIFY2(BudgetReportDocument::writePdf(r, file, &error), qPrintable(error));
            const int n = pdfPages(fileBytes(file));
            QCOMPARE(n, pages.size());
            // The total in "Página N de M" must be that of the file itself, and each number must
            // be painted once, on its own page.
            for (int page = 0; page < n; ++page)
                QCOMPARE(pagesOf(pages, QString("Página %1 de %2").arg(page + 1).arg(n)),
                         QVector<int>{page});
            QVERIFY(layoutPages(BudgetReport::fromTree(model, header)) < n);
        }
        // The range met the end of a page with too little room for the line's title, its
        // sheet's heading and first row, and cut the sheet at many different rows.
        QVERIFY(moved > 0);
        QVERIFY2(firstPageRows.size() > 10, qPrintable(QString::number(firstPageRows.size())));
    }

    void missingLogoOrClientStillPrint_data()
    {
        QTest::addColumn<QByteArray>("logo");
        QTest::addColumn<QString>("customerCode");
        QTest::addColumn<QString>("customerName");
        QTest::addColumn<QString>("clientName");
        QTest::addColumn<QString>("clientTaxCode");
        QTest::addColumn<QStringList>("clientAddress");
        // Whether the PDF should contain a picture: true only for the rows with a logo that can be
        // read.
        QTest::addColumn<bool>("image");
        const QByteArray png = logoPng();
        const QStringList juana{"Avenida de la Paz, 3, 2.º B", "50008 Zaragoza"};
        // The budget gives only the client's code, so name, tax code and address are filled in
        // from the stored client.
        QTest::newRow("logo, client by code") << png << "CLI001"
                                              << ""
                                              << "Juana López Sanz"
                                              << "12345678Z" << juana << true;
        // The client is found by its tax code, but the name written in the budget is kept. Only a
        // city is stored for it, so the address is one line without a postcode.
        QTest::newRow("no logo, client by tax code")
            << QByteArray() << "A50111222"
            << "Ebro (obra de Jaca)"
            << "Ebro (obra de Jaca)"
            << "A50111222" << QStringList{"Huesca"} << false;
        // The bytes are not a picture, so the header prints without one. The client is not stored
        // either: the name in the budget is all there is, and tax code and address stay empty.
        QTest::newRow("unreadable logo, client not stored")
            << QByteArray("no es una imagen") << "CLI999"
            << "Pedro Gil"
            << "Pedro Gil"
            << "" << QStringList() << false;
        QTest::newRow("logo, no client") << png << ""
                                         << ""
                                         << ""
                                         << "" << QStringList() << true;
    }

    void missingLogoOrClientStillPrint()
    {
        QFETCH(QByteArray, logo);
        QFETCH(QString, customerCode);
        QFETCH(QString, customerName);
        QFETCH(bool, image);
        setLogo(logo);
        storeBudget("(PRO3)", "Cabecera", threeChapters(), 0, customerCode, customerName);

        BudgetReport r;
        QVERIFY(BudgetReport::fromStored("(PRO3)", &r));
        QCOMPARE(r.company.name, QString(companyName));
        QCOMPARE(r.company.address, QStringList({"Calle Mayor, 12", "50001 Zaragoza"}));
        // The report carries the logo's bytes as stored, readable or not; whether they make a
        // picture is settled when the header is painted.
        QCOMPARE(r.company.logo, logo);
        QTEST(r.client.name, "clientName");
        QTEST(r.client.taxCode, "clientTaxCode");
        QTEST(r.client.address, "clientAddress");

        const QString file = m_files.filePath("cabecera.pdf");
        QString error;
        QVERIFY2(BudgetReportDocument::writePdf(r, file, &error), qPrintable(error));
        const QByteArray pdf = fileBytes(file);
        QVERIFY(isPdf(pdf));
        QCOMPARE(pdfPages(pdf), layoutPages(r));
        QCOMPARE(pdf.contains("/Subtype /Image"), image);
        // The company's row is shared by the whole run and init() does not touch it, so the
        // readable logo is put back for the cases that follow.
        setLogo(logoPng());
    }

    void aCompanyWithoutDetailsAndAnEmptyBudgetStillPrint()
    {
        DatabaseProbe probe(companyPath());
        // The details are put aside in a second table, so the row can be restored exactly, logo
        // included. They have to be missing while the report is read, not while it is printed: the
        // report holds its own copy of what it found.
        probe.exec("CREATE TABLE SAVED_INFO AS SELECT * FROM ENTERPRISESINFO");
        probe.exec("DELETE FROM ENTERPRISESINFO");
        storeBudget("(PRO4)", QString(""), Lines());
        BudgetReport r;
        QVERIFY(BudgetReport::fromStored("(PRO4)", &r));
        // Put back before the checks that follow, because a check that fails returns at once and
        // would leave the later cases with a company without details.
        probe.exec("INSERT INTO ENTERPRISESINFO SELECT * FROM SAVED_INFO");
        probe.exec("DROP TABLE SAVED_INFO");
        QVERIFY(r.company.name.isEmpty());
        QVERIFY(r.company.logo.isEmpty());
        QVERIFY(r.rows.isEmpty());
        QCOMPARE(r.total, 0.0);

        const QString file = m_files.filePath("vacio.pdf");
        QString error;
        QVERIFY2(BudgetReportDocument::writePdf(r, file, &error), qPrintable(error));
        // With no rows, no title and no company there is still one page, not an empty file.
        QCOMPARE(pdfPages(fileBytes(file)), 1);

        QString missing;
        // A code that is not stored makes fromStored return false and explain it in the last
        // argument.
        QVERIFY(!BudgetReport::fromStored("(NOHAY)", &r, &missing));
        QCOMPARE(missing, QString("No se encuentra el presupuesto «(NOHAY)»."));
    }

    // A selection is remembered as a short text that reads back as the same selection, its
    // documents in print order; a text that is not one reads as none.
    void aSelectionReadsBackFromItsText_data()
    {
        using D = BudgetReport::Document;
        using T = BudgetReport::LongTexts;
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<Selection>("expected");
        auto selection = [](QVector<D> documents, T texts, bool sheets) {
            Selection s;
            s.documents = documents;
            s.texts = texts;
            s.measuresInBudget = sheets;
            return s;
        };
        // The expected value is the selection itself, and the text is made from it, so these rows
        // test writing and reading together.
        const Selection all = selection(BudgetReport::allDocuments(), T::FirstLine, true);
        QTest::newRow("the whole set") << all.toString() << true << all;
        const Selection budget = selection({D::Budget}, T::Full, false);
        QTest::newRow("the budget alone") << budget.toString() << true << budget;
        // Made with the second price table first. It has to read back in print order, whatever
        // order the documents were picked in.
        const Selection tables = selection({D::PriceList2, D::PriceList1}, T::None, false);
        QTest::newRow("out of order") << tables.toString() << true
                                      << selection({D::PriceList1, D::PriceList2}, T::None, false);
        // The text has the documents separated by commas, a semicolon, and the long texts' choice.
        // Capitals and blanks make no difference, and here too the measurements come out before
        // the summary.
        QTest::newRow("typed") << "Resumen, mediciones;NINGUNO" << true
                               << selection({D::Measures, D::Summary}, T::None, false);
        // An unknown word in any of the places refuses the whole text, instead of dropping that
        // word and keeping the rest.
        QTest::newRow("empty") << "" << false << Selection();
        QTest::newRow("no documents") << ";completo" << false << Selection();
        QTest::newRow("unknown document") << "planos;completo" << false << Selection();
        QTest::newRow("unknown texts") << "presupuesto;todo" << false << Selection();
        QTest::newRow("unknown option") << "presupuesto;completo;color" << false << Selection();
    }

    void aSelectionReadsBackFromItsText()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(Selection, expected);
        const std::optional<Selection> read = Selection::fromString(text);
        QCOMPARE(bool(read), valid);
        if (!valid)
            return;
        QVERIFY2(*read == expected, qPrintable(read->toString()));
        // A text that has been read and written once no longer changes when it is read and written
        // again.
        QCOMPARE(Selection::fromString(read->toString()).value_or(Selection()).toString(),
                 read->toString());
    }

    // The set as a PDF file: every document from a new page, its heading the first thing on
    // it, and every page numbered across the set, as a reader of the file finds them.
    void theWholeSetIsNumberedAcrossItsPages()
    {
        storeDelivered("(PRO20)");
        BudgetReport report;
        QVERIFY(BudgetReport::fromStored("(PRO20)", &report, nullptr, wholeSet()));
        const QString file = m_files.filePath("conjunto.pdf");
        QString error;
        QVERIFY2(BudgetReportDocument::writePdf(report, file, &error), qPrintable(error));
        const int pages = layoutPages(report);
        QCOMPARE(pdfPages(fileBytes(file)), pages);

        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        TextRecorder recorder(&buffer);
        BudgetReportDocument::setupPage(&recorder);
        BudgetReportDocument document(report);
        QVERIFY(document.print(&recorder));
        QCOMPARE(document.documents(), BudgetReport::allDocuments());
        // The page the next document should start on. Each document has to begin exactly where the
        // one before ended, and the sum at the end must be the whole file, so no page is left out
        // or shared.
        int next = 0;
        for (BudgetReport::Document d : BudgetReport::allDocuments()) {
            const QString heading = report.documentTitle(d).toUpper();
            const int first = document.firstPageOf(d);
            QCOMPARE(first, next);
            QVERIFY(document.pageCountOf(d) > 0);
            next += document.pageCountOf(d);
            // The heading must be the first text painted on the page, ahead of the header. The
            // file is then asked the same through pdftotext, whose pages count from 1.
            QCOMPARE(recorder.pages().at(first).first(), heading);
            QVERIFY2(pdfPageText(file, first + 1).contains(heading), qPrintable(heading));
        }
        QCOMPARE(next, pages);
        for (int page = 1; page <= pages; ++page) {
            const QString text = pdfPageText(file, page);
            QVERIFY2(text.contains(QString("Página %1 de %2").arg(page).arg(pages)),
                     qPrintable(text.right(200)));
            // Once, so the page was not numbered a second time within its own document.
            QCOMPARE(text.count("Página "), 1);
        }
    }

    // Cuadro de precios nº 2 breaks each unit of work down to the price the budget prints
    // for it: its own lines (percentage lines too) or the catalogue's parts of its code, with
    // the indirect costs; each unit once, in the budget's order.
    void thePriceTablesComeToTheBudgetsPrices()
    {
        storeDelivered("(PRO21)");
        BudgetReport report;
        QVERIFY(BudgetReport::fromStored("(PRO21)", &report, nullptr, wholeSet()));

        // The prices the budget's lines come to, as the budget form shows them.
        BudgetDocument stored;
        QVERIFY(BudgetDAO::load("(PRO21)", stored));
        TreeModel model(TreeModel::budgetHeaders(), QString());
        BudgetLines::load(model, stored);
        // Filled from the form's model and not from the report, so the price tables are checked
        // against a second source. DEM010 comes twice and overwrites itself; both lines have the
        // same parts and so the same price.
        QHash<QString, double> prices;
        std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
            for (int r = 0; r < model.rowCount(parent); ++r) {
                const QModelIndex line = model.index(r, 0, parent);
                if (model.isUnitOfWork(line))
                    prices.insert(
                        model.data(line.sibling(r, C::Code), Qt::EditRole).toString(),
                        model.data(line.sibling(r, C::SaleUnitPrice), Qt::EditRole).toDouble());
                // The units are under the chapters, so the walk has to go down into every line.
                walk(line);
            }
        };
        walk(QModelIndex());

        QStringList codes;
        for (const BudgetReport::PricedUnit &unit : report.units)
            codes << unit.code;
        QCOMPARE(codes, QStringList({"DEM010", "DEM020", "ALI010", "SOL010", "FON010"}));
        auto textOf = [&report](BudgetReport::Document d) { return documentTexts(report, d); };
        const QStringList list1 = textOf(BudgetReport::Document::PriceList1);
        const QStringList list2 = textOf(BudgetReport::Document::PriceList2);
        QVERIFY(list2.contains("Costes indirectos (3 %)"));
        for (const BudgetReport::PricedUnit &unit : report.units) {
            QVERIFY(prices.contains(unit.code));
            QCOMPARE(cents(unit.price), cents(prices.value(unit.code)));
            // The price in words may be wrapped over several painted entries, so the page's texts
            // are joined first. The figures are short and are looked up as whole entries.
            QVERIFY2(list1.join(' ').contains(NumberWords::euros(unit.price)),
                     qPrintable(unit.code));
            QVERIFY(list1.contains(Money::format(unit.price)));
            QVERIFY(list2.contains(Money::format(unit.price)));
            // This unit has a price of its own and no parts, so there is nothing to break down or
            // add up.
            if (unit.code == "DEM020") {
                QVERIFY(unit.parts.isEmpty());
                continue;
            }
            qint64 parts = 0;
            qint64 groups = 0;
            int group = 0;
            for (const BudgetReport::Part &part : unit.parts) {
                QVERIFY(part.group >= group); // grouped, in the groups' order
                group = part.group;
                // Each part is rounded by itself before the sum, as a reader would add the printed
                // column. The totals of the groups have to come to the same.
                QCOMPARE(cents(part.amount), cents(part.quantity * part.price));
                parts += cents(part.amount);
                QVERIFY(list2.contains(Money::format(part.amount)));
            }
            for (double g : unit.groups)
                groups += cents(g);
            QCOMPARE(cents(unit.direct), parts);
            QCOMPARE(groups, parts);
            QVERIFY(unit.indirect > 0);
            QCOMPARE(unit.adjustment, 0.0);
            // For the tap: 77.35 of labour and 85.00 of materials make 162.35, 3 % of that is
            // 4.87, and together they give the 167.22 the budget prints. No adjustment is left, so
            // the breakdown really explains the price.
            QCOMPARE(cents(unit.direct) + cents(unit.indirect), cents(prices.value(unit.code)));
        }
        // The percentage line goes with the others, the catalogue's parts by their class.
        const BudgetReport::PricedUnit &tiling = report.units.at(2);
        // Labour, machinery, tiles and small means. The percentage line closes the list because
        // its group comes last.
        QCOMPARE(tiling.parts.size(), 4);
        QCOMPARE(tiling.parts.last().code, QString("%MA"));
        QCOMPARE(tiling.parts.last().group, BudgetReport::Others);
        const BudgetReport::PricedUnit &tap = report.units.at(4);
        QCOMPARE(tap.parts.size(), 2);
        QCOMPARE(tap.parts.at(0).group, BudgetReport::Labour);
        QCOMPARE(tap.parts.at(1).group, BudgetReport::Materials);
    }

    // The summary's figures are BudgetSummary's, in figures and the total in words, with the
    // firm's place and the budget's date; the budget ends where the summary takes over: at
    // the PEM with general expenses or industrial profit, otherwise with its base, tax and
    // total, which are then the summary's.
    void theSummaryCarriesOnFromTheBudget_data()
    {
        // The percentages are expected without needless decimals: 13 and 0 as they are, 12.5 as
        // "12,5". The rows for expenses and profit are printed even at 0 %. No tax rate is stored,
        // so the VAT row shows 21 %.
        QTest::addColumn<double>("generalExpenses");
        QTest::addColumn<double>("industrialProfit");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("13 % and 6 %")
            << 13.0 << 6.0
            << QStringList{"Gastos generales (13 %)", "Beneficio industrial (6 %)", "IVA (21 %)"};
        QTest::newRow("only general expenses")
            << 12.5 << 0.0
            << QStringList{"Gastos generales (12,5 %)", "Beneficio industrial (0 %)", "IVA (21 %)"};
        QTest::newRow("neither") << 0.0 << 0.0
                                 << QStringList{"Gastos generales (0 %)",
                                                "Beneficio industrial (0 %)", "IVA (21 %)"};
    }

    void theSummaryCarriesOnFromTheBudget()
    {
        QFETCH(double, generalExpenses);
        QFETCH(double, industrialProfit);
        QFETCH(QStringList, labels);
        storeDelivered("(PRO22)", generalExpenses, industrialProfit);
        BudgetReport report;
        QVERIFY(BudgetReport::fromStored("(PRO22)", &report, nullptr, wholeSet()));
        BudgetDocument stored;
        QVERIFY(BudgetDAO::load("(PRO22)", stored));
        TreeModel model(TreeModel::budgetHeaders(), QString());
        BudgetLines::load(model, stored);
        // Worked out from the stored budget loaded again into a model, so the printed figures are
        // compared with BudgetSummary and not with the report's own.
        const BudgetSummary expected = BudgetSummary::of(model, stored.header);

        auto textOf = [&report](BudgetReport::Document d) { return documentTexts(report, d); };
        const QStringList summary = textOf(BudgetReport::Document::Summary);
        for (const QString &label : labels)
            QVERIFY2(summary.contains(label), qPrintable(label));
        QCOMPARE(expected.chapters.size(), 3);
        for (const BudgetSummary::Chapter &c : expected.chapters) {
            QVERIFY(summary.contains(c.title));
            QVERIFY(summary.contains(Money::format(c.amount)));
        }
        for (double figure : {expected.pem, expected.generalExpenses, expected.industrialProfit,
                              expected.pec, expected.tax, expected.total})
            QVERIFY2(summary.contains(Money::format(figure)), qPrintable(Money::format(figure)));
        QVERIFY(summary.contains("Presupuesto de ejecución material"));
        QVERIFY(summary.contains("Presupuesto de ejecución por contrata"));
        QVERIFY(summary.join(' ').contains(NumberWords::euros(expected.total)));
        // The place is the city in the company's details, and the date is the day the budget was
        // created, not the day it is printed.
        QVERIFY(summary.contains("Zaragoza, " + BudgetReport::longDate(stored.header.createdAt)));
        QVERIFY(summary.contains(companyName));

        const QStringList budget = textOf(BudgetReport::Document::Budget);
        // One of the two is enough: the row with 12.5 % of expenses and no profit must end at the
        // PEM as well.
        const bool atPem = generalExpenses != 0 || industrialProfit != 0;
        QCOMPARE(report.budgetEndsAtPem(), atPem);
        QCOMPARE(budget.contains("Presupuesto de ejecución material"), atPem);
        // The two endings exclude each other. With expenses or profit the tax belongs to a larger
        // amount than the budget's base, so the taxable base is left to the summary.
        QCOMPARE(budget.contains("Base imponible"), !atPem);
        QCOMPARE(budget.contains(Money::format(expected.pem)), true);
        if (!atPem) {
            // With both percentages at 0 nothing is added to the PEM, so the PEC is the budget's
            // base and the two documents show the same tax and total.
            QCOMPARE(cents(report.base), cents(expected.pec));
            QCOMPARE(cents(report.tax), cents(expected.tax));
            QCOMPARE(cents(report.total), cents(expected.total));
            QVERIFY(budget.contains(Money::format(expected.total)));
        }
    }

    void datesReadInSpanish_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("text");
        QTest::newRow("december") << QDate(2026, 12, 21) << "21 de diciembre de 2026";
        QTest::newRow("first of january") << QDate(2027, 1, 1) << "1 de enero de 2027";
        // A date that is not set gives an empty text.
        QTest::newRow("none") << QDate() << "";
    }

    void datesReadInSpanish()
    {
        QFETCH(QDate, date);
        QFETCH(QString, text);
        QCOMPARE(BudgetReport::longDate(date), text);
    }

    // The budget prints its lines' long texts whole, only their first line, or not at all;
    // the measurements print them whole whatever the budget does, and leave out the lines a
    // unit of work is made of.
    void theBudgetPrintsTheChosenLongTexts_data()
    {
        QTest::addColumn<BudgetReport::LongTexts>("texts");
        QTest::addColumn<bool>("first");
        QTest::addColumn<bool>("rest");
        QTest::newRow("full") << BudgetReport::LongTexts::Full << true << true;
        QTest::newRow("first line") << BudgetReport::LongTexts::FirstLine << true << false;
        QTest::newRow("none") << BudgetReport::LongTexts::None << false << false;
    }

    void theBudgetPrintsTheChosenLongTexts()
    {
        QFETCH(BudgetReport::LongTexts, texts);
        QFETCH(bool, first);
        QFETCH(bool, rest);
        TreeModel model(TreeModel::budgetHeaders(), QString());
        BudgetLines::load(model, deliveredBudget());
        BudgetDAO::Data header;
        header.code = "(PRO9)";
        Selection s;
        s.documents = {BudgetReport::Document::Budget};
        s.texts = texts;
        // composedUnit makes the description from the title in small letters. This first line
        // belongs to SOL010 alone, while the second is the same for all the composed units, so its
        // absence proves that none of them printed it.
        const QString firstLine = "Ejecución de solado de gres según proyecto.";
        const QString secondLine = "Medida la superficie ejecutada.";
        const QString budget = allTexts(printedPages(BudgetReport::fromTree(model, header, s)));
        QCOMPARE(budget.contains(firstLine), first);
        QCOMPARE(budget.contains(secondLine), rest);
        // The title of a part's line, not a long text, so the budget prints it under each of the
        // three choices. The measurements must not, because they leave the parts out.
        const QString labour = "Oficial de primera de la construcción";
        QVERIFY(budget.contains(labour));
        // Only the documents change. s.texts keeps the choice under test, and the measurements
        // have to ignore it.
        s.documents = {BudgetReport::Document::Measures};
        const QString measures = allTexts(printedPages(BudgetReport::fromTree(model, header, s)));
        QVERIFY(measures.contains(firstLine));
        QVERIFY(measures.contains(secondLine));
        QVERIFY(measures.contains("Solado de gres"));
        // With their sheets, which the budget alone leaves out.
        QVERIFY(measures.contains("Cocina"));
        QVERIFY(measures.contains("Baño principal"));
        QVERIFY(!budget.contains("Baño principal"));
        QVERIFY(!measures.contains(labour));
    }

    // The dialog refuses to go on without a document, and comes back with the set last chosen
    // for the open company, not another's.
    void theDialogRemembersEachCompanysSet()
    {
        const QString company = Connections::companyName();
        Selection chosen;
        chosen.documents = {BudgetReport::Document::PriceList1, BudgetReport::Document::Summary};
        chosen.texts = BudgetReport::LongTexts::None;
        {
            DialogPrintDocuments dialog;
            // The boxes are named after each document's key. All are cleared, because the dialog
            // may open with a set remembered from an earlier case.
            for (BudgetReport::Document d : BudgetReport::allDocuments())
                dialog.findChild<QCheckBox *>("check_" + BudgetReport::documentKey(d))
                    ->setChecked(false);
            MessageRecorder messages;
            // Shown without a modal loop, so the test keeps control between clicks and can see
            // that the first one leaves the dialog open.
            dialog.show();
            QTest::mouseClick(dialog.findChild<QPushButton *>("buttonExportPdf"), Qt::LeftButton);
            QCOMPARE(messages.texts(), QStringList({"Elija al menos un documento."}));
            QVERIFY(dialog.isVisible());
            QCOMPARE(dialog.action(), DialogPrintDocuments::Action::None);

            dialog.findChild<QCheckBox *>("check_cuadro1")->setChecked(true);
            dialog.findChild<QCheckBox *>("check_resumen")->setChecked(true);
            dialog.findChild<QRadioButton *>("radio_ninguno")->setChecked(true);
            QTest::mouseClick(dialog.findChild<QPushButton *>("buttonExportPdf"), Qt::LeftButton);
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(dialog.action(), DialogPrintDocuments::Action::ExportPdf);
            // Accepting the dialog is what stores the set. The dialog is then destroyed at the end
            // of this block, so the checks below read what was kept and not what is on the screen.
            QVERIFY(dialog.selection() == chosen);
        }
        QVERIFY(DialogPrintDocuments::remembered() == chosen);
        QVERIFY(DialogPrintDocuments().selection() == chosen);

        // A company that has chosen nothing yet gets the default selection.
        Connections::setCompany("otra empresa");
        const Selection other = DialogPrintDocuments::remembered();
        // The name is put back before anything is checked, so a failing check does not leave the
        // later cases under another company.
        Connections::setCompany(company);
        QVERIFY(other == Selection());
        QVERIFY(DialogPrintDocuments::remembered() == chosen);
    }

    void fileNamesAreSafe_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        QTest::newRow("code and title") << "(PRO7)"
                                        << "Reforma de baño"
                                        << "(PRO7) Reforma de baño.pdf";
        // Each refused character becomes one underscore, so "1*2?" turns into "1_2_" and the rest
        // of the name stays readable.
        QTest::newRow("refused characters") << "P/1"
                                            << "Cocina: fase 1*2?"
                                            << "P_1 Cocina_ fase 1_2_.pdf";
        // A title of blanks counts as none and leaves no blank before the suffix.
        QTest::newRow("no title") << "(PRO8)"
                                  << "  "
                                  << "(PRO8).pdf";
        // Leading dots, which would hide the file on Unix, and the dot and blank at the end are
        // removed.
        QTest::newRow("dots and blanks") << "..oculto"
                                         << "fin. "
                                         << "oculto fin.pdf";
        // With nothing left to name the file after, a fixed name is used instead of a bare ".pdf".
        QTest::newRow("nothing") << ""
                                 << ""
                                 << "presupuesto.pdf";
    }

    void fileNamesAreSafe()
    {
        QFETCH(QString, code);
        QFETCH(QString, title);
        QTEST(BudgetReport::fileName(code, title, ".pdf"), "name");
    }

    void theFormExportsThePdf_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("message");
        const QString dir = m_files.path();
        QTest::newRow("chosen file") << dir + "/oferta.pdf" << dir + "/oferta.pdf"
                                     << "PDF guardado en «" + dir + "/oferta.pdf».";
        QTest::newRow("name without suffix") << dir + "/oferta2" << dir + "/oferta2.pdf"
                                             << "PDF guardado en «" + dir + "/oferta2.pdf».";
        // The expected message is only its beginning: the reason that follows it depends on the
        // system, and the check below uses startsWith.
        QTest::newRow("folder that does not exist")
            << dir + "/no/existe.pdf"
            << ""
            << "No se ha podido guardar el PDF «" + dir + "/no/existe.pdf»";
        // An empty answer from the file dialog means it was cancelled: nothing is written and no
        // message is shown.
        QTest::newRow("cancelled") << ""
                                   << ""
                                   << "";
    }

    void theFormExportsThePdf()
    {
        QFETCH(QString, answer);
        QFETCH(QString, written);
        QFETCH(QString, message);
        storeBudget("(PRO5)", "Reforma de baño", threeChapters(), 0, "CLI001");
        formBudget form(QString(), 0);
        form.openDocument("(PRO5)");

        // The message recorder, the file answer and the dialog's answer are all in place before
        // the click, because the whole export runs inside it.
        MessageRecorder messages;
        FileAnswer file{answer};
        answerDocuments("buttonExportPdf");
        QTest::mouseClick(form.form()->buttonExportPdf, Qt::LeftButton);

        QCOMPARE(file.requests().size(), 1);
        const Prompts::FileRequest request = file.requests().first();
        QVERIFY(request.save);
        // The file dialog starts in the documents folder, as init() removed the last folder used,
        // and proposes a name made from the budget's code and title.
        QCOMPARE(request.directory,
                 QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                     .filePath("(PRO5) Reforma de baño.pdf"));
        QVERIFY(request.filter.contains("*.pdf"));
        if (message.isEmpty()) {
            QVERIFY(messages.texts().isEmpty());
            return;
        }
        QCOMPARE(messages.texts().size(), 1);
        QVERIFY2(messages.texts().first().startsWith(message),
                 qPrintable(messages.texts().first()));
        if (written.isEmpty()) {
            QCOMPARE(messages.messages().first().icon, QMessageBox::Warning);
            return;
        }
        const QByteArray pdf = fileBytes(written);
        QVERIFY(isPdf(pdf));
        QCOMPARE(pdfPages(pdf), layoutPages(form.report()));
        // The folder is shared by all the cases, so the file is removed once it has been checked.
        QFile::remove(written);
    }

    // The documents chosen in the dialog are what the preview shows: the budget alone at first,
    // then with its sheets, worked out at the budget's own decimals; the choice is kept.
    void theFormPrintsTheChosenDocuments()
    {
        // The first line is stored with a quantity of 1, which the sheet replaces with 11.25.
        Lines lines{item(1, 0, "TAB", 1, 12.5), item(2, 0, "SOL", 4, 20)};
        QVector<MeasureRow> sheet;
        // 0.125 needs three decimals. At two each partial would be 0.13 and the 90 rows would come
        // to 11.70, so a preview that lost the budget's own decimals would be noticed.
        for (int i = 1; i <= 90; ++i)
            sheet << measure(MeasureRow::Normal, QString("Tramo %1").arg(i), {1, 0.125});
        lines[0].measures = sheet;
        storeMeasured("(PRO12)", lines, 3);
        // The dialog's memory outlives the cases, so the default is set before the form is made,
        // since a new form starts from it.
        DialogPrintDocuments::remember(BudgetReport::Selection());
        formBudget form(QString(), 0);
        form.openDocument("(PRO12)");
        QVERIFY(form.selection() == BudgetReport::Selection());
        const BudgetReport plain = form.report();
        QVERIFY(plain.rows.first().measures.isEmpty());
        QCOMPARE(plain.rows.first().quantity, 11.25); // 90 × 0,125, at 3 decimals

        // −1 shows that the preview never came up; a count of its pages could not be negative.
        int previewPages = -1;
        // Rejecting the preview ends its modal loop, and only then does the click below return.
        const auto count = [&](QWidget *modal) {
            if (auto *preview = modal->findChild<QPrintPreviewWidget *>())
                previewPages = preview->pageCount();
            static_cast<QDialog *>(modal)->reject();
        };
        answerDocuments(
            "buttonPreview",
            [](DialogPrintDocuments *d) {
                d->findChild<QCheckBox *>("checkSheets")->setChecked(true);
            },
            count);
        // Returns once both windows have been answered and closed, so the form's selection and
        // previewPages can be checked at once.
        QTest::mouseClick(form.form()->buttonPrint, Qt::LeftButton);
        QVERIFY(form.selection().measuresInBudget);
        const BudgetReport measured = form.report();
        QVERIFY(measured.content == BudgetReport::Content::MeasuresAndBudget);
        QCOMPARE(measured.measureDecimals, 3);
        QCOMPARE(measured.rows.first().measures.size(), 90);
        QCOMPARE(measured.rows.first().measures.first().value, 0.125);
        QVERIFY(layoutPages(measured) > layoutPages(plain));
        QCOMPARE(previewPages, layoutPages(measured));
        // The company's choice is where the next budget starts.
        QVERIFY(DialogPrintDocuments::remembered().measuresInBudget);
        QVERIFY(formBudget(QString(), 0).selection().measuresInBudget);
        // Put back to the default so that the cases after this one do not print the sheets.
        DialogPrintDocuments::remember(BudgetReport::Selection());
    }

    void printOpensThePreview()
    {
        storeBudget("(PRO6)", "Largo", largeBudget(4, 30), 0, "CLI001");
        formBudget form(QString(), 0);
        form.openDocument("(PRO6)");
        QString seen;
        int previewPages = -1;
        // The second window is identified by its class name, to tell that it is Qt's own preview
        // and not another dialog.
        answerDocuments("buttonPreview", {}, [&](QWidget *modal) {
            seen = modal->metaObject()->className();
            if (auto *preview = modal->findChild<QPrintPreviewWidget *>())
                previewPages = preview->pageCount();
            static_cast<QDialog *>(modal)->reject();
        });
        QTest::mouseClick(form.form()->buttonPrint, Qt::LeftButton);
        QCOMPARE(seen, QString("QPrintPreviewDialog"));
        QVERIFY(previewPages > 1);
        QCOMPARE(previewPages, layoutPages(form.report()));
    }

    void theRibbonPrintsAndExportsTheCurrentBudget()
    {
        storeBudget("(PRO7)", "Desde la cinta", threeChapters());
        MainWindow window;
        // The application has to know its main window while the commands run. It is a local
        // variable, so the pointer is cleared again at the end of the case.
        MApplication::instance()->setMainWindow(&window);
        SARibbonPannel *pannel = printPannel(window);
        QVERIFY(pannel);
        QStringList names;
        QStringList texts;
        for (QWidget *w : pannel->items()) {
            auto *button = qobject_cast<SARibbonToolButton *>(w);
            QVERIFY(button);
            names << button->defaultAction()->objectName();
            texts << button->defaultAction()->text();
            QVERIFY(!button->defaultAction()->icon().isNull());
            // No company is open in the window yet, so all four commands start disabled.
            QVERIFY(!button->defaultAction()->isEnabled());
        }
        QCOMPARE(names, QStringList({"actionPrintBudget", "actionExportPdf", "actionExportXlsx",
                                     "actionExportCsv"}));
        QCOMPARE(texts, QStringList({"Imprimir", "Exportar PDF", "Excel", "CSV"}));
        window.setCompany(companyName);
        QAction *print = window.findChild<QAction *>("actionPrintBudget");
        QAction *pdf = window.findChild<QAction *>("actionExportPdf");

        // Without a budget (a certification, an invoice) in front there is nothing to print:
        // the buttons are disabled, and the commands do nothing.
        QVERIFY(!print->isEnabled());
        QVERIFY(!pdf->isEnabled());
        {
            MessageRecorder messages;
            FileAnswer file{m_files.filePath("nada.pdf")};
            // Puts a form that is not a budget in front. The files and messages are recorded only
            // to prove that none is asked for: triggering a disabled QAction has no effect.
            window.createFormThird();
            QVERIFY(!print->isEnabled());
            QVERIFY(!pdf->isEnabled());
            pdf->trigger();
            print->trigger();
            QVERIFY(file.requests().isEmpty());
            QVERIFY(messages.messages().isEmpty());
        }

        window.openBudget("(PRO7)");
        QVERIFY(print->isEnabled());
        QVERIFY(pdf->isEnabled());
        {
            MessageRecorder messages;
            const QString target = m_files.filePath("cinta.pdf");
            FileAnswer file{target};
            // The ribbon's command opens the same documents dialog as the form's button, so the
            // same answer serves.
            answerDocuments("buttonExportPdf");
            pdf->trigger();
            QCOMPARE(file.requests().size(), 1);
            QVERIFY(isPdf(fileBytes(target)));
            QCOMPARE(messages.texts(), QStringList({"PDF guardado en «" + target + "»."}));
        }
        QString seen;
        answerDocuments("buttonPreview", {}, [&](QWidget *modal) {
            seen = modal->metaObject()->className();
            static_cast<QDialog *>(modal)->reject();
        });
        print->trigger();
        QCOMPARE(seen, QString("QPrintPreviewDialog"));
        // The window is about to be destroyed, and the application must not keep a pointer to it.
        MApplication::instance()->setMainWindow(nullptr);
    }
};

// The class with Q_OBJECT is declared in a .cpp, so the code that moc generates for it has to be
// included here, after the class.
CUADRIX_TEST_MAIN(TestReport)
#include "tst_report.moc"
