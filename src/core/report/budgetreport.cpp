/*
 * Builds the report of a budget: its rows, its chapters, the price tables of its units of work and
 * its totals. A report can start from the form's tree, from a document in memory or from a stored
 * code, and these ways meet in fromPriced, which needs lines already priced: fromDocument prices
 * them itself, while fromTree takes them priced from the model. A Selection says which documents
 * are wanted, and so which costlier parts, such as sheets and price tables, are worked out. The
 * rest turns selections into text and back, and makes titles, dates and file names.
 */
#include "budgetreport.h"

#include "core/base/money.h"
#include "core/budget/budgetcalc.h"
#include "core/budget/budgetlines.h"
#include "core/budget/treemodel.h"
#include "core/catalogue/descriptions.h"
#include "core/catalogue/elementclass.h"
#include "core/data/connections.h"
#include "core/data/elementdao.h"
#include "core/data/enterprisedao.h"
#include "core/data/thirddao.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QTextDocument>

#include <algorithm>

namespace C = BudgetColumn;

namespace {
// Walks the document once and fills the report's rows, units and chapters. It keeps a reference to
// the document, which must outlive it, and remembers the codes it has met, so one collector serves
// one report.
class RowCollector
{
public:
    // `document` priced (BudgetDocument::price).
    RowCollector(const BudgetDocument &document, bool measures, bool units)
        : d(document), withMeasures(measures), withUnits(units)
    {}

    void collect(BudgetReport &report)
    {
        d.forEachListed([&](const BudgetDocument::Listed &listed) {
            const BudgetLine &line = *listed.line;
            BudgetReport::Row row;
            row.level = listed.level;
            row.chapter = listed.chapter;
            row.index = listed.index;
            row.code = line.code.trimmed();
            row.unit = line.unit.trimmed();
            row.title = line.title.trimmed();
            row.description = BudgetReport::plainText(line.description);
            // A description that only repeats the title is dropped, so the same text does not
            // appear twice.
            if (row.description == row.title)
                row.description.clear();
            row.quantity = line.figures().totalQuantity;
            row.amount = line.figures().saleAmount;
            // A line's price is its sale price per unit, the one its amount is made of.
            row.priced = listed.priced;
            row.price = line.figures().saleUnitPrice;
            row.part = listed.part;
            if (withMeasures)
                addMeasures(line, row);
            // A unit of work used in several places enters the price tables once, with the figures
            // of its first appearance. Lines without a code cannot be told to be the same, so each
            // gets an entry: two lines of code A1 and two without one give three units.
            if (withUnits && BudgetDocument::isUnitOfWork(line, listed.parent) &&
                (row.code.isEmpty() || !seen.contains(row.code))) {
                seen.insert(row.code);
                report.units.append(pricedUnit(line, row));
            }
            report.rows.append(row);
            // Each top-level line goes into the chapters, whether or not it has lines of its own,
            // so their amounts cover the whole top level.
            if (row.level == 0)
                report.chapters.append({row.index, row.title, row.amount});
        });
    }

private:
    // Compares the exact class code, so callers trim a line's type first. A type that matches none
    // of the three, an empty one included, falls into Others.
    static BudgetReport::PartGroup groupOf(const QString &lineType)
    {
        if (lineType == ElementClasses::code(ElementClasses::Manpower))
            return BudgetReport::Labour;
        if (lineType == ElementClasses::code(ElementClasses::Machinery))
            return BudgetReport::Machinery;
        if (lineType == ElementClasses::code(ElementClasses::Material))
            return BudgetReport::Materials;
        return BudgetReport::Others;
    }

