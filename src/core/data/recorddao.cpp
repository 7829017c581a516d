#include "recorddao.h"

#include "connections.h"
#include "dberrors.h"
#include "invoicedao.h"
#include "invoicingmodedao.h"
#include "sendingdao.h"
#include "statement.h"

#include "core/app/program.h"
#include "core/billing/invoice.h"
#include "core/billing/invoicingmode.h"
#include "core/billing/recordsigner.h"
#include "core/billing/recordxml.h"
#include "core/billing/taxid.h"
#include "core/report/budgetreport.h"

#include <QCoreApplication>
#include <QSqlQuery>

namespace {
QString text(const char *sourceText)
{
    return QCoreApplication::translate("RecordDAO", sourceText);
}

const char recordColumns[] = "ISSUER_TAXCODE, POSITION, KIND, INVOICE_ID, INVOICE_NUMBER, "
                             "INVOICE_DATE, INVOICE_TYPE, TAX_TOTAL, TOTAL, PREVIOUS_HASH, "
                             "GENERATED_AT, HASH, REASON, RECORD_XML";
const char eventColumns[] = "ISSUER_TAXCODE, POSITION, PRODUCER_TAXCODE, PRODUCER_ID, SYSTEM_ID, "
                            "SYSTEM_VERSION, INSTALLATION, EVENT_TYPE, PREVIOUS_HASH, "
                            "GENERATED_AT, HASH, DETAIL, EVENT_XML";

Records::Record readRecord(const Statement &s)
{
    Records::Record r;
    r.issuerTaxCode = s.value(0).toString();
    r.position = s.value(1).toInt();
    r.kind =
        s.value(2).toString() == QLatin1String("N") ? Records::Kind::Cancel : Records::Kind::Issue;
    r.invoiceId = s.value(3).toInt();
    r.number = s.value(4).toString();
    r.date = s.value(5).toString();
    r.type = s.value(6).toString();
    r.taxTotal = s.value(7).toString();
    r.total = s.value(8).toString();
    r.previous = s.value(9).toString();
    r.moment = s.value(10).toString();
    r.hash = s.value(11).toString();
    r.reason = s.value(12).toString();
    r.xml = s.value(13).toString().toUtf8();
    return r;
}

Records::Event readEvent(const Statement &s)
{
    Records::Event e;
    e.issuerTaxCode = s.value(0).toString();
    e.position = s.value(1).toInt();
    e.producerTaxCode = s.value(2).toString();
    e.producerId = s.value(3).toString();
    e.systemId = s.value(4).toString();
    e.version = s.value(5).toString();
    e.installation = s.value(6).toString();
    e.type = s.value(7).toString();
    e.previous = s.value(8).toString();
    e.moment = s.value(9).toString();
    e.hash = s.value(10).toString();
    e.detail = s.value(11).toString();
    e.xml = s.value(12).toString().toUtf8();
    return e;
}

// The last record of `issuer`'s chain into `last`; `any` false when the chain is empty. False
// when it cannot be read.
bool lastRecord(const QString &issuer, Records::Record *last, bool *any)
{
    Statement s(Connections::company(),
                QStringLiteral("SELECT %1 FROM INVOICERECORD WHERE ISSUER_TAXCODE = :ISSUER "
                               "ORDER BY POSITION DESC LIMIT 1")
                    .arg(QLatin1String(recordColumns)),
                "RecordDAO::append error:");
    if (!s.bind(":ISSUER", notNull(issuer)).exec())
        return false;
    *any = s.next();
    if (*any)
        *last = readRecord(s);
    return true;
}

// The last event of `issuer`'s chain into `last`; `any` false when the chain is empty. False
// when it cannot be read.
bool lastEvent(const QString &issuer, Records::Event *last, bool *any)
{
    Statement s(Connections::company(),
                QStringLiteral("SELECT %1 FROM RECORDEVENT WHERE ISSUER_TAXCODE = :ISSUER "
                               "ORDER BY POSITION DESC LIMIT 1")
                    .arg(QLatin1String(eventColumns)),
                "RecordDAO::appendEvent error:");
    if (!s.bind(":ISSUER", notNull(issuer)).exec())
        return false;
    *any = s.next();
    if (*any)
        *last = readEvent(s);
    return true;
}

// A record sent to the tax agency as it is made goes into the sending queue with it.
bool queueForSending(const Records::Record &r)
{
    return InvoicingMode::current() != InvoicingMode::Mode::Verifactu || SendingDAO::enqueue(r);
}

// Writes `r` at the end of its issuer's chain, with its XML made from `context` (its previous
// record and software are filled in here).
bool append(Records::Record r, RecordXml::Context context, Records::Record *written,
            QString *problem)
{
    // The write lock: the caller's transaction, or this one.
    Transaction t(Connections::company());
    Records::Record previous;
    bool any = false;
    if (!t.isActive() || !lastRecord(r.issuerTaxCode, &previous, &any))
        return false;
    r.position = any ? previous.position + 1 : 1;
    r.previous = any ? previous.hash : QString();
    r.moment = Records::momentText(QDateTime::currentDateTime());
    r.hash = Records::fingerprintOf(r);
    context.previous = any ? &previous : nullptr;
    context.software = Records::software();
    r.xml = RecordXml::of(r, context);
    if (!RecordSigner::signForMode(&r.xml, problem))
        return false;
    Statement s(Connections::company(),
                QStringLiteral("INSERT INTO INVOICERECORD (%1, CREATEDBY) VALUES (:ISSUER, "
                               ":POSITION, :KIND, :INVOICE, :NUMBER, :DATE, :TYPE, :TAX, :TOTAL, "
                               ":PREVIOUS, :MOMENT, :HASH, :REASON, :XML, :CREATEDBY)")
                    .arg(QLatin1String(recordColumns)),
                "RecordDAO::append error:");
    s.bind(":ISSUER", notNull(r.issuerTaxCode))
        .bind(":POSITION", r.position)
        .bind(":KIND", r.kind == Records::Kind::Cancel ? QStringLiteral("N") : QStringLiteral("A"))
        .bind(":INVOICE", r.invoiceId)
        .bind(":NUMBER", notNull(r.number))
        .bind(":DATE", notNull(r.date))
        .bind(":TYPE", notNull(r.type))
        .bind(":TAX", notNull(r.taxTotal))
        .bind(":TOTAL", notNull(r.total))
        .bind(":PREVIOUS", notNull(r.previous))
        .bind(":MOMENT", r.moment)
        .bind(":HASH", r.hash)
        .bind(":REASON", r.reason.isEmpty() ? QVariant(QVariant::String) : QVariant(r.reason))
        .bind(":XML",
              r.xml.isEmpty() ? QVariant(QVariant::String) : QVariant(QString::fromUtf8(r.xml)))
        .bind(":CREATEDBY", Program::userName());
    if (!s.exec() || !queueForSending(r) || !t.commit())
        return false;
    if (written)
        *written = r;
    return true;
}

// Walks rows of one kind, chain by chain (they come by issuer and position): the first whose
// position, link or fingerprint is not as it should be, into `check`.
template<typename Row>
bool walk(const QVector<Row> &rows, const QString &chain, RecordDAO::Check &check)
{
    QString issuer;
    int position = 0;
    QString previous;
    bool first = true;
    for (const Row &row : rows) {
        if (first || row.issuerTaxCode != issuer) {
            issuer = row.issuerTaxCode;
            position = 0;
            previous.clear();
            first = false;
        }
        QString fault;
        if (row.position != position + 1)
            fault = text("falta el registro %1 de la cadena").arg(position + 1);
        else if (row.previous != previous)
            fault = text("no enlaza con la huella del anterior");
        else if (Records::fingerprintOf(row) != row.hash)
            fault = text("su huella no corresponde a sus datos");
        if (!fault.isEmpty()) {
            check.chain = chain;
            check.issuer = issuer;
            check.position = row.position;
            check.fault = fault;
            return false;
        }
        position = row.position;
        previous = row.hash;
    }
    return true;
}
} // namespace

