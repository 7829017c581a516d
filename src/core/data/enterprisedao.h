#pragma once

#include "core/company/party.h"

#include <QByteArray>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QVector>

// Companies: the list in the master database (ENTERPRISES) and the company's own details
// in its database (ENTERPRISESINFO). Every operation opens, runs and closes on its own.
class EnterpriseDAO
{
public:
    struct Data
    {
        QString name;
        QString cif;
        QString address;
        QString postcode;
        QString city;
        QString province;
        QString country;
        QString phone;
        QString mobile;
        QString fax;
        QString email;
        QString web;
        QString cifCommunity;
        QString iae;
        QString cnae;
        QString dcnae;
        QByteArray logo1;
        QByteArray logo2;
        QDateTime createdAt; // CREATEDAT; filled by the database, read by no operation
        QString createdBy;
    };

    EnterpriseDAO() = delete;

    static bool create(const Data &d);
    static bool read(const QString &name, Data &d);
    // The open company's own details: the first (normally the only) row of its
    // ENTERPRISESINFO. False, quietly, when it has none.
    static bool readOwn(Data &d);
    // The open company as its documents name it: its details and logo; empty when the company
    // has no details stored.
    static Party ownParty();
    static bool update(const Data &d);
    static bool remove(const QString &name);
    static bool exists(const QString &name, const QString &cif);
    static QVector<QString> getAllNames();

    // The ENTERPRISESINFO row of `d` on a given connection (the company being built).
    static bool insertDetails(QSqlDatabase db, const Data &d, const QString &failureLabel);
};