    // A unit of work with the parts its price is made of: its own lines, priced as the
    // document sums them into its price, or else the catalogue's composition of its code.
    BudgetReport::PricedUnit pricedUnit(const BudgetLine &line, const BudgetReport::Row &row)
    {
        BudgetReport::PricedUnit unit;
        unit.index = row.index;
        unit.code = row.code;
        unit.unit = row.unit;
        unit.title = row.title;
        unit.description = row.description;
        unit.price = row.price;
        QVector<BudgetReport::Part> parts;
        // Lines of its own come before the catalogue: the composition is looked up just for a unit
        // that has none, has a code, and while the company's connection is open.
        const bool own = row.chapter;
        if (own) {
            for (const BudgetLine &child : line.children) {
                BudgetReport::Part part;
                part.group = groupOf(child.type.trimmed());
                part.code = child.code.trimmed();
                part.unit = child.unit.trimmed();
                part.title = child.title.trimmed();
                part.quantity = child.figures().quantity;
                part.price = child.figures().saleUnitPrice;
                // Worked out from quantity and sale price, as for the catalogue's parts below, so
                // both kinds of part add up in the same way.
                part.amount = BudgetCalc::amount(part.quantity, part.price);
                parts.append(part);
            }
        } else if (!row.code.isEmpty() && Connections::company().isValid()) {
            for (const CompositionItem &item : ElementDAO::getComposition(row.code)) {
                ElementDAO::ElementData e;
                BudgetReport::Part part;
                part.code = item.elementCode;
                part.quantity = item.amount;
                // An element that is not found still gives a part, with its code and quantity, so
                // the table does not silently lose a component.
                if (ElementDAO::find(item.elementCode, e, ElementDAO::Fields::Line)) {
                    // A part given as a rate goes to Others whatever the class of its element.
                    part.group =
                        item.rate ? BudgetReport::Others : groupOf(ElementClasses::code(e.type));
                    part.unit = e.unitId.trimmed();
                    part.title = e.title.trimmed();
                    // The catalogue's parts count at purchase price, whereas a unit's own lines
                    // count at their sale price.
                    part.price = e.purchasePrice;
                }
                part.amount = BudgetCalc::amount(part.quantity, part.price);
                parts.append(part);
            }
        }
        // Without parts there is nothing to break down: the unit keeps its price, and direct,
        // indirect and adjustment stay as a new unit has them.
        if (parts.isEmpty())
            return unit;
        // In the groups' order, each group in the order its parts come.
        std::stable_sort(parts.begin(), parts.end(),
                         [](const BudgetReport::Part &a, const BudgetReport::Part &b) {
                             return a.group < b.group;
                         });
        double direct = 0;
        for (const BudgetReport::Part &part : parts) {
            // The group's number is the index into `groups` and also the sort key above, so the
            // order of PartGroup sets both.
            unit.groups[part.group] += part.amount;
            direct += part.amount;
        }
        for (double &group : unit.groups)
            group = Money::roundTo(group);
        unit.parts = parts;
        // Rounded from the running sum, not from the groups rounded just before, so their
        // roundings do not add up in it.
        unit.direct = Money::roundTo(direct);
        const double total = BudgetCalc::withIndirect(unit.direct, d.header.indirectCosts);
        // Taken as a difference, so direct and indirect together give the total. With a direct
        // cost of 100.00, a total of 103.00 and a price of 105.00, the indirect cost is 3.00 and
        // the adjustment 2.00.
        unit.indirect = Money::roundTo(total - unit.direct);
        // The document prices a unit of work made of its own lines exactly so; one priced by
        // hand over the catalogue's parts may differ, and the table says by how much.
        unit.adjustment = Money::roundTo(unit.price - total);
        return unit;
    }

    // A line without a sheet leaves the row as it is, with no measures and `measured` not set, so
    // it differs from a sheet that is there and adds up to zero.
    void addMeasures(const BudgetLine &line, BudgetReport::Row &row) const
    {
        const QVector<MeasureRow> &rows = line.measures;
        if (rows.isEmpty())
            return;
        const Measurement::Sheet sheet = Measurement::evaluate(rows, decimals());
        row.measures.reserve(rows.size());
        for (int i = 0; i < rows.size(); ++i) {
            const MeasureRow &given = rows.at(i);
            // Given rows and results are paired by position, which holds as long as evaluate gives
            // one result for each row, in order.
            const Measurement::RowResult &result = sheet.rows.at(i);
            BudgetReport::MeasureLine l;
            l.kind = given.kind;
            l.comment = given.comment.trimmed();
            l.factors = given.factors;
            l.shown = result.shown;
            l.subtotal = result.subtotal;
            l.value = result.value;
            l.error = result.error;
            row.measures.append(l);
        }
        row.measured = sheet.total;
    }