namespace {
// Whether each record still says what its invoice says: the same issuer, number and date, and
// for an issue the same type, VAT and total (an invoice changed behind the file's guards would
// no longer match the record made when it was issued).
bool matchInvoices(const QVector<Records::Record> &rows, RecordDAO::Check &check)
{
    for (const Records::Record &row : rows) {
        InvoiceDocument invoice;
        QString fault;
        if (!InvoiceDAO::load(row.invoiceId, invoice)) {
            fault = text("su factura ya no está guardada");
        } else {
            const Records::Record now = row.kind == Records::Kind::Issue
                                            ? Records::issueOf(invoice.header)
                                            : Records::cancellationOf(invoice.header, row.reason);
            if (now.issuerTaxCode != row.issuerTaxCode || now.number != row.number ||
                now.date != row.date || now.type != row.type || now.taxTotal != row.taxTotal ||
                now.total != row.total)
                fault = text("la factura %1 ya no dice lo que dice su registro").arg(row.number);
        }
        if (!fault.isEmpty()) {
            check.chain = QStringLiteral("registros");
            check.issuer = row.issuerTaxCode;
            check.position = row.position;
            check.fault = fault;
            return false;
        }
    }
    return true;
}
} // namespace

namespace {
// Whether every record and event made as NO VERI*FACTU still carries a signature that checks
// out over its XML as stored: a change where no fingerprint reaches (a client's name, a line of
// the breakdown) breaks it.
template<typename Row>
bool matchSignatures(const QVector<Row> &rows, const QVector<InvoicingMode::Choice> &history,
                     const QString &chain, RecordDAO::Check &check)
{
    for (const Row &row : rows) {
        const bool signedOne = RecordSigner::isSigned(row.xml);
        if (!signedOne && !InvoicingMode::surelyNoVerifactu(history, row.moment))
            continue;
        const QString fault = signedOne ? RecordSigner::verify(row.xml).problem
                                        : text("se hizo como NO VERI*FACTU y no está firmado");
        if (!fault.isEmpty()) {
            check.chain = chain;
            check.issuer = row.issuerTaxCode;
            check.position = row.position;
            check.fault = fault;
            return false;
        }
    }
    return true;
}
} // namespace

