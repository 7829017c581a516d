/*
 * Gathers a period's registration records into one XML document in memory, puts it on disk and
 * logs the export as an event. `write` first checks the dates, the signing, the number of records
 * and the reference, then has `xmlOf` supply each record's bytes, so the target file is not
 * touched while a record can still stop the export. The event is appended after the file is
 * committed, so a failure there returns false with the file already in place. Reasons for a
 * failure go back through `problem`, in Spanish.
 */
#include "recordexport.h"

#include "agencymessages.h"

#include "core/billing/eventdata.h"
#include "core/billing/invoice.h"
#include "core/billing/records.h"
#include "core/billing/recordsigner.h"
#include "core/billing/recordxml.h"
#include "core/company/taxid.h"
#include "core/data/enterprisedao.h"
#include "core/data/installationdao.h"
#include "core/data/invoicedao.h"
#include "core/data/invoicingmodedao.h"
#include "core/data/recorddao.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QSaveFile>
#include <QTimeZone>
#include <QXmlStreamWriter>

namespace RecordExport {
namespace {
QString text(const char *sourceText)
{
    return QCoreApplication::translate("RecordExport", sourceText);
}

const QString sum = QString::fromLatin1(sumNamespace);
const QString sum1 = QString::fromLatin1(sum1Namespace);

// A record's XML: as it was made when it was written, or, for a record written before the
// program kept it, made now from its invoice as stored; empty with `problem` when it cannot be.
QByteArray xmlOf(const Records::Record &r, QString *problem)
{
    if (!r.xml.isEmpty())
        return r.xml;
    // Only records without stored XML get this far. `context` keeps pointers to `previous`,
    // `invoice` and `original`, so these locals must outlive the call to RecordXml::of at the end.
    RecordXml::Context context;
    context.software = InstallationDAO::software();
    Records::Record previous;
    // Position 1 opens the chain and has nothing before it; from position 2 on the previous record
    // is looked up.
    if (r.position > 1 && RecordDAO::previousOf(r, &previous))
        context.previous = &previous;
    InvoiceDocument invoice;
    InvoiceDocument original;
    // Only an issue needs its invoice, and the one it rectifies when there is one. A cancellation
    // is built from the record and the previous one.
    if (r.kind == Records::Kind::Issue) {
        if (!InvoiceDAO::load(r.invoiceId, invoice)) {
            *problem = text("No se puede leer la factura %1 del registro %2.")
                           .arg(r.number)
                           .arg(r.position);
            return QByteArray();
        }
        context.invoice = &invoice;
        if (invoice.header.rectifiesId > 0 &&
            InvoiceDAO::load(invoice.header.rectifiesId, original))
            context.rectified = &original.header;
    }
    return RecordXml::of(r, context);
}
} // namespace

bool write(const QString &fileName, const QDate &from, const QDate &to, QString *problem,
           int *written, const QString &requirement)
{
    // Lets each check refuse in one statement; `problem` may be null, and then the reason is
    // dropped.
    auto fail = [&](const QString &why) {
        if (problem)
            *problem = why;
        return false;
    };
    // A single day is a valid period, since both ends are included: only `to` before `from` is
    // refused.
    if (!from.isValid() || !to.isValid() || to < from)
        return fail(text("El periodo no es válido: la fecha final va antes de la inicial."));
    // As NO VERI*FACTU the export's event is signed: the certificate first, then the file.
    if (QString why; !InvoicingModeDAO::prepareSigning(&why))
        return fail(why);
    // `ok` tells a failed read from a period without records; the latter is no error and is
    // exported and logged with a count of 0.
    bool ok = false;
    const QVector<Records::Record> records = RecordDAO::records(&ok, from, to);
    if (!ok)
        return fail(text("No se pueden leer los registros de facturación."));
    // Exactly 1000 records still fit; 1001 are refused before any XML is made.
    if (records.size() > maxRecords)
        return fail(text("El periodo tiene %1 registros, y un archivo de la Agencia Tributaria "
                         "lleva %2 como mucho: exporte un periodo más corto.")
                        .arg(records.size())
                        .arg(maxRecords));
    const QString reference = requirement.trimmed();
    // Only the characters from 32 to 126 pass, so "é" (233) is refused. The length is taken after
    // trimming, and an empty reference passes as none given.
    bool printable = true;
    for (const QChar c : reference)
        printable = printable && c.unicode() >= 32 && c.unicode() <= 126;
    if (reference.size() > 18 || !printable)
        return fail(text("La referencia del requerimiento de la Agencia Tributaria tiene como "
                         "mucho 18 caracteres, letras sin acentos, cifras y signos."));
    const Party company = EnterpriseDAO::ownParty();

    QVector<QByteArray> xmls;
    xmls.reserve(records.size());
    for (const Records::Record &r : records) {
        QString why;
        xmls.append(xmlOf(r, &why));
        if (xmls.last().isEmpty())
            return fail(why);
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter xml(&buffer);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    // Declared before the root element is opened: QXmlStreamWriter puts pending declarations on
    // the next element started, so the root written by writeRegistration carries both prefixes.
    xml.writeNamespace(sum, QStringLiteral("sum"));
    xml.writeNamespace(sum1, QStringLiteral("sum1"));
    AgencyMessages::writeRegistration(xml, {company.name, TaxId::normalized(company.taxCode)}, xmls,
                                      reference);
    xml.writeEndDocument();
    const QByteArray bytes = buffer.data();

    QSaveFile file(fileName);
    // The order matters: commit runs only after a complete write, and QSaveFile replaces the
    // target only on commit, so a failure leaves an earlier file of that name as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return fail(text("No se puede escribir «%1»: %2").arg(fileName, file.errorString()));
    QString why;
    QString detail = text("Registros de facturación del %1 al %2 (%3) en «%4»")
                         .arg(from.toString(QStringLiteral("dd/MM/yyyy")),
                              to.toString(QStringLiteral("dd/MM/yyyy")))
                         .arg(records.size())
                         .arg(fileName);
    if (!reference.isEmpty())
        detail = text("Requerimiento %1: ").arg(reference) + detail;
    // What the event states: the period, its first and last records, the issues with their
    // sums and the cancellations.
    EventData::Period period;
    for (const Records::Record &r : records)
        period.add(r);
    static const QTimeZone spain(QByteArrayLiteral("Europe/Madrid"));
    // The days are the Spanish ones whatever zone the computer is set to; the system's zone serves
    // only where Europe/Madrid is not available.
    const QTimeZone zone = spain.isValid() ? spain : QTimeZone::systemTimeZone();
    // The whole of both days is stated: 1 to 31 July runs from 00:00:00 on the 1st to 23:59:59 on
    // the 31st.
    const QByteArray data = EventData::exported(QDateTime(from, QTime(0, 0), zone),
                                                QDateTime(to, QTime(23, 59, 59), zone), period);
    if (!RecordDAO::appendEvent(Records::eventExported, detail, &why, nullptr, data))
        return fail(text("Se ha escrito «%1», pero no el registro de eventos de la exportación: "
                         "%2")
                        .arg(fileName, why));
    // Set only once the file and its event are both written; on a failure the caller's variable
    // keeps its value.
    if (written)
        *written = records.size();
    return true;
}

} // namespace RecordExport
