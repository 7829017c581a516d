#pragma once

#include "core/billing/certification.h"
#include "revisions.h"

#include <QDate>
#include <QString>
#include <QVector>

// Certifications of accepted budgets: headers in CERTIFICATION (numbered per budget), their
// lines in CERTIFICATIONLINE and the measurements of executed work in CERTIFICATIONMEASURE. A
// whole certification is read with load and written with save, in one transaction. A
// certification an issued invoice bills is fixed: it is neither saved again nor removed (a
// later certification corrects it). Writes announce the budgets' change (Changes::Budgets).
// A new certification is numbered MAX + 1 of its budget inside the save's write transaction,
// which holds the company's write lock, so two saves never take one number. The PEM of the
// period and to origin is stored with each certification, and saving one stores it again for
// every later certification of the budget, whose amounts follow from it; so a stored one is
// not saved again once it or a later one is billed. A certification is invoiced when an issued
// invoice (SALEDOCUMENT.NUMBER > 0) names it in CERTIFICATION_ID; only the last, unbilled one can
// be removed.
class CertificationDAO
{
public:
    // A certification as its budget lists it.
    struct Entry
    {
        int id = 0;
        int number = 0;
        QDate date;
        QDate periodFrom;
        QDate periodTo;
        double periodAmount = 0.0; // at the material execution level, as last saved
        double originAmount = 0.0;
    };

    CertificationDAO() = delete;

    // A budget's certifications by number; empty when it has none or they cannot be read.
    static QVector<Entry> list(const QString &budgetCode);
    // How many certifications a budget has; -1 when they cannot be counted.
    static int count(const QString &budgetCode);
    // A stored certification, whole. False when there is none of that id.
    static bool load(int id, Certification &certification);
    // The certification of a budget that comes right before number `number` (the last one for
    // 0: what a new one follows). False when there is none.
    static bool loadBefore(const QString &budgetCode, int number, Certification &certification);

    // Writes a whole certification in one transaction: header, lines and sheets, and the
    // amounts of the period and to origin worked out over the stored budget (those of the later
    // certifications too, which follow it). A new one (id 0) takes the next number of its
    // budget. Refused, with nothing written and `problem` in Spanish: for a budget not stored or
    // not accepted, over a newer revision than the one read (told in `conflict` when given), and
    // for a certification already invoiced. A save that goes through gives the certification its
    // id, number and revision stamp.
    using Conflict = Revisions::Conflict;
    static bool save(Certification &certification, QString *problem, Conflict *conflict = nullptr);
    // Removes the last certification of its budget, when it is not invoiced. False, with
    // `problem` in Spanish, otherwise.
    static bool remove(int id, QString *problem);
    // Whether an issued invoice bills the certification.
    static bool isInvoiced(int id);
    // "La certificación nº 2 está facturada: corríjala en una certificación posterior".
    static QString invoicedText(int number);
};
