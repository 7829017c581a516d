#pragma once

#include "records.h"

#include <QByteArray>
#include <QString>

// An event of the log as the tax agency's EventosSIF.xsd writes it: a RegistroEvento with the
// software, the firm, the moment, the type, what is particular to that type (DatosPropiosEvento,
// as EventData writes it), the chaining to the previous event and the fingerprint. The
// signature, which the schema requires, is RecordSigner's: an event's XML is kept only signed
// (RECORDEVENT.EVENT_XML), as NO VERI*FACTU keeps its events. The chaining names the previous
// event by its type, moment and fingerprint (PrimerEvento "S" for the first), and the event
// ends with TipoHuella 01 and its HuellaEvento.
namespace EventXml {

inline constexpr char sfNamespace[] =
    "https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/aeat/"
    "tike/cont/ws/EventosSIF.xsd";

struct Context
{
    QString issuerName;                       // the firm's name (ObligadoEmision)
    const Records::Event *previous = nullptr; // the event before it; none for the first
    Records::Software software;
    // What the event states of its own: a DatosPropiosEvento element as EventData makes it;
    // empty when it states nothing more.
    QByteArray ownData;
};

// The event's element, its namespace declared on it, no XML declaration (UTF-8), unsigned.
QByteArray of(const Records::Event &event, const Context &context);

} // namespace EventXml