    // Bounded in the same way as the report's own measureDecimals in fromPriced, so sheets are
    // worked out with the decimals the report states.
    int decimals() const { return qBound(0, d.header.measureDecimals, Money::maxDecimals); }

    const BudgetDocument &d;
    const bool withMeasures;
    const bool withUnits;
    QSet<QString> seen; // the units of work already in the price tables
};

// Indexed by the number of the Document, as are the names below, so these lists must keep the
// order of the enum. The keys are also what documentOfKey recognises: changing one makes
// fromString refuse text that holds the old one.
const char *const documentKeys[] = {"mediciones", "cuadro1", "cuadro2", "presupuesto", "resumen"};
const char *const documentNames[] = {"Mediciones", "Cuadro de precios nº 1",
                                     "Cuadro de precios nº 2", "Presupuesto",
                                     "Resumen de presupuesto"};
const char *const textsKeys[] = {"completo", "primera", "ninguno"};
} // namespace

const QVector<BudgetReport::Document> &BudgetReport::allDocuments()
{
    // This order is the one normalize and toString follow. A Document left out of this list would
    // be dropped by both, and its key would not be recognised.
    static const QVector<Document> all{Document::Measures, Document::PriceList1,
                                       Document::PriceList2, Document::Budget, Document::Summary};
    return all;
}

BudgetReport::Selection BudgetReport::Selection::of(Content content)
{
    Selection s;
    s.measuresInBudget = content == Content::MeasuresAndBudget;
    return s;
}

// Puts the documents in the order of allDocuments and removes repeats: Summary, Measures, Summary
// becomes Measures, Summary.
void BudgetReport::Selection::normalize()
{
    QVector<Document> ordered;
    for (Document d : allDocuments()) {
        if (documents.contains(d))
            ordered.append(d);
    }
    documents = ordered;
}

// Fields are parted by semicolons: the documents' keys, the key of the texts and, if wanted, the
// word for the sheets. Measures and Budget with full texts and sheets give
// "mediciones,presupuesto;completo;hojas". A selection without documents also gives text, but
// fromString refuses it.
QString BudgetReport::Selection::toString() const
{
    QStringList keys;
    for (Document d : allDocuments()) {
        if (documents.contains(d))
            keys << documentKey(d);
    }
    QString text = keys.join(QLatin1Char(',')) + QLatin1Char(';') + textsKey(texts);
    if (measuresInBudget)
        text += QStringLiteral(";hojas");
    return text;
}

// All or nothing: an unknown key, a wrong number of fields or an empty list of documents gives no
// selection rather than a part of one. The keys may come in another order, repeated, or in other
// case: "Presupuesto,mediciones;primera" gives Measures, then Budget, with first lines.
std::optional<BudgetReport::Selection> BudgetReport::Selection::fromString(const QString &text)
{
    const QStringList fields = text.trimmed().split(QLatin1Char(';'));
    if (fields.size() < 2 || fields.size() > 3)
        return std::nullopt;
    Selection s;
    // Emptied first, so the result holds the documents named in the text and none that a new
    // Selection may start with.
    s.documents.clear();
    for (const QString &key : fields.at(0).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const std::optional<Document> d = documentOfKey(key);
        if (!d)
            return std::nullopt;
        s.documents.append(*d);
    }
    const std::optional<LongTexts> texts = textsOfKey(fields.at(1));
    if (!texts || s.documents.isEmpty())
        return std::nullopt;
    s.texts = *texts;
    if (fields.size() == 3) {
        if (fields.at(2).trimmed() != QLatin1String("hojas"))
            return std::nullopt;
        s.measuresInBudget = true;
    }
    s.normalize();
    return s;
}

// Documents are compared in order, so two selections of the same documents can differ until both
// are normalized.
bool BudgetReport::Selection::operator==(const Selection &other) const
{
    return documents == other.documents && texts == other.texts &&
           measuresInBudget == other.measuresInBudget;
}

QString BudgetReport::documentKey(Document document)
{
    return QLatin1String(documentKeys[int(document)]);
}

