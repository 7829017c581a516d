#pragma once

#include "core/billing/recordxml.h"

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

// The most records one file of the agency's shape holds.
inline constexpr int maxRecords = 1000;

// Writes the records of the open company generated from `from` to `to` (both included) into
// `file`; `written`, when given, is how many. `requirement` is the reference of the agency's
// request the records answer (RemisionRequerimiento, at most 18 characters), when they answer
// one. False with `problem` in Spanish (a period of more than maxRecords records too).
bool write(const QString &file, const QDate &from, const QDate &to, QString *problem,
           int *written = nullptr, const QString &requirement = QString());

} // namespace RecordExport
