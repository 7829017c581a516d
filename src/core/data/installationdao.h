#pragma once

#include "core/billing/records.h"

#include <QString>

// The installation number of the computers that write a company's records (the records'
// NumeroInstalacion), in INSTALLATION: each computer gets its own for each company the first
// time it writes one of the company's records, and keeps it; no two computers of a company
// share one, and a number is never given again (it carries the moment it was given). With
// the producer's system id and the company's NIF it names the system that wrote a record.
//
// A computer is named by SHA-256 of "cuadrix/instalacion/" and the system's machine-id
// (QSysInfo::machineUniqueId), or of a UUID made once and kept in the settings
// (`registros/equipo`) where the system gives none. A new number is given inside the caller's
// write transaction (the company's write lock, so two computers never count the same) as
// "<numbers given so far + 1>-<yyyyMMddHHmmss, UTC>": a copy of the file put back from before
// cannot give an old number again. It is written with INSERT ... ON CONFLICT DO NOTHING and
// read back, so a race on a server does not spoil the caller's transaction.
class InstallationDAO
{
public:
    InstallationDAO() = delete;

    // This computer's number for the open company, given now when it has none (inside the
    // caller's transaction, when there is one); empty when it cannot be read or given, with
    // the reason in `problem` (Spanish).
    static QString number(QString *problem = nullptr);
    // The same for the computer `machine` names (thisMachine() gives this one's).
    static QString numberFor(const QString &machine, QString *problem = nullptr);
    // What names this computer: a fingerprint of the identity the system gives it (its
    // machine-id), or of one made once and kept in the settings where the system gives none.
    // The identity itself is never stored.
    static QString thisMachine();

    // What the open company's records say of the software that writes them (Records::software):
    // this computer's number for the company, and whether the computer keeps the invoicing of
    // more than one taxpayer (more than one NIF among the companies it lists and the open one).
    static Records::Software software();
};