std::optional<BudgetReport::Document> BudgetReport::documentOfKey(const QString &key)
{
    for (Document d : allDocuments()) {
        if (key.trimmed().compare(documentKey(d), Qt::CaseInsensitive) == 0)
            return d;
    }
    return std::nullopt;
}

QString BudgetReport::textsKey(LongTexts texts)
{
    return QLatin1String(textsKeys[int(texts)]);
}

std::optional<BudgetReport::LongTexts> BudgetReport::textsOfKey(const QString &key)
{
    for (LongTexts t : {LongTexts::Full, LongTexts::FirstLine, LongTexts::None}) {
        if (key.trimmed().compare(textsKey(t), Qt::CaseInsensitive) == 0)
            return t;
    }
    return std::nullopt;
}

// Full gives the text as it is, line breaks included. FirstLine skips blank lines and trims the
// one it finds, so an empty line followed by " Muro " gives "Muro"; with nothing but blanks the
// result is empty.
QString BudgetReport::longText(const QString &description, LongTexts texts)
{
    switch (texts) {
    case LongTexts::Full:
        return description;
    case LongTexts::FirstLine:
        for (const QString &line : description.split(QLatin1Char('\n'))) {
            if (!line.trimmed().isEmpty())
                return line.trimmed();
        }
        return QString();
    case LongTexts::None:
        break;
    }
    return QString();
}

QString BudgetReport::documentName(Document document)
{
    // Read as UTF-8 because the names hold characters beyond ASCII, unlike the keys, for which
    // Latin-1 is enough.
    return QString::fromUtf8(documentNames[int(document)]);
}

QString BudgetReport::documentTitle(Document document) const
{
    // The budget's title depends on whether it carries the measures, so it comes from the content;
    // the other documents have a fixed name.
    return document == Document::Budget ? documentTitle() : documentName(document);
}

bool BudgetReport::budgetEndsAtPem() const
{
    return summary.generalExpensesRate != 0.0 || summary.industrialProfitRate != 0.0;
}

QString BudgetReport::longDate(const QDate &date)
{
    // The locale is fixed, so the month is in Spanish whatever the system's language. The quotes
    // make "de" plain text, since a bare d would be taken as the day: 5 March 2024 gives "5 de
    // marzo de 2024".
    return date.isValid() ? QLocale(QLocale::Spanish, QLocale::Spain)
                                .toString(date, QStringLiteral("d 'de' MMMM 'de' yyyy"))
                          : QString();
}

QString BudgetReport::placeAndDate() const
{
    // Joins what there is, so a missing city or date leaves no stray comma.
    QStringList parts;
    if (!company.city.isEmpty())
        parts << company.city;
    if (date.isValid())
        parts << longDate(date);
    return parts.join(QStringLiteral(", "));
}

BudgetReport BudgetReport::fromTree(const TreeModel &model, const BudgetDAO::Data &header,
                                    Content content)
{
    return fromTree(model, header, Selection::of(content));
}

BudgetReport BudgetReport::fromTree(const TreeModel &model, const BudgetDAO::Data &header,
                                    const Selection &selection)
{
    BudgetDocument document;
    document.header = header;
    // The model's own rates replace those of the header, because its lines were priced with them
    // and the price tables must use the same.
    document.header.indirectCosts = model.indirectCosts();
    document.header.measureDecimals = model.measureDecimals();
    document.lines = BudgetLines::pricedLines(model);
    BudgetReport report = fromPriced(document, selection);
    // fromPriced left the model's rate here; the header's takes its place, and that is the one
    // notes() quotes.
    report.indirectCosts = header.indirectCosts;
    return report;
}

// Takes the document by value because price() changes it; the caller's own stays as it was.
BudgetReport BudgetReport::fromDocument(BudgetDocument document, const Selection &selection)
{
    document.price();
    return fromPriced(document, selection);
}

