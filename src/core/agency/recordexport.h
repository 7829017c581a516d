#pragma once

#include "core/billing/recordxml.h"

#include <QDate>
#include <QString>

// The registration records generated in a period, as one XML file in the shape of the tax
// agency's "RegFactuSistemaFacturacion": a header naming the company that issues them, then
// each record as a RegistroAlta (with the invoice's parties, its VAT breakdown and totals) or a
// RegistroAnulacion, its chaining, the software and its fingerprint. Written through a
// QSaveFile (all or nothing); the export is written into the event log.
//
// A period takes the records generated on its days. The frame (sum:Cabecera with
// sum1:ObligadoEmision, the company's name and its NIF as TaxId::normalized gives it) is
// written by a QXmlStreamWriter and each record's own bytes go inside their
// sum:RegistroFactura: the XML made when the record was written (RecordXml), or, for a record
// written before the program kept it, made now from its invoice, which never changes once
// issued. The export is the event "08", with EventData::exported; tst_recordschemas validates
// the file and every kind of record against the agency's XSDs with libxml2. The window's
// "Exportar registros…" (its period asked through Prompts::period) and the sub-command
// exportar-registros write it.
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
