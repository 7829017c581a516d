#pragma once

#include "recordchain.h"
#include "records.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>

// What an event says of its own, as the agency's schema of events writes it: the
// sf:DatosPropiosEvento element of EventosSIF.xsd (its namespace declared on it, no XML
// declaration), which a RegistroEvento holds between TipoEvento and OtrosDatosEvento. Each
// builder gives the element of one kind of event. It is kept in Records::Event::data
// (RECORDEVENT.EVENT_DATA), so the XML of the whole event can hold it; tst_recordchain
// validates each kind inside a RegistroEvento against the agency's schema.
namespace EventData {

// A check run over a chain (events 03 and 05): which checks, over how many rows. The
// fingerprints, the chaining and the dates are checked; the signatures are not checked here.
QByteArray checkRun(RecordChain::Chain chain, int rows);

// An anomaly found (events 04 and 06): its type (list L1E), what it is, and the record or
// event it is about when there is one.
QByteArray anomaly(const RecordChain::Finding &finding);

// The first and the last record of a period, the issues in it with their VAT and totals summed,
// and its cancellations: what an export (event 08) and a summary (event 10) state.
struct Period
{
    bool any = false; // whether any record falls in it
    Records::Record first;
    Records::Record last;
    int issues = 0;
    double taxTotal = 0.0;
    double total = 0.0;
    int cancellations = 0;

    void add(const Records::Record &record);
};

// Records exported for a period (event 08); empty when the period has none (the schema wants
// its first and last record).
QByteArray exported(const QDateTime &from, const QDateTime &to, const Period &records);

// The summary of the events since the last one (event 10): how many of each type (at most 20
// types), and the records made since.
struct Summary
{
    QVector<QPair<QString, int>> events; // type, how many
    Period records;
};
QByteArray summary(const Summary &summary);

} // namespace EventData
