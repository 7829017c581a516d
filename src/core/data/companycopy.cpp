/*
 * Moves a company's rows between its SQLite file and a PostgreSQL database, in either direction,
 * and then points the master list at the new place. toServer and toFile prepare the two
 * connections and an empty target, then hand both to a Copier, which copies table by table, has
 * the search index completed and reads both sides again to compare them. The rows go in one
 * transaction, committed only after the comparison has passed, and the master list changes after
 * the commit. Until then the source is the company's listed place, so a failure only has to clear
 * up the target.
 */
#include "companycopy.h"

#include "cataloguesearch.h"
#include "companyfactory.h"
#include "companyschema.h"
#include "connections.h"
#include "dberrors.h"
#include "dialect.h"
#include "schema.h"
#include "statement.h"

#include "core/base/log.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlRecord>

#include <algorithm>

namespace CompanyCopy {
namespace {
// The names are fixed, so two copies cannot run at once in one process: addDatabase drops a
// connection that already has the name.
const char sourceName[] = "copy-source";
const char targetName[] = "copy-target";
const char label[] = "CompanyCopy error:";

// Rows per INSERT: a server is sent one statement for many rows, not one per row.
constexpr int rowsPerInsert = 100;

// Refusals and failures of both directions leave through here, so each is logged as well as
// returned.
Result failure(const QString &message)
{
    Result r;
    r.message = message;
    qCWarning(lcSchema).noquote() << message;
    return r;
}

void removeConnection(const QString &name)
{
    {
        // The handle lives in a block of its own because removeDatabase needs every handle to the
        // connection gone. The false keeps database() from opening a closed connection just to
        // close it. A name that was never registered gives an invalid handle and does no harm,
        // which toServer relies on when it stops before connecting to the server.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// A table's columns both sides have, in the source's order, with the target's type of each.
struct Columns
{
    QStringList names;
    QVector<QVariant::Type> types;
};

// Columns are matched by name alone and one the target lacks is passed over without a message,
// which is why both callers first refuse a source that is not at the current version (outdated).
Columns sharedColumns(const QSqlDatabase &from, const QSqlDatabase &to, const QString &table)
{
    const QSqlRecord source = Dialect::columnsOf(from, table);
    const QSqlRecord target = Dialect::columnsOf(to, table);
    Columns c;
    for (int i = 0; i < source.count(); ++i) {
        const int at = target.indexOf(source.fieldName(i));
        if (at < 0)
            continue;
        // A composition's ID is the order its rows were written in on a server, empty in a
        // file: it is not copied, the rows are written in that order instead.
        if (table == QLatin1String("ELEMENTCOMPOSITION") &&
            source.fieldName(i).compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0)
            continue;
        c.names.append(source.fieldName(i).toUpper());
        c.types.append(target.field(at).type());
    }
    return c;
}

// A value in words both engines give alike, to compare rows.
QString canonical(const QVariant &value)
{
    // Null needs a mark of its own: as plain text it would come out the same as an empty string,
    // and a null turned into empty text would pass the check.
    if (value.isNull())
        return QStringLiteral("\\N");
    switch (value.type()) {
    case QVariant::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    // Seventeen significant digits tell any two doubles apart: 0.1 is written 0.10000000000000001,
    // so a change in the last bit shows.
    case QVariant::Double:
        return QString::number(value.toDouble(), 'g', 17);
    case QVariant::ByteArray:
        return QString::fromLatin1(value.toByteArray().toHex());
    default: {
        // A number kept as text (or the other way round) is the same figure.
        bool number = false;
        const double figure = value.toString().toDouble(&number);
        // An integer 7 comes out as "7", just as the double 7.0 does. Values of type String keep
        // their text, so a code such as "007" is not reduced to 7.
        if (number && value.type() != QVariant::String)
            return QString::number(figure, 'g', 17);
        return value.toString();
    }
    }
}

QString selectAll(const QSqlDatabase &db, const QString &table, const Columns &c)
{
    // A chain's rows go over in its order, each after the one it follows (issuer, position).
    const bool chain =
        table == QLatin1String("INVOICERECORD") || table == QLatin1String("RECORDEVENT");
    // Both the copy and the check read with this statement. The 1 stands for the first column
    // listed. For ELEMENTCOMPOSITION the order itself is data, since its ID is left out of the
    // columns, and rowsOf counts places from it.
    return QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
        .arg(c.names.join(QStringLiteral(", ")), table,
             table == QLatin1String("ELEMENTCOMPOSITION")
                 ? Dialect::insertionOrder(db)
                 : (chain ? QStringLiteral("ISSUER_TAXCODE, POSITION") : QStringLiteral("1")));
}

// -1 tells a failed count from an empty table. run() takes it as 0, since the count only feeds the
// progress and the final figure; a table that cannot be read stops the copy in copy().
qint64 countRows(const QSqlDatabase &db, const QString &table)
{
    Statement s(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table), label);
    return s.exec() && s.next() ? s.value(0).toLongLong() : -1;
}

// The tables the copy carries: the company's, as the source has them (every one the schema
// makes, upgrade steps included); a server's version table is the target's own.
QStringList tablesOf(const QSqlDatabase &from)
{
    QStringList tables;
    for (const QString &table : Dialect::tables(from)) {
        // Left out are also SQLite's internal tables, whose names begin with this prefix, and
        // those of the search index, which run() has completed in the target.
        if (table != QLatin1String("SCHEMA_VERSION") &&
            !table.startsWith(QLatin1String("SQLITE_")) &&
            !table.startsWith(QLatin1String(Schema::searchIndexPrefix)))
            tables.append(table);
    }
    std::sort(tables.begin(), tables.end());
    // An issued invoice takes no more lines: its lines go over before it.
    const QString invoices = QStringLiteral("SALEDOCUMENT");
    const QString invoiceLines = QStringLiteral("SALEDOCUMENTDATA");
    // Sorted by name, SALEDOCUMENT comes just before SALEDOCUMENTDATA. Taking the lines out and
    // putting them back at the invoices' index gives SALEDOCUMENTDATA, SALEDOCUMENT.
    if (tables.contains(invoices) && tables.contains(invoiceLines)) {
        tables.removeAll(invoiceLines);
        tables.insert(tables.indexOf(invoices), invoiceLines);
    }
    return tables;
}

// `text` `times` times, between commas.
QString repeated(const QString &text, int times)
{
    QStringList all;
    for (int i = 0; i < times; ++i)
        all.append(text);
    return all.join(QStringLiteral(", "));
}

// One copy over two open connections. It neither opens nor commits anything: the caller holds the
// transaction on the target and commits when run() returns true. It keeps handles to both
// connections, so it must be destroyed before they are removed.
class Copier
{
public:
    Copier(QSqlDatabase from, QSqlDatabase to, const Progress &progress)
        : m_from(std::move(from)), m_to(std::move(to)), m_progress(progress)
    {}

    // Every row of every table, then the check; `why` says what failed.
    bool run(QString *why)
    {
        const QStringList tables = tablesOf(m_from);
        // Counted beforehand so that the progress has its total from the first call.
        for (const QString &table : tables)
            m_total += qMax<qint64>(0, countRows(m_from, table));
        for (const QString &table : tables) {
            if (!copy(table, why))
                return false;
        }
        if (!Dialect::numberAfterRows(m_to, tables, why))
            return false;
        // The search index is the target's own, worked out from the elements copied.
        if (!SearchIndex::addMissing(m_to)) {
            *why = DatabaseErrors::withCause(
                QStringLiteral("no se ha podido formar el índice de búsqueda."), m_to);
            return false;
        }
        // The check goes through the same rows again, so the progress starts over against the same
        // total: for 500 rows it counts towards 500 twice.
        m_done = 0;
        for (const QString &table : tables) {
            if (!check(table, why))
                return false;
        }
        return true;
    }

    // The count taken at the start of run(), not a tally of rows written; it is of use only once
    // run() has returned true.
    qint64 rows() const { return m_total; }

private:
    // No callback means go on. When the callback returns false, copy() and check() pass the false
    // up without filling `why`, and m_cancelled is what tells the caller that this was no error.
    bool tell(const QString &what)
    {
        if (!m_progress || m_progress(what, m_done, m_total))
            return true;
        m_cancelled = true;
        return false;
    }

    bool copy(const QString &table, QString *why)
    {
        if (!Dialect::tables(m_to).contains(table)) {
            *why = QStringLiteral("la tabla %1 no existe en el destino").arg(table);
            return false;
        }
        const Columns c = sharedColumns(m_from, m_to, table);
        Statement read(m_from, selectAll(m_from, table, c), label);
        if (!read.exec()) {
            *why = QStringLiteral("no se puede leer la tabla %1: %2").arg(table, read.errorText());
            return false;
        }
        // For three columns this is "(?, ?, ?)", and insertOf(2) puts two of them after VALUES,
        // separated by a comma.
        const QString row = QStringLiteral("(") + repeated(QStringLiteral("?"), c.names.size()) +
                            QStringLiteral(")");
        auto insertOf = [&](int rows) {
            return QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                .arg(table, c.names.join(QStringLiteral(", ")), repeated(row, rows));
        };
        // The values lie end to end, row after row, so the rows are the size divided by the
        // columns. With 4 columns, 250 rows are sent as blocks of 400, 400 and 200 values.
        QVector<QVariant> pending;
        auto flush = [&]() {
            const int rows = pending.size() / c.names.size();
            // Nothing pending is a success: an empty table, or one whose rows filled the last
            // block exactly, must not produce an INSERT without values.
            if (rows == 0)
                return true;
            Statement write(m_to, insertOf(rows), label);
            for (int i = 0; i < pending.size(); ++i)
                write.bindAt(i, pending.at(i));
            if (!write.exec()) {
                *why = QStringLiteral("no se puede escribir en la tabla %1: %2")
                           .arg(table, write.errorText());
                return false;
            }
            // The progress moves after a block is written, so a cancellation is noticed between
            // blocks and not in the middle of one.
            m_done += rows;
            pending.clear();
            return tell(QStringLiteral("Copiando %1").arg(table));
        };
        while (read.next()) {
            for (int i = 0; i < c.names.size(); ++i)
                pending.append(Dialect::asColumn(m_to, read.value(i), c.types.at(i)));
            if (pending.size() >= rowsPerInsert * c.names.size() && !flush())
                return false;
        }
        return flush();
    }

    // Each row of the source is in the target, and nothing else: the rows of both, in words
    // alike, compared as sorted lists (the engines may order text differently); a
    // composition's rows with their place among the element's parts.
    QStringList rowsOf(const QSqlDatabase &db, const QString &table, const Columns &c, bool *ok)
    {
        QStringList rows;
        Statement s(db, selectAll(db, table, c), label);
        *ok = s.exec();
        // Sorting would hide a change in the order of the parts, so each row carries its place
        // among those with the same first column. Parts A and B of element E give E, A, 0 and E,
        // B, 1; had they arrived the other way round, B would carry 0 and the lists would differ.
        QHash<QString, int> places;
        while (*ok && s.next()) {
            QStringList values;
            // The source's values are also converted to the target's column type, hence m_to
            // whichever side `db` is: they are compared as they were written, not as the source
            // keeps them.
            for (int i = 0; i < c.names.size(); ++i)
                values.append(canonical(Dialect::asColumn(m_to, s.value(i), c.types.at(i))));
            if (table == QLatin1String("ELEMENTCOMPOSITION"))
                values.append(QString::number(places[values.first()]++));
            // The separator keeps the column borders in the comparison: "ab", "c" and "a", "bc" do
            // not become the same row.
            rows.append(values.join(QChar(0x1f)));
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    bool check(const QString &table, QString *why)
    {
        if (!tell(QStringLiteral("Comprobando %1").arg(table)))
            return false;
        const Columns c = sharedColumns(m_from, m_to, table);
        bool readSource = false;
        bool readTarget = false;
        const QStringList source = rowsOf(m_from, table, c, &readSource);
        const QStringList target = rowsOf(m_to, table, c, &readTarget);
        if (!readSource || !readTarget) {
            *why = QStringLiteral("no se puede leer la tabla %1 para comprobarla").arg(table);
            return false;
        }
        // The sizes must be compared first: std::mismatch is given no end for the target and would
        // read past it if it were the shorter list.
        if (source.size() != target.size()) {
            *why = QStringLiteral("la tabla %1 tiene %2 filas en el origen y %3 en la copia")
                       .arg(table)
                       .arg(source.size())
                       .arg(target.size());
            return false;
        }
        const auto differ = std::mismatch(source.begin(), source.end(), target.begin());
        // With equal sizes and both lists sorted, no difference means the same rows, repeated ones
        // included. The message shows the source's row at the first place where the lists part,
        // with a visible bar between its values.
        if (differ.first != source.end()) {
            *why = QStringLiteral("la fila «%1» de la tabla %2 no ha llegado igual a la copia")
                       .arg(QString(*differ.first).replace(QChar(0x1f), QLatin1Char('|')), table);
            return false;
        }
        m_done += source.size();
        return true;
    }

    QSqlDatabase m_from;
    QSqlDatabase m_to;
    Progress m_progress;
    qint64 m_total = 0;
    qint64 m_done = 0;

public:
    bool m_cancelled = false;
};

// Fills `entry` while checking; an empty text means the copy may go on. `wantServer` is where the
// company must be now: false for toServer, true for toFile. The open company is refused because
// toFile opens and then removes a connection of that same name.
QString refusal(const QString &dbName, CompanyEntry *entry, bool wantServer)
{
    if (!Companies::entryOf(dbName, entry))
        return QStringLiteral("La empresa «%1» no está en la lista de empresas.").arg(dbName);
    if (dbName == Connections::companyName())
        return QStringLiteral("Cierre la empresa antes de copiarla.");
    if (entry->onServer() != wantServer)
        return wantServer
                   ? QStringLiteral("La empresa «%1» no está en un servidor.").arg(entry->name)
                   : QStringLiteral("La empresa «%1» ya está en un servidor.").arg(entry->name);
    return QString();
}

// The source is read at the current version only: an older one is brought up to date by
// opening it once.
QString outdated(const QSqlDatabase &from)
{
    // Any difference refuses, a newer format as well as an older one.
    const int version = CompanySchema::fileVersion(from);
    if (version == CompanySchema::currentVersion())
        return QString();
    return QStringLiteral("La empresa está en el formato %1 y este programa en el %2: ábrala una "
                          "vez para ponerla al día antes de copiarla.")
        .arg(version)
        .arg(CompanySchema::currentVersion());
}
} // namespace

Result toServer(const QString &dbName, const ServerDetails &server, const QString &password,
                const Progress &progress)
{
    CompanyEntry entry;
    QString refused = refusal(dbName, &entry, false);
    if (!refused.isEmpty())
        return failure(refused);
    const QString file = Companies::databasePath(dbName);
    if (!QFileInfo(file).isFile())
        return failure(QStringLiteral("No existe la base de datos de la empresa: %1").arg(file));

    Result result;
    bool created = false;
    QString why;
    {
        QSqlDatabase from = QSqlDatabase::addDatabase(Connections::driverName, sourceName);
        from.setDatabaseName(file);
        // Read-only, so the copy cannot alter the company's file. The option has to be set before
        // open(), which is when the driver reads it.
        from.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!from.open()) {
            why = QStringLiteral("no se puede abrir «%1»").arg(file);
        } else if (!(why = outdated(from)).isEmpty()) {
            // Also kept in result.message so that it is returned as it stands, without the
            // sentence about the failed copy around it. The server has not been contacted yet, so
            // there is nothing to undo.
            result.message = why;
        } else if (CompanyFactory::connectCreating(targetName, server, password, &why, &created)) {
            QSqlDatabase to = QSqlDatabase::database(targetName, false);
            // A database that already has tables is refused, so that the company's rows are never
            // mixed with others.
            if (!Dialect::tables(to).isEmpty()) {
                why = QStringLiteral("la base de datos «%1» del servidor no está vacía; use una "
                                     "nueva")
                          .arg(server.database);
            } else {
                // The tables are built in the same transaction as the rows, which PostgreSQL
                // allows, so that an empty database that was already there receives both or
                // neither.
                Transaction t(to);
                Copier copier(from, to, progress);
                if (!t.isActive())
                    why = DatabaseErrors::withCause(QStringLiteral("no se puede escribir."), to);
                else if (CompanyFactory::buildEmpty(to, &why) && copier.run(&why)) {
                    if (t.commit())
                        result.rows = copier.rows();
                    else
                        why = DatabaseErrors::withCause(
                            QStringLiteral("el servidor no ha aceptado la copia."), to);
                } else if (copier.m_cancelled) {
                    // A cancelled run() leaves `why` empty, and an empty `why` is taken below for
                    // a finished copy: without this text the master list would be pointed at the
                    // server.
                    why = QStringLiteral("cancelada");
                }
            }
        }
    }
    // Comes after the block, when its handles are gone, and before dropDatabase, because
    // PostgreSQL does not drop a database that still has sessions connected.
    removeConnection(sourceName);
    removeConnection(targetName);
    if (!result.message.isEmpty())
        return failure(result.message);
    if (why.isEmpty() && !Companies::moveInMaster(dbName, server, &why))
        why = QStringLiteral("la lista de empresas no se ha podido cambiar: %1").arg(why);
    if (!why.isEmpty()) {
        // Only a database made by this call is dropped; one that existed before stays on the
        // server.
        if (created)
            CompanyFactory::dropDatabase(server, password);
        return failure(
            QStringLiteral("No se ha copiado la empresa «%1» al servidor: %2. Sigue en este "
                           "equipo, como estaba.")
                .arg(entry.name, why));
    }
    result.ok = true;
    result.message = QStringLiteral("La empresa «%1» está ahora en el servidor (%2): %3 filas "
                                    "copiadas y comprobadas una a una. Su archivo sigue en «%4», "
                                    "ya sin usar.")
                         .arg(entry.name, server.text())
                         .arg(result.rows)
                         .arg(file);
    qCInfo(lcSchema).noquote() << result.message;
    return result;
}

Result toFile(const QString &dbName, const Progress &progress)
{
    CompanyEntry entry;
    const QString refused = refusal(dbName, &entry, true);
    if (!refused.isEmpty())
        return failure(refused);
    QString why;
    // The server's password, as when the company is opened.
    if (!Companies::open(dbName, &why))
        return failure(why);
    // Companies::open has made it the open company, which a copy must not leave behind. This
    // handle goes on serving as the source after clearCompany(), so it has to be emptied before
    // the connection is removed.
    QSqlDatabase open = Connections::company();
    const QString outdatedText = outdated(open);
    Connections::clearCompany();

    const QString file = Companies::databasePath(dbName);
    QString aside;
    // A file already there is renamed, not overwritten; otherwise SQLite would open it and the
    // copy would land among its tables. A second one on the same day gets "-2" after the date, a
    // third "-3".
    if (QFileInfo::exists(file)) {
        const QString base =
            file + QStringLiteral(".antes-") + QDate::currentDate().toString(Qt::ISODate);
        aside = base;
        for (int n = 2; QFileInfo::exists(aside); ++n)
            aside = base + QStringLiteral("-%1").arg(n);
        // Returns at once instead of going through the clean-up at the end, which removes `file`:
        // here that is still the earlier file, not a copy.
        if (!QFile::rename(file, aside)) {
            open = QSqlDatabase();
            removeConnection(dbName);
            return failure(QStringLiteral("No se puede apartar el archivo «%1» que ya hay en la "
                                          "carpeta de la empresa.")
                               .arg(file));
        }
    }
    // SQLite creates a missing file but not the folder it goes in.
    QDir().mkpath(QFileInfo(file).absolutePath());
    Result result;
    {
        QSqlDatabase to = QSqlDatabase::addDatabase(Connections::driverName, targetName);
        to.setDatabaseName(file);
        // Tested before open(), so no new file is created for an outdated source; the clean-up
        // below then puts back the file set aside.
        if (!outdatedText.isEmpty()) {
            why = outdatedText;
        } else if (!to.open()) {
            why = QStringLiteral("no se puede crear «%1»").arg(file);
        } else if (CompanyFactory::buildEmpty(to, &why)) {
            // Unlike in toServer, the tables are made before the transaction begins. A failure
            // removes the whole file, so half-built ones do not stay.
            Transaction t(to);
            Copier copier(open, to, progress);
            if (!t.isActive())
                why = DatabaseErrors::withCause(QStringLiteral("no se puede escribir."), to);
            else if (copier.run(&why)) {
                if (t.commit())
                    result.rows = copier.rows();
                else
                    why = DatabaseErrors::withCause(
                        QStringLiteral("el archivo no ha aceptado la copia."), to);
            } else if (copier.m_cancelled) {
                // As in toServer, a cancellation must leave a text in `why`, or it would count as
                // success.
                why = QStringLiteral("cancelada");
            }
        }
    }
    open = QSqlDatabase();
    removeConnection(dbName);
    removeConnection(targetName);
    // Details without a host are "not set", which sends the row back to the file in the data
    // folder. If this fails, the finished copy is removed as well, since the server is still the
    // listed place.
    if (why.isEmpty() && !Companies::moveInMaster(dbName, ServerDetails(), &why))
        why = QStringLiteral("la lista de empresas no se ha podido cambiar: %1").arg(why);
    if (!why.isEmpty()) {
        // The order matters: QFile::rename does not overwrite, so the copy must go before the
        // earlier file gets its name back. The journal goes too, because SQLite could otherwise
        // take it for the restored file's own and roll it back into that file.
        QFile::remove(file);
        QFile::remove(file + QStringLiteral("-journal"));
        if (!aside.isEmpty())
            QFile::rename(aside, file);
        return failure(QStringLiteral("No se ha copiado la empresa «%1» a este equipo: %2. Sigue "
                                      "en el servidor, como estaba.")
                           .arg(entry.name, why));
    }
    result.ok = true;
    result.message = QStringLiteral("La empresa «%1» está ahora en este equipo, en «%2»: %3 "
                                    "filas copiadas y comprobadas una a una. La base de datos "
                                    "del servidor (%4) sigue allí, ya sin usar.")
                         .arg(entry.name, file)
                         .arg(result.rows)
                         .arg(entry.server.text());
    if (!aside.isEmpty())
        result.message +=
            QStringLiteral(" El archivo que había en la carpeta está en «%1».").arg(aside);
    qCInfo(lcSchema).noquote() << result.message;
    return result;
}

} // namespace CompanyCopy