bool RecordDAO::appendIssue(const InvoiceDocument &issued, Records::Record *written,
                            QString *problem)
{
    RecordXml::Context context;
    context.invoice = &issued;
    InvoiceDocument rectified;
    if (issued.header.isRectifying() && issued.header.rectifiesId > 0) {
        if (!InvoiceDAO::load(issued.header.rectifiesId, rectified))
            return false;
        context.rectified = &rectified.header;
    }
    return append(Records::issueOf(issued.header), context, written, problem);
}

bool RecordDAO::appendCorrection(const Records::Record &corrected, const QString &amends,
                                 const QString &afterRejection, Records::Record *written,
                                 QString *problem)
{
    RecordXml::Context context;
    context.amends = amends;
    context.afterRejection = afterRejection;
    InvoiceDocument invoice;
    if (!InvoiceDAO::load(corrected.invoiceId, invoice))
        return false;
    if (corrected.kind == Records::Kind::Cancel)
        return append(Records::cancellationOf(invoice.header, corrected.reason), context, written,
                      problem);
    context.invoice = &invoice;
    InvoiceDocument rectified;
    if (invoice.header.isRectifying() && invoice.header.rectifiesId > 0) {
        if (!InvoiceDAO::load(invoice.header.rectifiesId, rectified))
            return false;
        context.rectified = &rectified.header;
    }
    return append(Records::issueOf(invoice.header), context, written, problem);
}

bool RecordDAO::appendCancellation(const InvoiceHeader &invoice, const QString &reason,
                                   Records::Record *written, QString *problem)
{
    return append(Records::cancellationOf(invoice, reason), RecordXml::Context(), written, problem);
}

