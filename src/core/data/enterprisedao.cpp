#include "enterprisedao.h"

#include "connections.h"
#include "statement.h"

namespace {
// Binds the columns the two writers of ENTERPRISESINFO share.
void bindDetails(Statement &s, const EnterpriseDAO::Data &d)
{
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
    Statement s(db,
                "INSERT INTO ENTERPRISESINFO (NAME, CIF, ADDRESS, POSTCODE, CITY, PROVINCE, "
                "COUNTRY, PHONE, MOBILE, FAX, EMAIL, WEB, CIF_COMMUNITY, IAE, CNAE, DCNAE, LOGO1, "
                "LOGO2, CREATEDBY) VALUES (:NAME, :CIF, :ADDRESS, :POSTCODE, :CITY, :PROVINCE, "
                ":COUNTRY, :PHONE, :MOBILE, :FAX, :EMAIL, :WEB, :CIF_COMMUNITY, :IAE, :CNAE, "
                ":DCNAE, :LOGO1, :LOGO2, :CREATEDBY)",
                failureLabel);
    bindDetails(s, d);
    s.bind(":CIF", d.cif).bind(":CREATEDBY", d.createdBy);
    return s.exec();
}

namespace {
const char detailsColumns[] =
    "SELECT NAME, CIF, ADDRESS, POSTCODE, CITY, PROVINCE, COUNTRY, PHONE, MOBILE, FAX, EMAIL, "
    "WEB, CIF_COMMUNITY, IAE, CNAE, DCNAE, LOGO1, LOGO2, CREATEDBY FROM ENTERPRISESINFO ";

// The row the statement found, in the order of detailsColumns.
void readDetails(const Statement &s, EnterpriseDAO::Data &d)
{
    QString *texts[] = {&d.name,         &d.cif,   &d.address, &d.postcode, &d.city,  &d.province,
                        &d.country,      &d.phone, &d.mobile,  &d.fax,      &d.email, &d.web,
                        &d.cifCommunity, &d.iae,   &d.cnae,    &d.dcnae};
    for (int column = 0; column < 16; ++column)
        *texts[column] = s.value(column).toString();
    d.logo1 = s.value(16).toByteArray();
    d.logo2 = s.value(17).toByteArray();
    d.createdBy = s.value(18).toString();
}
} // namespace

bool EnterpriseDAO::read(const QString &name, Data &d)
{
    Statement s(Connections::company(), QString(detailsColumns) + "WHERE NAME = :NAME",
                "EnterpriseDAO::read error:");
    s.bind(":NAME", name);
    if (!s.exec())
        return false;
    if (!s.next()) {
        logFailure("EnterpriseDAO::read error:", QString());
        return false;
    }
    readDetails(s, d);
    return true;
}

bool EnterpriseDAO::readOwn(Data &d)
{
    Statement s(Connections::company(), QString(detailsColumns) + "ORDER BY ID LIMIT 1",
                "EnterpriseDAO::readOwn error:");
    if (!s.exec() || !s.next())
        return false;
    readDetails(s, d);
    return true;
}

bool EnterpriseDAO::update(const Data &d)
{
    Statement s(Connections::company(),
                "UPDATE ENTERPRISESINFO SET ADDRESS = :ADDRESS, POSTCODE = :POSTCODE, "
                "CITY = :CITY, PROVINCE = :PROVINCE, COUNTRY = :COUNTRY, PHONE = :PHONE, "
                "MOBILE = :MOBILE, FAX = :FAX, EMAIL = :EMAIL, WEB = :WEB, "
                "CIF_COMMUNITY = :CIF_COMMUNITY, IAE = :IAE, CNAE = :CNAE, DCNAE = :DCNAE, "
                "LOGO1 = :LOGO1, LOGO2 = :LOGO2 WHERE NAME = :NAME",
                "EnterpriseDAO::update error:");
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
    if (!readOwn(d))
        return party;
    party.name = d.name.trimmed();
    party.taxCode = d.cif.trimmed();
    party.address = Party::addressLines(d.address, d.postcode, d.city, d.province);
    party.city = d.city.trimmed();
    party.phone = (d.phone.trimmed().isEmpty() ? d.mobile : d.phone).trimmed();
    party.email = d.email.trimmed();
    party.logo = d.logo1;
    return party;
}
