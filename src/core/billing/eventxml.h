#pragma once

#include "records.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <functional>

class QXmlStreamWriter;

// An event of the log as the tax agency's EventosSIF.xsd writes it: a RegistroEvento with the
// software, the firm, the moment, the type, what is particular to that type (DatosPropiosEvento,
// written by whoever knows it), the chaining to the previous event and the fingerprint. The
// signature, which the schema requires, is RecordSigner's: an event's XML is kept only signed,
// as NO VERI*FACTU keeps its events.
namespace EventXml {

inline constexpr char sfNamespace[] =
    "https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/aeat/"
    "tike/cont/ws/EventosSIF.xsd";

// Writes the one element inside DatosPropiosEvento (its elements in sfNamespace).
using OwnData = std::function<void(QXmlStreamWriter &xml)>;

struct Context
{
    QString issuerName;                       // the firm's name (ObligadoEmision)
    const Records::Event *previous = nullptr; // the event before it; none for the first
    Records::Software software;
    OwnData own;
};

// The event's element, its namespace declared on it, no XML declaration (UTF-8), unsigned.
QByteArray of(const Records::Event &event, const Context &context);

// The data of an export of the records generated in a period (event "08"): the period, the
// first and last records exported, how many issues and cancellations, the VAT and totals of the
// issues. Nothing when no record was exported (the schema asks for a first and a last).
OwnData exportOf(const QString &from, const QString &to, const QVector<Records::Record> &records);

} // namespace EventXml
