/*
 * Stores third parties in the THIRD table of the company database, reads them back, and turns a
 * stored client into the Party a document prints. One column list feeds the SQL of the insert, the
 * update and the full read, and one function binds the values of both writes. A form's save goes
 * through store, which checks the identification, opens a transaction and calls update, or create
 * followed by setCreatedAt. clientParty searches getClients first and the tax codes second.
 */
#include "thirddao.h"

#include "changes.h"
#include "connections.h"
#include "dberrors.h"
#include "statement.h"

#include "core/company/taxid.h"

#include <QCoreApplication>

namespace {
// The columns of THIRD a form writes, each bound by its own name by bindThird.
const Columns thirdColumns{
    "FORM",
    "CIF",
    "NAME",
    "NICKNAME",
    "FAMILY",
    "INTRA_FC",
    "STATE",
    "CLIENT_STATE",
    "CLIENT_CODE",
    "CLIENT_ACCOUNT",
    "SUPPLIER_STATE",
    "SUPPLIER_CODE",
    "SUPPLIER_ACCOUNT",
    "ADDRESS",
    "POSTCODE",
    "CITY",
    "PROVINCE",
    "COUNTRY_ID",
    "PHONE",
    "MOBILE",
    "FAX",
    "EMAIL",
    "WEBSIDE",
    "PAYMENT_METHOD",
    "PAYMENT_TYPE",
    "LOGO",
    "NOTE_PUBLIC",
    "NOTE_PRIVATE",
    "UPDATEDAT",
    "ID_TYPE",
    "PUBLIC_BODY",
};

// Binds a value for each name in thirdColumns, for the insert and the update alike. A column added
// to the list needs its bind here and its line in read. Binding is by name, so the order may
// differ from the list's. CREATEDBY and ID are left to the callers.
void bindThird(Statement &s, const ThirdDAO::Data &d)
{
    s.bind(":FORM", d.form)
        .bind(":CIF", d.cif)
        .bind(":NAME", d.name)
        .bind(":NICKNAME", d.nickname)
        .bind(":FAMILY", d.family)
        .bind(":INTRA_FC", d.intraFc)
        .bind(":STATE", d.state)
        .bind(":CLIENT_STATE", d.clientState)
        .bind(":CLIENT_CODE", d.clientCode)
        .bind(":CLIENT_ACCOUNT", d.clientAccount)
        .bind(":SUPPLIER_STATE", d.supplierState)
        .bind(":SUPPLIER_CODE", d.supplierCode)
        .bind(":SUPPLIER_ACCOUNT", d.supplierAccount)
        .bind(":ADDRESS", d.address)
        .bind(":POSTCODE", d.postcode)
        .bind(":CITY", d.city)
        .bind(":PROVINCE", d.province)
        .bind(":COUNTRY_ID", d.countryId)
        .bind(":ID_TYPE", notNull(d.idType))
        .bind(":PUBLIC_BODY", d.publicBody ? 1 : 0)
        .bind(":PHONE", d.phone)
        .bind(":MOBILE", d.mobile)
        .bind(":FAX", d.fax)
        .bind(":EMAIL", d.email)
        .bind(":WEBSIDE", d.webside)
        .bind(":PAYMENT_METHOD", d.paymentMethod)
        .bind(":PAYMENT_TYPE", d.paymentType)
        .bind(":LOGO", d.logo)
        .bind(":NOTE_PUBLIC", d.notePublic)
        .bind(":NOTE_PRIVATE", d.notePrivate)
        .bind(":UPDATEDAT", d.updatedAt);
}
} // namespace

// Inserts the row and learns its id from RETURNING in the same statement. CREATEDAT is not among
// the columns written, so a caller with a date of its own follows with setCreatedAt, as store
// does.
bool ThirdDAO::create(const Data &d, int *newId)
{
    static const QString insert =
        QStringLiteral("INSERT INTO THIRD (%1, CREATEDBY) VALUES (%2, :CREATEDBY) RETURNING ID")
            .arg(thirdColumns.list(), thirdColumns.placeholders());
    Statement s(Connections::company(), insert, "ThirdDAO::create error:");
    bindThird(s, d);
    s.bind(":CREATEDBY", d.createdBy);
    if (!Changes::written(s, Changes::Thirds))
        return false;
    // 0 tells the caller that the insert gave no row back.
    if (newId)
        *newId = s.next() ? s.value(0).toInt() : 0;
    return true;
}

