/*
 * Holds the lists of codes an invoice may use and decides whether it can be issued. The lists are
 * built on request as Choice values, and nameOf() doubles as the test that a code exists, since it
 * returns an empty string for an unknown one. issueProblem() runs its checks in a fixed order and
 * returns the first message, so an empty result means that all of them passed. It draws on
 * seriesProblem(), the lists and rateAllowed(), and takes what the invoice cannot tell, such as
 * today's date, from the IssueContext.
 */
#include "invoicerules.h"

#include "core/base/money.h"
#include "core/company/taxid.h"

#include <QCoreApplication>

#include <cmath>

namespace InvoiceRules {
namespace {
// The lookup runs on each call and nothing is cached, so the lists and messages follow the
// translation installed when they are asked for.
QString text(const char *sourceText)
{
    return QCoreApplication::translate("InvoiceRules", sourceText);
}

QString day(const QDate &d)
{
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

// The day the agency's order on invoicing systems came into force: no record is dated before.
const QDate firstDay(2024, 10, 28);

// Whether a VAT rate may be charged on an operation of `on` (the validations of the rates:
// 0, 4, 10 and 21 always; 5 from July 2022 to September 2024; 2 and 7.5 from October to
// December 2024).
bool rateAllowed(double rate, const QDate &on)
{
    // Rounding first makes the exact comparisons below dependable: a rate that comes out of
    // arithmetic a hair away from 21 still equals 21.0.
    const double r = Money::roundTo(rate);
    if (r == 0.0 || r == 4.0 || r == 10.0 || r == 21.0)
        return true;
    // Both ends of each period are included: 5 % passes on 30/09/2024 and fails on 01/10/2024, the
    // first day on which 2 and 7.5 % pass.
    if (r == 5.0)
        return on >= QDate(2022, 7, 1) && on <= QDate(2024, 9, 30);
    if (r == 2.0 || r == 7.5)
        return on >= QDate(2024, 10, 1) && on <= QDate(2024, 12, 31);
    return false;
}

bool isPrintableAscii(const QString &s)
{
    // The space (32) and the tilde (126) are the limits and both pass; "ñ" (241) and control
    // characters do not. An empty string passes too.
    for (const QChar c : s) {
        if (c.unicode() < 32 || c.unicode() > 126)
            return false;
    }
    return true;
}
} // namespace

// R5 stays in the list with offered set to false, so that issueProblem() can tell a code that
// exists but is not for this program from one that does not exist. Code that offers these as
// choices has to look at the flag.
QVector<Choice> rectifyTypes()
{
    return {
        {QStringLiteral("R1"),
         text("Error fundado en derecho, o art. 80 Uno, Dos y Seis de la Ley del IVA: "
              "devoluciones, descuentos después de la factura, operaciones anuladas o cuyo "
              "precio cambió")},
        {QStringLiteral("R2"), text("Art. 80.Tres de la Ley del IVA: el cliente en concurso de "
                                    "acreedores")},
        {QStringLiteral("R3"), text("Art. 80.Cuatro de la Ley del IVA: créditos incobrables")},
        {QStringLiteral("R4"),
         text("Resto de causas: por ejemplo, un error en los datos o en las cifras de la "
              "factura")},
        {QStringLiteral("R5"),
         text("Rectificativa de una factura simplificada (cuadrix no emite facturas "
              "simplificadas)"),
         false},
    };
}

QString defaultRectifyType()
{
    return QStringLiteral("R1");
}

QVector<Choice> exemptCauses()
{
    return {
        {QStringLiteral("E1"),
         text("Exenta por el artículo 20 de la Ley del IVA (operaciones interiores: segundas "
              "entregas de edificaciones, terrenos, enseñanza, sanidad...)")},
        {QStringLiteral("E2"), text("Exenta por el artículo 21 (exportaciones)")},
        {QStringLiteral("E3"),
         text("Exenta por el artículo 22 (operaciones asimiladas a las exportaciones)")},
        {QStringLiteral("E4"),
         text("Exenta por los artículos 23 y 24 (zonas francas, depósitos y regímenes "
              "aduaneros)")},
        {QStringLiteral("E5"),
         text("Exenta por el artículo 25 (entregas a otro país de la Unión Europea)")},
        {QStringLiteral("E6"), text("Exenta por otra causa")},
    };
}

QVector<Choice> regimes()
{
    return {
        {QString::fromLatin1(generalRegime), text("Operación de régimen general")},
        {QString::fromLatin1(publicWorksRegime),
         text("Certificación de obra a una Administración Pública: el IVA se devenga al "
              "cobrarla")},
    };
}

QString label(const Choice &choice)
{
    // Both values go in through a single arg() call, so a "%1" or "%2" inside the code or the name
    // is left as it is and not replaced in turn.
    return QStringLiteral("%1 — %2").arg(choice.code, choice.name);
}

QString nameOf(const QVector<Choice> &list, const QString &code)
{
    // The comparison is exact, so "e1" does not find "E1". An entry added with an empty name would
    // be taken for an unknown code by issueProblem().
    for (const Choice &c : list) {
        if (c.code == code)
            return c.name;
    }
    return QString();
}

QString regimeOf(const InvoiceHeader &header, const InvoiceTotals::Group &group)
{
    // The export exemption wins over the header: an E2 group is recorded as "02" even if the
    // invoice says otherwise, while the other groups of the same invoice keep its regime. The
    // cause counts only when the group is exempt. "02" is not in regimes(), so it arises only from
    // here.
    if (group.kind == VatKind::Exempt &&
        (group.cause == QLatin1String("E2") || group.cause == QLatin1String("E3")))
        return QStringLiteral("02");
    return header.regime.isEmpty() ? QString::fromLatin1(generalRegime) : header.regime;
}

QString seriesOf(const QString &typed)
{
    return typed.trimmed();
}

QString seriesProblem(const QString &series)
{
    // The characters are checked before the length, so the length message is only built for a
    // series in plain ASCII, where one character is one code unit.
    if (!isPrintableAscii(series))
        return text("La serie «%1» lleva caracteres que el número de una factura no admite: "
                    "solo letras sin tilde ni eñe, cifras, espacios y los signos del teclado "
                    "inglés (- / . _ ...).")
            .arg(series);
    // The number is "<series>-<year>-<number>": four digits of year, at least four of number.
    const int room = 60 - 10;
    // "-2025-0001" takes 10 characters, which leaves 50 for the series. This assumes a number of
    // four digits; issueProblem() measures the full number as well, because a series of 50 with
    // number 10000 would reach 61.
    if (series.size() > room)
        return text("La serie «%1» tiene %2 caracteres: con el año y el número pasaría de los 60 "
                    "que admite el número de una factura. Use una serie de %3 caracteres como "
                    "mucho.")
            .arg(series)
            .arg(series.size())
            .arg(room);
    return QString();
}

// Returns at the first fault, so later checks can lean on earlier ones: the date is known to be
// valid by the time the operation's date and the VAT rates are compared with it. A new check that
// needs a valid date belongs after that one.
QString issueProblem(const InvoiceDocument &invoice, const IssueContext &context)
{
    const InvoiceHeader &h = invoice.header;
    const QString number = Invoices::fullNumber(h);
    const QString series = seriesOf(h.series);
    const QString seriesWhy = seriesProblem(series);
    if (!seriesWhy.isEmpty())
        return seriesWhy;
    if (number.size() > 60)
        return text("El número %1 pasa de los 60 caracteres que admite el número de una factura.")
            .arg(number);

    // Its date: not ahead of today (the series would then refuse every invoice until then),
    // not before the agency's order came into force.
    if (!h.issuedOn.isValid())
        return text("La factura no tiene fecha.");
    // An invalid today in the context skips this comparison, and likewise the two limits on the
    // operation's date further down. A date equal to today passes.
    if (context.today.isValid() && h.issuedOn > context.today)
        return text("La fecha de la factura (%1) es posterior a hoy (%2): una factura se emite "
                    "con la fecha del día en que se expide, o una anterior.")
            .arg(day(h.issuedOn), day(context.today));
    if (h.issuedOn < firstDay)
        return text("La fecha de la factura (%1) es anterior al %2, cuando empezaron los "
                    "registros de facturación.")
            .arg(day(h.issuedOn), day(firstDay));

    // The issuer and the client as the agency knows them.
    QString why;
    if (!TaxId::isValid(h.issuerTaxCode, &why))
        return text("El NIF de la empresa no es válido (%1): la factura y su registro lo "
                    "llevan, y la Agencia Tributaria no los aceptaría.")
            .arg(why);
    const TaxId::Party client{h.customerCountry, h.customerIdType, h.customerTaxCode};
    if (!TaxId::isAcceptedClient(client, &why))
        return text("La identificación del cliente no es válida: %1. Corríjala en la factura o "
                    "en la ficha del cliente.")
            .arg(why);

    // The kind of invoice, and a series of its own for the rectifying ones (Real Decreto
    // 1619/2012, art. 6.1.a: rectifying invoices go in a specific series).
    if (h.isRectifying()) {
        // An empty type counts as the default, R1, and so passes.
        const QString type = h.rectifyType.isEmpty() ? defaultRectifyType() : h.rectifyType;
        bool offered = false;
        for (const Choice &c : rectifyTypes())
            offered = offered || (c.code == type && c.offered);
        // The code may be in the list and not offered, or not in it at all; nameOf() separates the
        // two so that the user is told which.
        if (!offered)
            return nameOf(rectifyTypes(), type).isEmpty()
                       ? text("El tipo de rectificativa «%1» no existe: es uno de R1 a R4.")
                             .arg(type)
                       : text("El tipo de rectificativa %1 es para rectificar facturas "
                              "simplificadas, que cuadrix no emite: elija R1, R2, R3 o R4.")
                             .arg(type);
    }
    // The flag is relative to this invoice: true means the series holds the opposite kind, so the
    // invoice's own kind is enough to choose the message.
    if (context.seriesHoldsOtherKind)
        return h.isRectifying()
                   ? text("La serie «%1» es de facturas ordinarias: una rectificativa va en una "
                          "serie propia (como R).")
                         .arg(series)
                   : text("La serie «%1» es de facturas rectificativas: una factura ordinaria va "
                          "en otra serie (como A).")
                         .arg(series);

    // The regime, and the operation's date it asks for.
    const bool publicWorks = h.regime == QLatin1String(publicWorksRegime);
    // An empty regime is let through because regimeOf() records it as the general one.
    if (!h.regime.isEmpty() && nameOf(regimes(), h.regime).isEmpty())
        return text("El régimen de IVA «%1» no lo ofrece cuadrix: es 01 (general) o 14 "
                    "(certificación de obra a una Administración Pública).")
            .arg(h.regime);
    // An operation's date equal to the invoice's is treated as not given. From here on, a valid
    // `operation` is one that differs from the issue date, which both branches below rely on:
    // under regime 14 an operation on the day of issue is refused as if it were missing.
    const QDate operation =
        h.operationOn.isValid() && h.operationOn != h.issuedOn ? h.operationOn : QDate();
    if (publicWorks) {
        if (h.certificationId <= 0)
            return text("El régimen 14 es para facturar una certificación de obra: esta factura "
                        "no factura ninguna.");
        if (!context.clientIsPublicBody)
            return text("El régimen 14 es para una Administración Pública: marque al cliente "
                        "como «Administración pública» en su ficha.");
        if (!client.bySpanishNif() || !QStringLiteral("PQSV").contains(h.customerTaxCode.left(1)))
            return text("Con el régimen 14 el cliente se identifica por un NIF de una "
                        "administración o entidad pública, que empieza por P, Q, S o V (el "
                        "del cliente es «%1»).")
                .arg(h.customerTaxCode);
        if (!operation.isValid() || operation <= h.issuedOn)
            return text("Con el régimen 14 la fecha de la operación es la del devengo del IVA, "
                        "cuando se cobre la certificación: posterior a la de la factura (%1).")
                .arg(day(h.issuedOn));
        // Only the years are compared: with today at 15/03/2025, 31/12/2026 passes and 01/01/2027
        // is refused.
        if (context.today.isValid() && operation.year() > context.today.year() + 1)
            return text("La fecha de la operación (%1) pasa del año que viene.")
                .arg(day(operation));
    } else if (operation.isValid()) {
        if (operation > h.issuedOn)
            return text("La fecha de la operación (%1) es posterior a la de la factura (%2): "
                        "eso solo cabe en el régimen 14, una certificación de obra a una "
                        "Administración Pública.")
                .arg(day(operation), day(h.issuedOn));
        // Exactly twenty years ago still passes: with today at 10/05/2025, 10/05/2005 is accepted
        // and 09/05/2005 is not.
        if (context.today.isValid() && operation < context.today.addYears(-20))
            return text("La fecha de la operación (%1) es de hace más de veinte años.")
                .arg(day(operation));
    }

    // The lines: a cause for each exemption, rates the law has for the operation's day.
    const QDate taxDay = operation.isValid() ? operation : h.issuedOn;
    for (int i = 0; i < invoice.lines.size(); ++i) {
        const InvoiceLine &l = invoice.lines.at(i);
        // Each line is checked by its kind: an exempt one for its cause, whatever its rate field
        // holds, and a charged one for its rate. Messages count lines from 1, hence i + 1.
        if (l.vatKind == VatKind::Exempt && nameOf(exemptCauses(), l.exemptCause).isEmpty())
            return l.exemptCause.isEmpty()
                       ? text("La línea %1 está exenta de IVA sin su causa: elija de E1 a E6 el "
                              "artículo de la ley que la exime.")
                             .arg(i + 1)
                       : text("La causa de exención «%1» de la línea %2 no existe: es una de E1 "
                              "a E6.")
                             .arg(l.exemptCause)
                             .arg(i + 1);
        if (l.vatKind == VatKind::Charged && !rateAllowed(l.vatRate, taxDay))
            return text("La línea %1 lleva un IVA del %2, que la ley no tiene el %3: los tipos "
                        "son 21, 10, 4 y 0 %.")
                .arg(i + 1)
                .arg(Money::percent(l.vatRate), day(taxDay));
    }
    // The limits apply to the computed totals, so they come after the lines have been checked.
    // Twelve groups pass and thirteen do not.
    const InvoiceTotals totals = invoice.totals();
    if (totals.groups.size() > 12)
        return text("La factura tiene %1 combinaciones distintas de IVA y exención; un registro "
                    "admite 12 como mucho: divídala en dos facturas.")
            .arg(totals.groups.size());
    // The absolute value holds negative amounts to the same limit. 999999999999.99 passes;
    // 1000000000000 has thirteen integer digits and is refused.
    if (std::fabs(totals.total) >= 1e12 || std::fabs(totals.base) >= 1e12)
        return text("El total de la factura pasa de lo que admite un registro (doce cifras "
                    "enteras).");
    return QString();
}

} // namespace InvoiceRules
