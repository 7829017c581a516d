/*
 * Stores companies across two databases: a row of the company list in ENTERPRISES on the master
 * connection, and the company's own details in ENTERPRISESINFO on the company connection. Creating
 * and removing write the master row first and go on to the details only when that succeeded. The
 * insert, the select and the update of the details all take their columns from the one list
 * detailColumns, and the reads find each value by its place in it. A new detail column therefore
 * has to reach that list, bindDetails and readDetails together.
 */
#include "enterprisedao.h"

#include "connections.h"
#include "statement.h"

namespace {
// The columns of ENTERPRISESINFO an update writes (the company is found by NAME), each bound by
// its own name by bindDetails; the new row has its NAME, CIF and CREATEDBY too.
const Columns detailColumns{
    "ADDRESS", "POSTCODE", "CITY",          "PROVINCE", "COUNTRY", "PHONE", "MOBILE", "FAX",
    "EMAIL",   "WEB",      "CIF_COMMUNITY", "IAE",      "CNAE",    "DCNAE", "LOGO1",  "LOGO2",
};

// Binds the columns the two writers of ENTERPRISESINFO share.
void bindDetails(Statement &s, const EnterpriseDAO::Data &d)
{
    // NAME serves both writers: the insert stores it, while the update uses it only in its WHERE.
    // An update therefore cannot rename a company, since a changed name matches no row.
    s.bind(":NAME", d.name)
        .bind(":ADDRESS", d.address)
        .bind(":POSTCODE", d.postcode)
        .bind(":CITY", d.city)
        .bind(":PROVINCE", d.province)
        .bind(":COUNTRY", d.country)
        .bind(":PHONE", d.phone)
        .bind(":MOBILE", d.mobile)
        .bind(":FAX", d.fax)
        .bind(":EMAIL", d.email)
        .bind(":WEB", d.web)
        .bind(":CIF_COMMUNITY", d.cifCommunity)
        .bind(":IAE", d.iae)
        .bind(":CNAE", d.cnae)
        .bind(":DCNAE", d.dcnae)
        .bind(":LOGO1", d.logo1)
        .bind(":LOGO2", d.logo2);
}
} // namespace

bool EnterpriseDAO::create(const Data &d)
{
    {
        // The block ends the master statement before the details are written on the other
        // connection. When it fails, the details row is not attempted.
        Statement s(Connections::master(),
                    "INSERT INTO ENTERPRISES (NAME, CIF, DBNAME, PATH) "
                    "VALUES (:NAME, :CIF, :DBNAME, :PATH)",
                    "EnterpriseDAO::create error:");
        s.bind(":NAME", d.name)
            .bind(":CIF", d.cif)
            .bind(":DBNAME", d.name)
            .bind(":PATH", QString(""));
        if (!s.exec())
            return false;
    }
    return insertDetails(Connections::company(), d, "EnterpriseDAO::create info error:");
}

bool EnterpriseDAO::insertDetails(QSqlDatabase db, const Data &d, const QString &failureLabel)
{
    // Built once and kept. The column list and the placeholders come from the same object, so
    // their order agrees whatever the list holds.
    static const QString insert =
        QStringLiteral("INSERT INTO ENTERPRISESINFO (NAME, CIF, %1, CREATEDBY) VALUES (:NAME, "
                       ":CIF, %2, :CREATEDBY)")
            .arg(detailColumns.list(), detailColumns.placeholders());
    Statement s(db, insert, failureLabel);
    bindDetails(s, d);
    // Bound here and not in bindDetails because the update's text has neither placeholder: a
    // company's CIF and CREATEDBY stay as they were first written.
    s.bind(":CIF", d.cif).bind(":CREATEDBY", d.createdBy);
    return s.exec();
}

