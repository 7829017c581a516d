#pragma once

#include "records.h"

#include <QByteArray>

struct InvoiceDocument;
struct InvoiceHeader;

// A registration record as the tax agency's schemas write it: a RegistroAlta for an issue, a
// RegistroAnulacion for a cancellation, in the namespace of SuministroInformacion.xsd. It is
// made once, when the record is written, and kept with it: the export, the sending and the
// signature all take these bytes, so what leaves the program is what was recorded then.
namespace RecordXml {

inline constexpr char sumNamespace[] =
    "https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/aeat/"
    "tike/cont/ws/SuministroLR.xsd";
inline constexpr char sum1Namespace[] =
    "https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/aeat/"
    "tike/cont/ws/SuministroInformacion.xsd";

// What a record's XML is made of besides the record itself.
struct Context
{
    const InvoiceDocument *invoice = nullptr;  // the invoice issued (an issue record)
    const InvoiceHeader *rectified = nullptr;  // the invoice a rectifying one rectifies
    const Records::Record *previous = nullptr; // the record before it in its chain; none first
    Records::Software software;
    // A record that corrects an earlier one of the same invoice (subsanación): Subsanacion
    // "S" on an issue, and RechazoPrevio ("X" the agency did not keep the corrected one, "S"
    // it keeps an earlier record of the invoice) on an issue or a cancellation; empty, none.
    QString amends;
    QString afterRejection;
};

// The record's element, with its namespace declared on it and no XML declaration, so that it
// can stand in any document that holds records (UTF-8).
QByteArray of(const Records::Record &record, const Context &context);

} // namespace RecordXml