bool RecordDAO::appendEvent(const QString &type, const QString &detail, QString *problem,
                            Records::Event *written, const EventXml::OwnData &own)
{
    auto fail = [&](const QString &why) {
        if (problem)
            *problem = DatabaseErrors::withCause(why, Connections::company());
        return false;
    };
    // As NO VERI*FACTU the event is signed: the certificate is opened before the write lock.
    if (QString why; !RecordSigner::prepare(&why)) {
        if (problem)
            *problem = why;
        return false;
    }
    Transaction t(Connections::company());
    if (!t.isActive())
        return fail(text("No se puede abrir la base de datos de la empresa."));
    const Records::Software software = Records::software();
    const BudgetReport::Party company = BudgetReport::companyParty();
    Records::Event e;
    e.issuerTaxCode = TaxId::normalized(company.taxCode);
    e.producerTaxCode = software.producerTaxCode;
    e.systemId = software.id;
    e.version = software.version;
    e.installation = software.installation;
    e.type = type;
    e.detail = detail.left(300);
    Records::Event previous;
    bool any = false;
    if (!lastEvent(e.issuerTaxCode, &previous, &any))
        return fail(text("No se pueden leer los registros de eventos."));
    e.position = any ? previous.position + 1 : 1;
    e.previous = any ? previous.hash : QString();
    e.moment = Records::momentText(QDateTime::currentDateTime());
    e.hash = Records::fingerprintOf(e);
    if (InvoicingMode::current() == InvoicingMode::Mode::NoVerifactu) {
        // The log NO VERI*FACTU keeps: each event as the agency's schema writes it, signed.
        EventXml::Context context;
        context.issuerName = company.name.trimmed();
        context.previous = any ? &previous : nullptr;
        context.software = software;
        context.own = own;
        e.xml = EventXml::of(e, context);
        QString why;
        if (!RecordSigner::signForMode(&e.xml, &why)) {
            if (problem)
                *problem = why;
            return false;
        }
    }
    Statement s(Connections::company(),
                QStringLiteral("INSERT INTO RECORDEVENT (%1, CREATEDBY) VALUES (:ISSUER, "
                               ":POSITION, :PRODUCER, :PRODUCER_ID, :SYSTEM, :VERSION, "
                               ":INSTALLATION, :TYPE, :PREVIOUS, :MOMENT, :HASH, :DETAIL, "
                               ":XML, :CREATEDBY)")
                    .arg(QLatin1String(eventColumns)),
                "RecordDAO::appendEvent error:");
    s.bind(":ISSUER", notNull(e.issuerTaxCode))
        .bind(":POSITION", e.position)
        .bind(":PRODUCER", notNull(e.producerTaxCode))
        .bind(":PRODUCER_ID", notNull(e.producerId))
        .bind(":SYSTEM", notNull(e.systemId))
        .bind(":VERSION", notNull(e.version))
        .bind(":INSTALLATION", notNull(e.installation))
        .bind(":TYPE", e.type)
        .bind(":PREVIOUS", notNull(e.previous))
        .bind(":MOMENT", e.moment)
        .bind(":HASH", e.hash)
        .bind(":DETAIL", e.detail.isEmpty() ? QVariant(QVariant::String) : QVariant(e.detail))
        .bind(":XML",
              e.xml.isEmpty() ? QVariant(QVariant::String) : QVariant(QString::fromUtf8(e.xml)))
        .bind(":CREATEDBY", Program::userName());
    if (!s.exec())
        return fail(text("No se ha podido escribir el registro de eventos."));
    if (!t.commit())
        return fail(text("La base de datos no ha aceptado los cambios."));
    if (written)
        *written = e;
    return true;
}

bool RecordDAO::isCancelled(int invoiceId, bool *ok)
{
    Statement s(Connections::company(),
                "SELECT COUNT(*) FROM INVOICERECORD WHERE INVOICE_ID = :ID AND KIND = 'N'",
                "RecordDAO::isCancelled error:");
    const bool read = s.bind(":ID", invoiceId).exec() && s.next();
    if (ok)
        *ok = read;
    return read && s.value(0).toInt() > 0;
}

