#pragma once

#include "recordxml.h"

#include <QDate>
#include <QString>

// The registration records generated in a period, as one XML file in the shape of the tax
// agency's "RegFactuSistemaFacturacion": a header naming the company that issues them, then
// each record as a RegistroAlta (with the invoice's parties, its VAT breakdown and totals) or a
// RegistroAnulacion, its chaining, the software and its fingerprint. Written through a
// QSaveFile (all or nothing); the export is written into the event log.
namespace RecordExport {

inline constexpr const char *sumNamespace = RecordXml::sumNamespace;
inline constexpr const char *sum1Namespace = RecordXml::sum1Namespace;

// Writes the records of the open company generated from `from` to `to` (both included) into
// `file`; `written`, when given, is how many. False with `problem` in Spanish.
bool write(const QString &file, const QDate &from, const QDate &to, QString *problem,
           int *written = nullptr);

} // namespace RecordExport