// Takes the values by column name, so the order of the SELECT does not matter. When the query
// fails or no row has the id, `d` is left as it came.
bool ThirdDAO::read(int id, Data &d)
{
    static const QString select =
        QStringLiteral("SELECT ID, CREATEDAT, CREATEDBY, %1 FROM THIRD WHERE ID = :ID")
            .arg(thirdColumns.list());
    Statement s(Connections::company(), select, "ThirdDAO::read error:");
    if (!s.bind(":ID", id).exec())
        return false;
    if (!s.next()) {
        logFailure("ThirdDAO::read error:", QString());
        return false;
    }
    const QSqlQuery &q = s.query();
    d.id = q.value("ID").toInt();
    d.form = q.value("FORM").toString();
    d.cif = q.value("CIF").toString();
    d.name = q.value("NAME").toString();
    d.nickname = q.value("NICKNAME").toString();
    d.family = q.value("FAMILY").toString();
    d.intraFc = q.value("INTRA_FC").toString();
    d.state = q.value("STATE").toInt();
    d.clientState = q.value("CLIENT_STATE").toInt();
    d.clientCode = q.value("CLIENT_CODE").toString();
    d.clientAccount = q.value("CLIENT_ACCOUNT").toString();
    d.supplierState = q.value("SUPPLIER_STATE").toInt();
    d.supplierCode = q.value("SUPPLIER_CODE").toString();
    d.supplierAccount = q.value("SUPPLIER_ACCOUNT").toString();
    d.address = q.value("ADDRESS").toString();
    d.postcode = q.value("POSTCODE").toString();
    d.city = q.value("CITY").toString();
    d.province = q.value("PROVINCE").toString();
    d.countryId = q.value("COUNTRY_ID").toString();
    d.idType = q.value("ID_TYPE").toString();
    // bindThird writes 1 or 0; a NULL reads as 0, so as false.
    d.publicBody = q.value("PUBLIC_BODY").toInt() != 0;
    d.phone = q.value("PHONE").toString();
    d.mobile = q.value("MOBILE").toString();
    d.fax = q.value("FAX").toString();
    d.email = q.value("EMAIL").toString();
    d.webside = q.value("WEBSIDE").toString();
    d.paymentMethod = q.value("PAYMENT_METHOD").toString();
    d.paymentType = q.value("PAYMENT_TYPE").toString();
    d.logo = q.value("LOGO").toByteArray();
    d.notePublic = q.value("NOTE_PUBLIC").toString();
    d.notePrivate = q.value("NOTE_PRIVATE").toString();
    d.updatedAt = q.value("UPDATEDAT").toDate();
    d.createdAt = q.value("CREATEDAT").toDate();
    d.createdBy = q.value("CREATEDBY").toString();
    return true;
}

// Finds the row by its tax code, then fills the rest through read. `cif` is compared as given, so
// it must come in the stored form: "B-123" does not find "B123".
bool ThirdDAO::readByCif(const QString &cif, Data &d)
{
    // These copies outlive the block, which ends the lookup's statement before read starts another
    // on the same connection.
    int id = 0;
    QString name;
    {
        Statement s(Connections::company(), "SELECT * FROM THIRD WHERE CIF = :CIF", QString());
        if (!s.bind(":CIF", cif).exec() || !s.next())
            return false;
        id = s.query().value("ID").toInt();
        name = s.query().value("NAME").toString();
    }
    d.id = id;
    d.cif = cif;
    d.name = name;
    read(id, d);
    return true;
}

// Writes all of thirdColumns, changed or not, so `d` must be complete: one taken from getAll would
// overwrite the address, the accounts and the rest with defaults. CREATEDAT and CREATEDBY are left
// alone.
bool ThirdDAO::update(const Data &d)
{
    static const QString update =
        QStringLiteral("UPDATE THIRD SET %1 WHERE ID = :ID").arg(thirdColumns.assignments());
    Statement s(Connections::company(), update, "ThirdDAO::update error:");
    bindThird(s, d);
    s.bind(":ID", d.id);
    return Changes::written(s, Changes::Thirds);
}

bool ThirdDAO::remove(int id)
{
    Statement s(Connections::company(), "DELETE FROM THIRD WHERE ID = :ID",
                "ThirdDAO::remove error:");
    return Changes::written(s.bind(":ID", id), Changes::Thirds);
}

// COUNT(*) gives a row even when nothing matches, so the count decides. A failed query also gives
// false.
bool ThirdDAO::exists(int id)
{
    Statement s(Connections::company(), "SELECT COUNT(*) FROM THIRD WHERE ID = :ID", QString());
    return s.bind(":ID", id).exec() && s.next() && s.value(0).toInt() > 0;
}

QVector<int> ThirdDAO::getAllIds()
{
    QVector<int> ids;
    Statement s(Connections::company(), "SELECT ID FROM THIRD ORDER BY NAME", QString());
    if (!s.exec())
        return ids;
    while (s.next())
        ids.append(s.value(0).toInt());
    return ids;
}

// Fills four fields; the others keep the defaults of Data, such as clientState 1, whatever the row
// holds. Values are read by position, so the SELECT and the indexes change together.
QVector<ThirdDAO::Data> ThirdDAO::getAll()
{
    QVector<Data> thirds;
    Statement s(Connections::company(), "SELECT ID, CIF, NAME, NICKNAME FROM THIRD ORDER BY NAME",
                QString());
    if (!s.exec())
        return thirds;
    while (s.next()) {
        Data d;
        d.id = s.value(0).toInt();
        d.cif = s.value(1).toString();
        d.name = s.value(2).toString();
        d.nickname = s.value(3).toString();
        thirds.append(d);
    }
    return thirds;
}