QVector<Records::Record> RecordDAO::records(bool *ok, const QDate &from, const QDate &to)
{
    Statement s(Connections::company(),
                QStringLiteral("SELECT %1 FROM INVOICERECORD ORDER BY ISSUER_TAXCODE, POSITION")
                    .arg(QLatin1String(recordColumns)),
                "RecordDAO::records error:");
    QVector<Records::Record> rows;
    const bool read = s.exec();
    if (ok)
        *ok = read;
    while (read && s.next()) {
        const Records::Record r = readRecord(s);
        // The day the moment gives, as written ("2024-01-01T...").
        const QDate day = QDate::fromString(r.moment.left(10), Qt::ISODate);
        if ((from.isValid() && day < from) || (to.isValid() && day > to))
            continue;
        rows.append(r);
    }
    return rows;
}

bool RecordDAO::previousOf(const Records::Record &record, Records::Record *previous)
{
    if (record.position <= 1)
        return false;
    Statement s(Connections::company(),
                QStringLiteral("SELECT %1 FROM INVOICERECORD WHERE ISSUER_TAXCODE = :ISSUER AND "
                               "POSITION = :POSITION")
                    .arg(QLatin1String(recordColumns)),
                "RecordDAO::records error:");
    if (!s.bind(":ISSUER", record.issuerTaxCode).bind(":POSITION", record.position - 1).exec() ||
        !s.next())
        return false;
    *previous = readRecord(s);
    return true;
}

QVector<Records::Event> RecordDAO::events(bool *ok)
{
    Statement s(Connections::company(),
                QStringLiteral("SELECT %1 FROM RECORDEVENT ORDER BY ISSUER_TAXCODE, POSITION")
                    .arg(QLatin1String(eventColumns)),
                "RecordDAO::events error:");
    QVector<Records::Event> rows;
    const bool read = s.exec();
    if (ok)
        *ok = read;
    while (read && s.next())
        rows.append(readEvent(s));
    return rows;
}

QString RecordDAO::Check::text() const
{
    if (!read)
        return ::text("No se pueden leer los registros de facturación.");
    if (whole)
        return ::text("Los registros están completos: %1 registros de facturación y %2 de "
                      "eventos, cada uno con su huella y encadenado al anterior.")
            .arg(records)
            .arg(events);
    return ::text("Los %1 del NIF «%2» están rotos en el registro %3: %4.")
        .arg(chain == QLatin1String("eventos") ? ::text("registros de eventos")
                                               : ::text("registros de facturación"),
             issuer)
        .arg(position)
        .arg(fault);
}

RecordDAO::Check RecordDAO::check()
{
    Check c;
    QVector<Records::Record> recordRows;
    QVector<Records::Event> eventRows;
    {
        // One consistent view of both tables.
        Transaction t(Connections::company(), Transaction::Kind::Read);
        bool recordsRead = false;
        bool eventsRead = false;
        recordRows = records(&recordsRead);
        eventRows = events(&eventsRead);
        c.read = t.isActive() && recordsRead && eventsRead;
        t.commit();
    }
    if (!c.read)
        return c;
    c.records = recordRows.size();
    c.events = eventRows.size();
    bool modesRead = false;
    const QVector<InvoicingMode::Choice> modes = InvoicingModeDAO::history(&modesRead);
    c.whole = walk(recordRows, QStringLiteral("registros"), c) && matchInvoices(recordRows, c) &&
              matchSignatures(recordRows, modes, QStringLiteral("registros"), c) &&
              walk(eventRows, QStringLiteral("eventos"), c) &&
              matchSignatures(eventRows, modes, QStringLiteral("eventos"), c);
    if (!c.whole) {
        QString why;
        if (!appendEvent(c.chain == QLatin1String("eventos") ? Records::eventEventsBroken
                                                             : Records::eventRecordsBroken,
                         c.text(), &why))
            logFailure(QStringLiteral("RecordDAO::check error:"), why);
    }
    return c;
}
