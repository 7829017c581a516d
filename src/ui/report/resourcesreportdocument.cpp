/*
 * Builds a budget's resource list as one HTML string and passes it, with a footer and the
 * company's logo, to PagedTextDocument to paint or to write as a PDF. html() writes a header, then
 * a single table whose body rows come from cells(), so that headings, resources and totals share
 * the same six columns, and last the execution price. Totals come from the Report as they are;
 * nothing is summed here.
 */
#include "resourcesreportdocument.h"

#include "pagedtextdocument.h"

#include "core/base/money.h"

namespace ResourcesReportDocument {
namespace {
QString esc(const QString &text)
{
    return text.toHtmlEscaped();
}

QString documentTitle()
{
    return QStringLiteral("Recursos del presupuesto");
}

// Code "P1" and company "Obras" give "Recursos del presupuesto P1 · Obras"; without a company name
// the separator goes too.
QString footerOf(const Report &r)
{
    QString footer = documentTitle() + QLatin1Char(' ') + r.code;
    if (!r.company.name.isEmpty())
        footer += QStringLiteral(" · ") + r.company.name;
    return footer;
}

// Makes one table row. The values go in as they are, so callers escape them first, and there may
// be at most six, the length of `right`, which marks the columns aligned to the right. `style`
// follows the tag's name directly and so needs its leading space.
QString cells(const QStringList &values, const QString &style = QString())
{
    static const bool right[] = {false, false, false, true, true, true};
    QString out = QStringLiteral("<tr%1>").arg(style);
    for (int c = 0; c < values.size(); ++c)
        out += QStringLiteral("<td%1>%2</td>")
                   .arg(right[c] ? QStringLiteral(" align='right'") : QString(), values.at(c));
    return out + QStringLiteral("</tr>");
}
} // namespace

QString html(const Report &r)
{
    QString out = QStringLiteral("<html><body>");
    out += QStringLiteral("<table width='100%' cellspacing='0' cellpadding='0'><tr><td "
                          "width='55%' valign='top'>");
    if (!r.company.logo.isEmpty())
        out += QStringLiteral("<img src='logo' height='50'><br>");
    out += QStringLiteral("<p style='margin:0'><b>%1</b></p>").arg(esc(r.company.name));
    if (!r.company.taxCode.isEmpty())
        out += QStringLiteral("<p style='margin:0'>NIF: %1</p>").arg(esc(r.company.taxCode));
    out += QStringLiteral("</td><td width='45%' valign='top' align='right'>");
    out += QStringLiteral("<p style='font-size:15pt; color:#1f3b63; margin:0'><b>%1</b></p>")
               .arg(esc(documentTitle()));
    out += QStringLiteral("<p style='margin:0'>Presupuesto <b>%1</b></p>").arg(esc(r.code));
    out += QStringLiteral("<p style='margin:0'>%1</p>").arg(esc(r.title));
    out += QStringLiteral("</td></tr></table><br>");

    // One table, its heading repeated on every page.
    out += QStringLiteral(
        "<table width='100%' cellspacing='0' cellpadding='3' border='0'>"
        "<thead><tr style='background-color:#1f3b63; color:white'>"
        "<th align='left'>Código</th><th align='left'>Resumen</th><th align='left'>Ud</th>"
        "<th align='right'>Cantidad</th><th align='right'>Precio</th>"
        "<th align='right'>Importe</th></tr></thead><tbody>");
    for (const BudgetResources::Group &g : r.resources.groups) {
        // A group without resources prints neither heading nor total.
        if (g.rows.isEmpty())
            continue;
        const QString label = esc(BudgetResources::kindLabel(g.kind));
        // The five empty cells carry the heading's shade across the full width of the table.
        out += cells({QStringLiteral("<b>%1</b>").arg(label), QString(), QString(), QString(),
                      QString(), QString()},
                     QStringLiteral(" style='background-color:#e4eaf2'"));
        for (const ResourceRow &row : g.rows) {
            // For a row marked as a share only the amount is printed; its quantity and price stay
            // blank.
            out +=
                cells({esc(row.code), esc(row.title), esc(row.unit),
                       row.share ? QString() : esc(Money::number(row.quantity, Money::maxDecimals)),
                       row.share ? QString() : esc(Money::unitPrice(row.price)),
                       esc(Money::format(row.amount))});
        }
        // The label was escaped above and is only put in lower case here: "Abc" gives "Total abc".
        out += cells({QString(), QStringLiteral("<b>Total %1</b>").arg(label.toLower()), QString(),
                      QString(), QString(),
                      QStringLiteral("<b>%1</b>").arg(esc(Money::format(g.total)))});
    }
    out += QStringLiteral("</tbody></table><br>");
    // A table of its own, so that its two columns need not fit the widths of the six above.
    out += QStringLiteral("<table width='100%' cellspacing='0' cellpadding='2'><tr><td "
                          "align='right'><b>Presupuesto de ejecución material</b></td><td "
                          "align='right' width='120'><b>%1</b></td></tr></table>")
               .arg(esc(Money::format(r.resources.pem)));
    out += QStringLiteral("</body></html>");
    return out;
}

bool print(const Report &report, QPagedPaintDevice *device)
{
    PagedTextDocument document(html(report), footerOf(report), report.company.logo);
    return document.print(device);
}

bool writePdf(const Report &report, const QString &file, QString *error)
{
    // The footer's text serves as the PDF's title too.
    return PagedTextDocument::writePdf(html(report), footerOf(report), report.company.logo,
                                       footerOf(report), file, error);
}

QString fileName(const Report &report, const QString &suffix)
{
    // With code "P1" the first argument is "Recursos P1", which sets this file's name apart from
    // one made with the bare code.
    return BudgetReport::fileName(QStringLiteral("Recursos ") + report.code, report.title, suffix);
}

} // namespace ResourcesReportDocument