namespace {
// A read of the details: NAME, CIF, the detail columns, CREATEDBY.
QString selectDetails()
{
    // The order is what readDetails counts on: NAME at 0, CIF at 1, the detail columns from 2,
    // CREATEDBY last. A column put before the list would shift every offset there.
    return QStringLiteral("SELECT NAME, CIF, %1, CREATEDBY FROM ENTERPRISESINFO ")
        .arg(detailColumns.list());
}

// The row a statement of selectDetails found.
void readDetails(const Statement &s, EnterpriseDAO::Data &d)
{
    const Columns &c = detailColumns;
    d.name = s.value(0).toString();
    d.cif = s.value(1).toString();
    const struct
    {
        const char *column;
        QString *field;
    } texts[] = {{"ADDRESS", &d.address},
                 {"POSTCODE", &d.postcode},
                 {"CITY", &d.city},
                 {"PROVINCE", &d.province},
                 {"COUNTRY", &d.country},
                 {"PHONE", &d.phone},
                 {"MOBILE", &d.mobile},
                 {"FAX", &d.fax},
                 {"EMAIL", &d.email},
                 {"WEB", &d.web},
                 {"CIF_COMMUNITY", &d.cifCommunity},
                 {"IAE", &d.iae},
                 {"CNAE", &d.cnae},
                 {"DCNAE", &d.dcnae}};
    // The offset 2 skips NAME and CIF: ADDRESS, first in the list, is read at 2, POSTCODE at 3,
    // and so on. Looking columns up by name lets the list be reordered without touching this
    // table.
    for (const auto &text : texts)
        *text.field = s.value(c.at(text.column, 2)).toString();
    d.logo1 = s.value(c.at("LOGO1", 2)).toByteArray();
    d.logo2 = s.value(c.at("LOGO2", 2)).toByteArray();
    // CREATEDBY follows the detail columns: with the 16 of the list it stands at 2 + 16 = 18.
    d.createdBy = s.value(2 + c.size()).toString();
}
} // namespace

bool EnterpriseDAO::read(const QString &name, Data &d)
{
    Statement s(Connections::company(), selectDetails() + QStringLiteral("WHERE NAME = :NAME"),
                "EnterpriseDAO::read error:");
    s.bind(":NAME", name);
    if (!s.exec())
        return false;
    // The query itself ran, so there is no database error to report; the missing company is logged
    // by hand, with no detail. `d` is left as it was.
    if (!s.next()) {
        logFailure("EnterpriseDAO::read error:", QString());
        return false;
    }
    readDetails(s, d);
    return true;
}

bool EnterpriseDAO::readOwn(Data &d)
{
    // The lowest ID wins if the table holds more than one row, so the answer is the same on every
    // call.
    Statement s(Connections::company(), selectDetails() + QStringLiteral("ORDER BY ID LIMIT 1"),
                "EnterpriseDAO::readOwn error:");
    if (!s.exec() || !s.next())
        return false;
    readDetails(s, d);
    return true;
}

// True says that the statement ran, not that a row had that name.
bool EnterpriseDAO::update(const Data &d)
{
    static const QString update = QStringLiteral("UPDATE ENTERPRISESINFO SET %1 WHERE NAME = :NAME")
                                      .arg(detailColumns.assignments());
    Statement s(Connections::company(), update, "EnterpriseDAO::update error:");
    bindDetails(s, d);
    return s.exec();
}

bool EnterpriseDAO::remove(const QString &name)
{
    {
        Statement s(Connections::master(), "DELETE FROM ENTERPRISES WHERE NAME = :NAME",
                    "EnterpriseDAO::remove error:");
        if (!s.bind(":NAME", name).exec())
            return false;
    }
    Statement s(Connections::company(), "DELETE FROM ENTERPRISESINFO WHERE NAME = :NAME",
                "EnterpriseDAO::remove info error:");
    return s.bind(":NAME", name).exec();
}

bool EnterpriseDAO::exists(const QString &name, const QString &cif)
{
    // Either match is enough: a new company with a free name but a CIF already listed counts as
    // existing.
    Statement s(Connections::master(),
                "SELECT COUNT(*) FROM ENTERPRISES WHERE NAME = :NAME OR CIF = :CIF", QString());
    s.bind(":NAME", name).bind(":CIF", cif);
    return s.exec() && s.next() && s.value(0).toInt() > 0;
}

QVector<QString> EnterpriseDAO::getAllNames()
{
    QVector<QString> names;
    Statement s(Connections::master(), "SELECT NAME FROM ENTERPRISES ORDER BY NAME", QString());
    if (!s.exec())
        return names;
    while (s.next())
        names.append(s.value(0).toString());
    return names;
}

Party EnterpriseDAO::ownParty()
{
    Party party;
    Data d;
    // Without stored details the party goes back empty. Callers look at its fields, as issuing an
    // invoice does with the name and the tax code.
    if (!readOwn(d))
        return party;
    party.name = d.name.trimmed();
    party.taxCode = d.cif.trimmed();
    party.address = Party::addressLines(d.address, d.postcode, d.city, d.province);
    party.city = d.city.trimmed();
    // A phone of blanks counts as none, and the mobile takes its place.
    party.phone = (d.phone.trimmed().isEmpty() ? d.mobile : d.phone).trimmed();
    party.email = d.email.trimmed();
    party.logo = d.logo1;
    return party;
}