// Partly filled, like getAll's. The order matters to clientParty: of two clients with the same
// code it takes the first by name.
QVector<ThirdDAO::Data> ThirdDAO::getClients()
{
    QVector<Data> clients;
    Statement s(Connections::company(),
                "SELECT ID, CIF, NAME, CLIENT_CODE FROM THIRD WHERE CLIENT_STATE > 0 ORDER BY NAME",
                QString());
    if (!s.exec())
        return clients;
    while (s.next()) {
        Data d;
        d.id = s.value(0).toInt();
        d.cif = s.value(1).toString();
        d.name = s.value(2).toString();
        d.clientCode = s.value(3).toString();
        clients.append(d);
    }
    return clients;
}

bool ThirdDAO::setCreatedAt(int id, const QDate &date)
{
    Statement s(Connections::company(), "UPDATE THIRD SET CREATEDAT = :CREATEDAT WHERE ID = :ID",
                "ThirdDAO::update error:");
    return Changes::written(s.bind(":CREATEDAT", date).bind(":ID", id), Changes::Thirds);
}

// The identification is checked before the transaction begins, so a refused one never opens it.
bool ThirdDAO::store(Data &d, QString *problem)
{
    WriteOperation write(Connections::company(), problem);
    // The identification as the agency writes and accepts it.
    const TaxId::Party party = TaxId::normalized({d.countryId, d.idType, d.cif});
    if (!party.id.isEmpty()) {
        QString why;
        if (!TaxId::isAcceptedClient(party, &why))
            return write.fail(
                party.bySpanishNif()
                    ? QCoreApplication::translate(
                          "ThirdDAO", "El NIF no es válido: %1. Si el tercero no tiene "
                                      "NIF español, elija el tipo de identificación que "
                                      "tiene.")
                          .arg(why)
                    : QCoreApplication::translate("ThirdDAO", "La identificación no es válida: %1.")
                          .arg(why));
    }
    // update and create bind these normalized values. They stay in `d` if a later step fails.
    d.cif = party.id;
    d.idType = party.idType;
    d.countryId = party.country;
    if (!write.begin())
        return false;
    const int before = d.id;
    const QString refused =
        QCoreApplication::translate("ThirdDAO", "La base de datos no ha aceptado los datos.");
    if (d.id > 0) {
        if (!update(d))
            return write.fail(refused);
    } else {
        int newId = 0;
        // Both writes share the transaction, so a failed date does not leave a row without it.
        if (!create(d, &newId) || !setCreatedAt(newId, d.createdAt))
            return write.fail(refused);
        d.id = newId;
    }
    if (!write.commit()) {
        // Without the commit the new row does not exist. The id goes back to what it was, so that
        // a retry creates the row again instead of updating a missing one.
        d.id = before;
        return false;
    }
    return true;
}

// fillList selects these in this order, so a position here is the column number in the model.
QStringList ThirdDAO::listColumns()
{
    return {"ID", "CIF", "NAME", "NICKNAME", "ADDRESS", "CITY", "PHONE", "MOBILE", "FAX", "EMAIL"};
}

bool ThirdDAO::fillList(QSqlQueryModel *model)
{
    const QString sql = QStringLiteral("SELECT %1 FROM THIRD ORDER BY ID ASC")
                            .arg(listColumns().join(QStringLiteral(", ")));
    return fillModel(model, Connections::company(), sql);
}

// Client codes are tried before tax codes, so a code that equals another party's tax code finds
// the client. When neither matches, the Party holds just the trimmed name.
Party ThirdDAO::clientParty(const QString &code, const QString &name)
{
    Party party;
    party.name = name.trimmed();
    const QString key = code.trimmed();
    if (key.isEmpty())
        return party;
    Data third;
    bool found = false;
    for (const Data &client : getClients()) {
        // Blanks around the code are ignored but capitals count: "C01 " matches "C01", "c01" does
        // not.
        if (client.clientCode.trimmed() == key) {
            found = read(client.id, third);
            break;
        }
    }
    // Also reached when the matching client could not be read. readByCif does not look at
    // CLIENT_STATE, so a supplier can match here.
    if (!found)
        found = readByCif(key, third);
    if (!found)
        return party;
    if (party.name.isEmpty())
        party.name = third.name.trimmed();
    party.taxCode = third.cif.trimmed();
    party.idType = third.idType.trimmed();
    party.country = third.countryId.trimmed().toUpper();
    party.publicBody = third.publicBody;
    party.address = Party::addressLines(third.address, third.postcode, third.city, third.province);
    // A phone made of blanks gives way to the mobile.
    party.phone = (third.phone.trimmed().isEmpty() ? third.mobile : third.phone).trimmed();
    party.email = third.email.trimmed();
    return party;
}