BudgetReport BudgetReport::fromPriced(const BudgetDocument &document, const Selection &selection)
{
    const BudgetHeader &header = document.header;
    BudgetReport report;
    report.selection = selection;
    report.selection.normalize();
    // Refers to the normalized copy in the report, not to the selection passed in.
    const Selection &s = report.selection;
    report.content = s.measuresInBudget ? Content::MeasuresAndBudget : Content::Budget;
    report.measureDecimals = qBound(0, header.measureDecimals, Money::maxDecimals);
    report.code = header.code;
    report.title = header.title;
    report.date = header.createdAt;
    report.validUntil = header.validUntil;
    report.version = header.version;
    // Sheets are evaluated when a chosen document shows them. Asking for measures in the budget
    // counts for nothing here if the Budget itself is not chosen.
    const bool sheets =
        (s.measuresInBudget && s.has(Document::Budget)) || s.has(Document::Measures);
    const bool units = s.has(Document::PriceList1) || s.has(Document::PriceList2);
    RowCollector(document, sheets, units).collect(report);

    // Summed as the budget form sums its price, so both come to the same double.
    report.base = document.saleAmount();
    // A tax of zero or less falls back to the default rate. With a base of 1000.00 and a rate of
    // 21, the tax is 210.00 and the total 1210.00.
    report.taxRate = header.tax > 0 ? header.tax : defaultTaxRate;
    report.tax = Money::roundTo(report.base * report.taxRate / 100.0);
    report.total = Money::roundTo(report.base + report.tax);
    report.indirectCosts = header.indirectCosts;
    report.summary = BudgetSummary::of(document, header);
    return report;
}

// Without indirect costs there is nothing to tell, and the list is empty.
QStringList BudgetReport::notes() const
{
    if (indirectCosts == 0.0)
        return {};
    return {QStringLiteral("Los precios de las unidades de obra incluyen un %1 de costes "
                           "indirectos.")
                .arg(Money::percent(indirectCosts))};
}

QString BudgetReport::documentTitle() const
{
    return documentTitle(content);
}

QString BudgetReport::documentTitle(Content content)
{
    return content == Content::MeasuresAndBudget ? QStringLiteral("Mediciones y presupuesto")
                                                 : QStringLiteral("Presupuesto");
}

bool BudgetReport::fromStored(const QString &code, BudgetReport *report, QString *error,
                              Content content)
{
    return fromStored(code, report, error, Selection::of(content));
}

bool BudgetReport::fromStored(const QString &code, BudgetReport *report, QString *error,
                              const Selection &selection)
{
    BudgetDocument document;
    // When the budget cannot be loaded, `report` is left untouched, and the message is written
    // only if the caller gave a place for it.
    if (!BudgetDAO::load(code, document)) {
        if (error)
            *error = QStringLiteral("No se encuentra el presupuesto «%1».").arg(code);
        return false;
    }
    *report = fromDocument(document, selection);
    // The two parties are set after the assignment above, which replaces the whole report and
    // would wipe them out.
    report->company = EnterpriseDAO::ownParty();
    report->client =
        ThirdDAO::clientParty(document.header.customerCode, document.header.customerName);
    return true;
}

QString BudgetReport::plainText(const QString &description)
{
    return Descriptions::plain(description);
}

// Builds the name from code and title, leaving out a title equal to the code. Code "P/1" and title
// "Casa: reforma" give "P_1 Casa_ reforma" and the suffix, which is added as it comes.
QString BudgetReport::fileName(const QString &code, const QString &title, const QString &suffix)
{
    QString name = code.trimmed();
    if (!title.trimmed().isEmpty() && title.trimmed() != name)
        name += QLatin1Char(' ') + title.trimmed();
    // Characters that common file systems refuse in a name, or read as part of a path.
    static const QString refused = QStringLiteral("\\/:*?\"<>|");
    for (QChar &c : name) {
        if (c.category() == QChar::Other_Control || refused.contains(c))
            c = QLatin1Char('_');
    }
    name = name.simplified();
    // No hidden files, and no names that end in a dot or a blank.
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    // Cut before the end is tidied, since the cut itself can leave a dot or a blank last. The
    // suffix is not counted in the 120.
    if (name.size() > 120)
        name.truncate(120);
    while (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    // A code and title made of nothing but dots and blanks leave no name at all, so a fixed one
    // stands in.
    if (name.isEmpty())
        name = QStringLiteral("presupuesto");
    return name + suffix;
}
