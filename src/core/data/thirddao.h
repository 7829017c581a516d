#pragma once

#include "core/company/party.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

class QSqlQueryModel;

// Third parties (clients and suppliers) in THIRD. Writes that change them announce it
// (Changes::thirdsChanged) once committed. A third party's tax code is checked only when one is
// given: an empty one is stored. A document's client comes from here as a Party (clientParty,
// with its kind of identification, country and whether it is a public body, the columns
// ID_TYPE and PUBLIC_BODY of upgrade step 13); the firm's own is EnterpriseDAO::ownParty.
class ThirdDAO
{
public:
    struct Data
    {
        int id = 0;
        QString form;
        QString cif;
        QString name;
        QString nickname;
        QString family;
        QString intraFc;
        int state = 1;       // 0 "Activo", 1 "Cerrado"
        int clientState = 1; // 0 "No", 1 "Cliente potencial", 2 "Cliente"
        QString clientCode;
        QString clientAccount;
        int supplierState = 1; // 0 "No", 1 "Si"
        QString supplierCode;
        QString supplierAccount;
        QString address;
        QString postcode;
        QString city;
        QString province;
        QString countryId;
        // How the third party is identified when not by a Spanish NIF: the kind of document
        // ("02" to "07", TaxId::idTypes; empty for a NIF), its number in `cif`, issued in
        // `countryId`.
        QString idType;
        bool publicBody = false; // a public administration (its certifications may go under
                                 // the VAT regime 14)
        QString phone;
        QString mobile;
        QString fax;
        QString email;
        QString webside;
        QString paymentMethod;
        QString paymentType;
        QByteArray logo;
        QString notePublic;
        QString notePrivate;
        QDate updatedAt;
        QDate createdAt;
        QString createdBy;
    };

    ThirdDAO() = delete;

    // `newId`, when given, receives the id the database assigned to the new row.
    static bool create(const Data &d, int *newId = nullptr);
    static bool read(int id, Data &d);
    static bool readByCif(const QString &cif, Data &d);
    static bool update(const Data &d);
    static bool remove(int id);
    static bool exists(int id);
    static QVector<int> getAllIds();
    static QVector<Data> getAll();
    // Clients and potential clients (CLIENT_STATE above 0) with id, tax code, name and client
    // code, by name.
    static QVector<Data> getClients();
    // The client a document names (a budget, an invoice) as the document prints it: its stored
    // details when `code` is a client's code or tax code, otherwise only `name`. A name the
    // document gives wins over the stored one.
    static Party clientParty(const QString &code, const QString &name);
    // The discharge date the user gave, kept as the row's CREATEDAT.
    static bool setCreatedAt(int id, const QDate &date);
    // A third party as a form gives it, in one transaction: a new one (`d.id` 0) is created
    // with `d.createdAt` as its discharge date and `d.id` set to its id; a stored one is
    // updated. Its tax code is stored as the agency writes it (upper case, without blanks or
    // hyphens) and must be a valid Spanish NIF, or the other identification its type and
    // country say (TaxId::isAcceptedClient); `d` takes it as stored. False, with `problem` in
    // Spanish, when nothing was stored.
    static bool store(Data &d, QString *problem);

    // The list's columns: the id (hidden), then what the list shows.
    static QStringList listColumns();
    // Fills `model` with the list, in the order of the ids, every row read; the list's filters
    // choose among them (ListFilterModel).
    static bool fillList(QSqlQueryModel *model);
};
