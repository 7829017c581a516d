/*
 * Keeps the list of companies in a SQLite database of its own, the master, and opens one company
 * at a time, from a file in the data folder or from a PostgreSQL server. openMaster registers the
 * connection that the list functions use; checkMaster reads the list and, when it is damaged or
 * empty, scans the folder for companies that addToMaster or rebuildMaster can list. The open
 * function checks a company and brings its schema up to date before making its connection current.
 * Qt keeps connections by name, so QSqlDatabase handles must be gone before their connection is
 * removed. Failures return false with a message for the user.
 */
#include "companies.h"

#include "changes.h"
#include "companyfactory.h"
#include "companylock.h"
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
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

// Ends the path in exactly one slash, so callers can append a name directly: "/a//" is cut to "/a"
// and becomes "/a/". The size test stops the loop at a lone "/", which stays as it is.
QString withTrailingSeparator(const QString &path)
{
    QString result = path;
    while (result.endsWith(QLatin1Char('/')) && result.size() > 1)
        result.chop(1);
    if (!result.endsWith(QLatin1Char('/')))
        result += QLatin1Char('/');
    return result;
}

QString ServerDetails::text() const
{
    // Gives the form user@host:5432/database for messages and the log. The password is no part of
    // it, so the text can be written to the log by connectTelling.
    return QStringLiteral("%1@%2:%3/%4").arg(user, host.trimmed()).arg(port).arg(database);
}

// Level 0 clears both flags, 1 requires encryption without checking the certificate, and 2 or more
// also checks it. Checking therefore implies requiring when the flags are set through here.
void ServerDetails::setTlsLevel(int level)
{
    requireTls = level != 0;
    verifyCertificate = level >= 2;
}

namespace Companies {
namespace {
// The one place the wait is kept, in milliseconds; the reference lets setBusyTimeout assign to it.
// It goes into the options of SQLite files and of server connections alike, and being a local
// static it is ready whenever it is first asked for.
int &timeout()
{
    static int milliseconds = 10000;
    return milliseconds;
}

// Consulted by open for companies in files only: with it on, a file that another program is
// writing to is opened for reading instead of waiting for the lock.
bool &readWhileBusy()
{
    static bool toRead = false;
    return toRead;
}

// The driver waits this long for a lock another connection holds before it reports "busy".
QString connectOptions()
{
    return Dialect::fileOptions(timeout());
}

// Closes the connection and takes it out of Qt's registry. Callers must have let go of their own
// QSqlDatabase copies and queries first, because Qt warns and leaves those unusable when a
// connection is removed while in use.
void removeConnection(const QString &name)
{
    {
        // The inner block ends the life of this handle before removeDatabase runs. Passing false
        // fetches the connection without opening it, which would be wasted work on one about to
        // go.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// SQLite opens any file; the first read tells whether it is a database.
bool isDatabase(QSqlDatabase db)
{
    // When this fails, open asks DatabaseErrors for the cause, to tell a file locked by another
    // program from one that is no database.
    Statement probe(db, Dialect::probe(db), queryErrorLabel);
    return probe.exec();
}
} // namespace

int busyTimeout()
{
    return timeout();
}

void setBusyTimeout(int milliseconds)
{
    // A negative wait becomes 0, which means no waiting. Connections take the value when their
    // options are set, so one that already has its options keeps the earlier wait.
    timeout() = qMax(0, milliseconds);
}

bool opensBusyToRead()
{
    return readWhileBusy();
}

void setOpensBusyToRead(bool toRead)
{
    readWhileBusy() = toRead;
}

QString dataFolder()
{
    return withTrailingSeparator(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

namespace {
QString masterPath()
{
    return dataFolder() + QStringLiteral("ENTERPRISES.db");
}
} // namespace

QString databasePath(const QString &dbName)
{
    // Each company has a folder named like its file: for "B1" this gives B1/B1.db below the data
    // folder. foundCompanies relies on the same rule to recognise company folders.
    return dataFolder() + dbName + QLatin1Char('/') + dbName + QStringLiteral(".db");
}

// Creates the master if it is not there, brings in its tables and leaves the connection registered
// but closed. Can be called again after closeMaster, as rebuildMaster does once the old file has
// been moved away.
bool openMaster()
{
    if (!Connections::driverAvailable())
        return false;
    // SQLite creates a missing file but not a missing folder, so on a first run the open below
    // would fail without this.
    QDir().mkpath(dataFolder());
    // An existing connection is reused, since adding a second one under the same name would make
    // Qt replace the first while handles to it may still be around.
    QSqlDatabase db =
        QSqlDatabase::contains(Connections::masterName)
            ? QSqlDatabase::database(Connections::masterName, false)
            : QSqlDatabase::addDatabase(Connections::driverName, Connections::masterName);
    db.setDatabaseName(masterPath());
    db.setConnectOptions(connectOptions());
    if (!db.open())
        return false;
    if (!Schema::initMaster(db))
        return false;
    db.close();
    return true;
}

void closeMaster()
{
    if (QSqlDatabase::contains(Connections::masterName))
        removeConnection(Connections::masterName);
}

namespace {
// The name and tax code a company database gives for itself (and its logo, when asked);
// false when it is no company's. The file is only read.
bool readDetails(const QString &file, CompanyEntry &entry, QByteArray *logo = nullptr)
{
    // The counter gives every read its own connection name, found-1, found-2 and so on, so a file
    // being examined never takes the name of a connection already registered, such as that of the
    // open company.
    static int serial = 0;
    const QString connection = QStringLiteral("found-%1").arg(++serial);
    bool read = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(Connections::driverName, connection);
        db.setDatabaseName(file);
        // Read-only also means that SQLite neither creates the file nor changes it, which matters
        // because foundCompanies and restoreFile point this at files that may not be a company's.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        // From here on each failure, whether no file, no table, no row or a blank name, leaves
        // read false and the entry untouched. A database of something else fails at the SELECT,
        // because it lacks the table or one of its columns.
        if (QFileInfo(file).isFile() && db.open()) {
            QSqlQuery q(db);
            read = q.exec(QStringLiteral("SELECT NAME, CIF, LOGO1 FROM ENTERPRISESINFO ORDER BY "
                                         "ID LIMIT 1")) &&
                   q.next() && !q.value(0).toString().trimmed().isEmpty();
            if (read) {
                entry.name = q.value(0).toString();
                entry.cif = q.value(1).toString();
                if (logo)
                    *logo = q.value(2).toByteArray();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return read;
}
} // namespace

// Finds companies by their files rather than by the list, so it works with the master lost.
// Folders come in name order, and one counts only when it holds a file of its own name that
// readDetails accepts. The entries describe local files, with no server details filled in.
QVector<CompanyEntry> foundCompanies()
{
    QVector<CompanyEntry> found;
    const QDir folder(dataFolder());
    for (const QString &name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString file = databasePath(name);
        if (!QFileInfo(file).isFile())
            continue;
        CompanyEntry entry;
        entry.dbName = name;
        entry.path = dataFolder() + name + QLatin1Char('/');
        if (readDetails(file, entry))
            found.append(entry);
    }
    return found;
}

// Tells three troubles apart: a master that is no readable database, one that could not be read
// for another reason, and an empty one while the data folder does hold companies. When none
// applies, the state and the problem keep their initial values. It only reports, leaving the
// repair to its caller.
MasterCheck checkMaster()
{
    MasterCheck check;
    const QSqlDatabase master = Connections::master();
    // Clears what earlier statements left on this connection, so that the cause read below belongs
    // to this attempt.
    DatabaseErrors::forget(master);
    bool ok = false;
    const QVector<CompanyEntry> listed = registered(&ok);
    if (!ok) {
        // Only a file that is not a database is called damaged and gets a scan for companies to
        // rebuild from. Other causes, such as a lock, may pass, so they are reported without
        // offering companies for a new list.
        const DatabaseErrors::Cause cause = DatabaseErrors::last(master);
        if (cause == DatabaseErrors::Cause::NotADatabase) {
            check.state = MasterCheck::Damaged;
            check.problem = QStringLiteral("La lista de empresas «%1» está dañada: no se puede "
                                           "leer.")
                                .arg(masterPath());
            check.found = foundCompanies();
        } else {
            check.state = MasterCheck::Failed;
            check.problem = DatabaseErrors::withCause(
                QStringLiteral("No se puede leer la lista de empresas «%1».").arg(masterPath()),
                master);
        }
        return check;
    }
    // An empty list is normal on a first run, so it becomes a state of its own only when the
    // folder scan finds something.
    if (listed.isEmpty()) {
        check.found = foundCompanies();
        if (!check.found.isEmpty()) {
            check.state = MasterCheck::Unlisted;
            check.problem = QStringLiteral("La lista de empresas está vacía, pero la carpeta de "
                                           "datos tiene %1.")
                                .arg(check.found.size() == 1
                                         ? QStringLiteral("una empresa")
                                         : QStringLiteral("%1 empresas").arg(check.found.size()));
        }
    }
    return check;
}

// Reads the logo straight from the company's file, without opening the company. The result of
// readDetails is not needed: if the file cannot be read the logo simply stays empty.
QByteArray logoOf(const QString &dbName)
{
    CompanyEntry entry;
    QByteArray logo;
    readDetails(databasePath(dbName), entry, &logo);
    return logo;
}

// Removes only the row of the list; the company's database stays where it is, and foundCompanies
// can find a local one again. A name that is not listed deletes no row and still counts as
// success.
bool removeFromMaster(const QString &dbName, QString *why)
{
    if (dbName == Connections::companyName()) {
        if (why)
            *why = QStringLiteral("La empresa está abierta: ciérrela antes de quitarla de la "
                                  "lista.");
        return false;
    }
    const QSqlDatabase master = Connections::master();
    DatabaseErrors::forget(master);
    Statement s(master, "DELETE FROM ENTERPRISES WHERE DBNAME = :DBNAME", queryErrorLabel);
    if (s.bind(":DBNAME", dbName).exec())
        return true;
    if (why)
        *why = DatabaseErrors::withCause(
            QStringLiteral("No se ha podido quitar la empresa de la lista."), master);
    return false;
}

namespace {
// Where the note of a database put back from a copy is kept: beside it.
QString restoreNote(const QString &database)
{
    return database + QStringLiteral(".restaurada");
}
} // namespace

// Puts a copy of a company's database in the place where open looks for it. Each check comes
// before the first write, so a refused file leaves neither a note nor a copy behind. It never
// replaces an existing database: that one has to be moved away first.
bool restoreFile(const QString &dbName, const QString &file, QString *why)
{
    auto fail = [why](const QString &message) {
        if (why)
            *why = message;
        return false;
    };
    CompanyEntry found;
    if (!readDetails(file, found))
        return fail(QStringLiteral("«%1» no es la base de datos de una empresa.").arg(file));
    // Another company's database in this one's place would open under the wrong name.
    QString listedCif;
    for (const CompanyEntry &c : registered()) {
        if (c.dbName == dbName)
            listedCif = c.cif;
    }
    // Tax codes are compared without regard to case or outer spaces, so " b123 " matches "B123". A
    // company with no code in the list has nothing to compare with, and the check is passed over.
    if (!listedCif.isEmpty() &&
        found.cif.trimmed().compare(listedCif.trimmed(), Qt::CaseInsensitive) != 0)
        return fail(QStringLiteral("«%1» es la base de datos de «%2» (C.I.F. %3), no la de esta "
                                   "empresa (C.I.F. %4).")
                        .arg(file, found.name, found.cif, listedCif));
    const QString target = databasePath(dbName);
    // Tested before the note is written, so that a database already in place does not end up with
    // a note saying it was restored.
    if (QFileInfo::exists(target))
        return fail(
            QStringLiteral("Ya hay un archivo en «%1»; no se pone otro encima.").arg(target));
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return fail(QStringLiteral("No se puede crear la carpeta de «%1».").arg(target));
    // The note first: a copy put back is an event of the company's log (written when it is
    // next opened), and there is no copy without its note.
    QSaveFile note(restoreNote(target));
    // The note has two lines, the full path of the source and the local time in ISO format, in the
    // order restoredFrom reads them. QSaveFile puts the file under its name only at commit, so a
    // write that fails halfway leaves no partial note.
    if (!note.open(QIODevice::WriteOnly) ||
        note.write((QFileInfo(file).absoluteFilePath() + QLatin1Char('\n') +
                    QDateTime::currentDateTime().toString(Qt::ISODate) + QLatin1Char('\n'))
                       .toUtf8()) < 0 ||
        !note.commit())
        return fail(QStringLiteral("No se puede escribir en la carpeta de «%1».").arg(target));
    // A copy: the file found stays where it was.
    if (!QFile::copy(file, target)) {
        // The note went in first, so it has to be taken back when there is no copy for it to
        // describe.
        QFile::remove(restoreNote(target));
        return fail(QStringLiteral("No se ha podido copiar «%1» a «%2».").arg(file, target));
    }
    return true;
}

// True when the company's database has a note beside it from restoreFile. The note stays after
// reading, and the restore keeps being reported until forgetRestore removes it.
bool restoredFrom(const QString &dbName, QString *file, QDateTime *at)
{
    QFile note(restoreNote(databasePath(dbName)));
    if (!note.open(QIODevice::ReadOnly))
        return false;
    // Reading with value() gives an empty string for a line that is not there, so a cut note
    // yields an empty path or an invalid time rather than an access out of range.
    const QStringList lines =
        QString::fromUtf8(note.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (file)
        *file = lines.value(0);
    if (at)
        *at = QDateTime::fromString(lines.value(1), Qt::ISODate);
    return true;
}

// Having no note counts as success, so it can be called again without harm. False means the note
// is still on disk and restoredFrom will go on finding it.
bool forgetRestore(const QString &dbName)
{
    const QString note = restoreNote(databasePath(dbName));
    return !QFileInfo::exists(note) || QFile::remove(note);
}

// Adds local companies, all or none: the commit is reached only after every insert has worked, and
// the first failure ends the loop with the name of the company that caused it. An empty vector
// adds nothing and succeeds. The server columns are not named, so they take the table's defaults.
bool addToMaster(const QVector<CompanyEntry> &companies, QString *why)
{
    const QSqlDatabase master = Connections::master();
    DatabaseErrors::forget(master);
    auto fail = [&](const QString &message) {
        if (why)
            *why = DatabaseErrors::withCause(message, master);
        return false;
    };
    Transaction t(master);
    if (!t.isActive())
        return fail(QStringLiteral("No se puede escribir en la lista de empresas."));
    for (const CompanyEntry &c : companies) {
        Statement s(master,
                    "INSERT INTO ENTERPRISES (NAME, CIF, DBNAME, PATH) "
                    "VALUES (:NAME, :CIF, :DBNAME, :PATH)",
                    queryErrorLabel);
        if (!s.bind(":NAME", c.name)
                 .bind(":CIF", c.cif)
                 .bind(":DBNAME", c.dbName)
                 .bind(":PATH", c.path)
                 .exec())
            return fail(
                QStringLiteral("No se ha podido añadir «%1» a la lista de empresas.").arg(c.name));
    }
    if (!t.commit())
        return fail(QStringLiteral("No se ha podido guardar la lista de empresas."));
    return true;
}

// Moves the unreadable list aside instead of deleting it, creates an empty one in its place and
// fills it with the companies given, normally those checkMaster found. The order matters:
// openMaster would reopen the damaged file if it were still under its name.
bool rebuildMaster(const QVector<CompanyEntry> &companies, QString *aside, QString *why)
{
    const QString file = masterPath();
    // The name carries the day. If it is taken the loop tries the same name ending in -2, then -3,
    // until one is free, so a list set aside earlier is not overwritten.
    QString keptAs =
        file + QStringLiteral(".damaged-") + QDate::currentDate().toString(Qt::ISODate);
    for (int n = 2; QFileInfo::exists(keptAs); ++n)
        keptAs = file + QStringLiteral(".damaged-") + QDate::currentDate().toString(Qt::ISODate) +
                 QStringLiteral("-%1").arg(n);
    // The connection must let go of the file before the rename: some systems refuse to rename an
    // open file, and on others the connection would go on using it under its new name.
    closeMaster();
    if (QFileInfo::exists(file) && !QFile::rename(file, keptAs)) {
        if (why)
            *why = QStringLiteral("No se ha podido apartar la lista dañada «%1» a «%2».")
                       .arg(file, keptAs);
        // The damaged file is still in place, so its connection is registered again and the
        // program is left as it was before the attempt.
        openMaster();
        return false;
    }
    // A journal left beside it belongs to the damaged file and goes with it.
    if (QFileInfo::exists(file + QStringLiteral("-journal")))
        QFile::rename(file + QStringLiteral("-journal"), keptAs + QStringLiteral("-journal"));
    if (aside)
        *aside = keptAs;
    if (!openMaster()) {
        if (why)
            *why = QStringLiteral("No se ha podido crear una lista de empresas nueva en «%1».")
                       .arg(file);
        return false;
    }
    return addToMaster(companies, why);
}

namespace {
// listedEntry reads these columns by position, from NAME at 0 to SERVER_CA at 9. Adding or moving
// a column here means changing the indexes there too.
const char listedColumns[] = "NAME, CIF, DBNAME, PATH, SERVER_HOST, SERVER_PORT, SERVER_DATABASE, "
                             "SERVER_USER, SERVER_TLS, SERVER_CA";

// Turns the current row of a SELECT over listedColumns into an entry; the statement must already
// stand on a row.
CompanyEntry listedEntry(const Statement &s)
{
    CompanyEntry c{s.value(0).toString(),
                   s.value(1).toString(),
                   s.value(2).toString(),
                   s.value(3).toString(),
                   {}};
    c.server.host = s.value(4).toString();
    // A NULL port becomes 5432, PostgreSQL's usual one. The test for NULL is needed because toInt
    // would turn it into 0.
    c.server.port = s.value(5).isNull() ? 5432 : s.value(5).toInt();
    c.server.database = s.value(6).toString();
    c.server.user = s.value(7).toString();
    // A row from before TLS had levels: required unless it says 0.
    c.server.setTlsLevel(s.value(8).isNull() ? 1 : s.value(8).toInt());
    c.server.caFile = s.value(9).toString();
    return c;
}
} // namespace

// Returns the whole list in whatever order the database gives. A failed read and an empty list
// both give an empty vector, so a caller that must tell them apart, as checkMaster does, has to
// pass ok.
QVector<CompanyEntry> registered(bool *ok)
{
    QVector<CompanyEntry> companies;
    Statement s(Connections::master(),
                QStringLiteral("SELECT %1 FROM ENTERPRISES").arg(QLatin1String(listedColumns)),
                queryErrorLabel);
    const bool read = s.exec();
    if (ok)
        *ok = read;
    if (!read)
        return companies;
    while (s.next())
        companies.append(listedEntry(s));
    return companies;
}

// False covers both a query that failed and a name that is not listed, and in either case the
// entry is left as it was. With a null entry it only answers whether the company is listed.
bool entryOf(const QString &dbName, CompanyEntry *entry)
{
    Statement s(Connections::master(),
                QStringLiteral("SELECT %1 FROM ENTERPRISES WHERE DBNAME = :DBNAME")
                    .arg(QLatin1String(listedColumns)),
                queryErrorLabel);
    if (!s.bind(QStringLiteral(":DBNAME"), dbName).exec() || !s.next())
        return false;
    if (entry)
        *entry = listedEntry(s);
    return true;
}

// Changes where the list says a company lives: on the server given, or back in the data folder
// when the server details are not set. It touches only the row, moving no data and leaving an open
// connection alone.
bool moveInMaster(const QString &dbName, const ServerDetails &server, QString *why)
{
    const QSqlDatabase master = Connections::master();
    DatabaseErrors::forget(master);
    Statement s(master,
                "UPDATE ENTERPRISES SET SERVER_HOST = :HOST, SERVER_PORT = :PORT, "
                "SERVER_DATABASE = :DATABASE, SERVER_USER = :USER, SERVER_TLS = :TLS, "
                "SERVER_CA = :CA WHERE DBNAME = :DBNAME",
                queryErrorLabel);
    const bool set = server.isSet();
    // Without a server all six columns become NULL, so no part of the old address survives in the
    // row. The authority's certificate is also NULL when none is given for a server.
    s.bind(":HOST", set ? server.host.trimmed() : QVariant())
        .bind(":PORT", set ? QVariant(server.port) : QVariant())
        .bind(":DATABASE", set ? server.database : QVariant())
        .bind(":USER", set ? server.user : QVariant())
        .bind(":TLS", set ? QVariant(server.tlsLevel()) : QVariant())
        .bind(":CA", set && !server.caFile.isEmpty() ? QVariant(server.caFile) : QVariant())
        .bind(":DBNAME", dbName);
    // An UPDATE that matches no row still succeeds, so the count is what reveals a name that is
    // not in the list.
    bool moved = s.exec() && s.query().numRowsAffected() == 1;
    // Back in the data folder, the row names its folder again.
    if (moved && !set) {
        // addServerCompany stores an empty PATH, so a company that began on a server has none to
        // return to, and it is written here.
        Statement path(master, "UPDATE ENTERPRISES SET PATH = :PATH WHERE DBNAME = :DBNAME",
                       queryErrorLabel);
        moved = path.bind(":PATH", dataFolder() + dbName + QLatin1Char('/'))
                    .bind(":DBNAME", dbName)
                    .exec();
    }
    if (moved)
        return true;
    if (why)
        *why = DatabaseErrors::withCause(
            QStringLiteral("No se ha podido cambiar la lista de empresas."), master);
    return false;
}

// Falls back to the database name when the company is not listed or the list cannot be read, so
// the caller has something to show in both cases.
QString registeredName(const QString &dbName)
{
    Statement s(Connections::master(), "SELECT NAME FROM ENTERPRISES WHERE DBNAME = :DBNAME",
                queryErrorLabel);
    if (s.bind(":DBNAME", dbName).exec() && s.next())
        return s.value(0).toString();
    return dbName;
}

// An empty host and one that begins with a slash count as local because libpq takes them as a
// connection through a Unix socket, the slash starting the socket's directory. Case and outer
// spaces are ignored, so " LocalHost " is local too.
bool isLocalHost(const QString &host)
{
    const QString h = host.trimmed().toLower();
    return h.isEmpty() || h == QLatin1String("localhost") || h == QLatin1String("127.0.0.1") ||
           h == QLatin1String("::1") || h.startsWith(QLatin1Char('/'));
}

namespace {
// Empty until setPasswordSource gives one. openOnServer tests for that before calling it, and
// without a source no company on a server can be opened.
PasswordSource &passwordSource()
{
    static PasswordSource source;
    return source;
}

// Why a server refused a connection. libpq gives no SQLSTATE before a session exists, so it is
// told by its words, in English and in the Spanish of libpq's and the server's translations (a
// Spanish desktop, a server set up in Spanish).
enum class Refusal {
    None,
    NoPassword,    // the server asks for one and none was given
    WrongPassword, // the password (or the account) was not accepted
    NoDatabase,
    NoTls,     // TLS was required and the server does not offer it
    Untrusted, // the server's certificate is not signed by the authority given
    WrongHost, // the server's certificate is for another name
    CaFile,    // the authority's certificate cannot be read
    Tls,       // any other failure of the encrypted connection
    Other,
};

// The text must already be in lower case, as the words are. These are decoded as UTF-8 because the
// Spanish ones carry accents.
bool saysAny(const QString &text, std::initializer_list<const char *> words)
{
    for (const char *w : words) {
        if (text.contains(QString::fromUtf8(w)))
            return true;
    }
    return false;
}

// Goes from the particular to the general and the first match wins, so moving a test can change
// the answer. What matches nothing becomes Other, and refusalText then shows the server's own
// words.
Refusal refusalOf(const QString &error)
{
    const QString words = error.toLower();
    if (saysAny(words, {"does not match host name", "no coincide con el nombre de servidor",
                        "could not get server's host name from server certificate",
                        "no se pudo obtener el nombre de servidor desde el certificado"}))
        return Refusal::WrongHost;
    if (saysAny(words, {"certificate verify failed", "self-signed certificate",
                        "self signed certificate", "unable to get local issuer certificate"}))
        return Refusal::Untrusted;
    if (saysAny(words, {"root certificate file", "certificado raíz"}))
        return Refusal::CaFile;
    // Has to come before the test for a bare "ssl" further down, which these words also contain
    // and which would turn the case into the vaguer Tls.
    if (saysAny(words, {"server does not support ssl", "el servidor no soporta ssl"}))
        return Refusal::NoTls;
    if (saysAny(words, {"no password supplied"}))
        return Refusal::NoPassword;
    if (saysAny(words, {"password authentication failed", "authentication failed",
                        "autentificación password falló", "autentificación"}))
        return Refusal::WrongPassword;
    // Both halves are needed: PostgreSQL also says "does not exist" of a role, and that alone must
    // not be reported as a missing database.
    if (saysAny(words, {"does not exist", "no existe la base de datos"}) &&
        saysAny(words, {"database", "base de datos"}))
        return Refusal::NoDatabase;
    if (saysAny(words, {"ssl"}))
        return Refusal::Tls;
    return Refusal::Other;
}

// The name a server's certificate is for, as libpq quotes it ("..." in English, «...» in
// Spanish); empty when it does not say.
QString certificateName(const QString &error)
{
    static const QRegularExpression quoted(
        QStringLiteral("(?:certificate for|certificado de servidor para) [\"«]([^\"»]+)[\"»]"));
    // Works on the error as it came, not in lower case, so the name is shown as the certificate
    // writes it. From: certificate for "alpha" does not match host name "beta", it takes alpha.
    const QRegularExpressionMatch m = quoted.match(error);
    return m.hasMatch() ? m.captured(1) : QString();
}

// Words the refusal for the user, naming whichever detail has to be corrected. The raw error
// appears only where the kind says too little by itself, for Tls and for the general text at the
// end, and WrongHost takes the certificate's name from it.
QString refusalText(Refusal refusal, const ServerDetails &server, const QString &error)
{
    const QString host = server.host.trimmed();
    switch (refusal) {
    case Refusal::NoPassword:
        return QStringLiteral("El servidor pide la contraseña del usuario «%1» y no se ha dado "
                              "ninguna.")
            .arg(server.user);
    case Refusal::WrongPassword:
        return QStringLiteral("El servidor no acepta el usuario «%1» con esa contraseña.")
            .arg(server.user);
    case Refusal::NoDatabase:
        return QStringLiteral("El servidor %1 no tiene la base de datos «%2».")
            .arg(host, server.database);
    case Refusal::NoTls:
        return QStringLiteral("El servidor %1 no ofrece conexiones cifradas (TLS), y esta conexión "
                              "las exige: pida a su administrador que active TLS en el servidor.")
            .arg(host);
    case Refusal::Untrusted:
        return server.caFile.isEmpty()
                   ? QStringLiteral("El certificado del servidor %1 no es de confianza: no lo "
                                    "firma ninguna autoridad (CA) que este equipo conozca.")
                         .arg(host)
                   : QStringLiteral("El certificado del servidor %1 no es de confianza: no lo "
                                    "firma la autoridad (CA) del certificado «%2». Elija el de la "
                                    "autoridad que firmó el del servidor.")
                         .arg(host, server.caFile);
    case Refusal::WrongHost: {
        const QString name = certificateName(error);
        return (name.isEmpty() ? QStringLiteral("El certificado del servidor no es para el nombre "
                                                "«%1» con el que se conecta.")
                                     .arg(host)
                               : QStringLiteral("El certificado del servidor no es para el nombre "
                                                "«%1» con el que se conecta, sino para «%2».")
                                     .arg(host, name)) +
               QStringLiteral(" Escriba el servidor con el nombre que dice su certificado.");
    }
    case Refusal::CaFile:
        return server.caFile.isEmpty()
                   ? QStringLiteral("Para comprobar el certificado del servidor hace falta el "
                                    "certificado de la autoridad (CA) que lo firma: elíjalo.")
                   : QStringLiteral("No se puede leer el certificado de la autoridad (CA) «%1».")
                         .arg(server.caFile);
    case Refusal::Tls:
        return QStringLiteral(
                   "No se ha podido establecer la conexión cifrada (TLS) con el servidor "
                   "%1: %2")
            .arg(host, error);
    case Refusal::None:
    case Refusal::Other:
        break;
    }
    // The error is put in last, so a percent sign followed by a digit inside it is not taken for
    // one of the markers still to be filled.
    return QStringLiteral("No se puede conectar con el servidor %1 (puerto %2): %3")
        .arg(host)
        .arg(server.port)
        .arg(error);
}

// Checking the certificate takes precedence: level 2 gives VerifyFull, level 1 Require and level 0
// Environment.
Dialect::Tls tlsOf(const ServerDetails &server)
{
    if (server.verifyCertificate)
        return Dialect::Tls::VerifyFull;
    return server.requireTls ? Dialect::Tls::Require : Dialect::Tls::Environment;
}

// connectToServer, telling why the server refused.
bool connectTelling(const QString &connection, const ServerDetails &server, const QString &password,
                    QString *why, Refusal *refusal)
{
    *refusal = Refusal::None;
    auto fail = [why](const QString &message) {
        if (why)
            *why = message;
        return false;
    };
    // This and the certificate checks come before the existing connection is removed, so failing
    // them leaves a connection of the same name as it was. A missing driver leaves the refusal at
    // None, which callers must not read as success.
    if (!Dialect::serversAvailable())
        return fail(QStringLiteral("Falta el controlador de PostgreSQL de Qt (QPSQL, paquete "
                                   "libqt5sql5-psql)."));
    if (server.verifyCertificate && !server.caFile.isEmpty()) {
        if (!Dialect::usableCaPath(server.caFile))
            return fail(QStringLiteral("El nombre del certificado de la autoridad (CA) «%1» "
                                       "tiene un «;», que la conexión no admite: cópielo a un "
                                       "archivo de otro nombre.")
                            .arg(server.caFile));
        // Checked here so the user is told which file is at fault, without contacting the server.
        // The refusal is set by hand because there is no error text for refusalOf to read.
        if (!QFileInfo(server.caFile).isFile() || !QFileInfo(server.caFile).isReadable()) {
            *refusal = Refusal::CaFile;
            return fail(refusalText(Refusal::CaFile, server, QString()));
        }
    }
    // Each attempt starts from a new connection, so nothing of an earlier one under this name
    // carries over, such as its password or options.
    if (QSqlDatabase::contains(connection))
        removeConnection(connection);
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(Dialect::postgresDriver, connection);
        db.setHostName(server.host.trimmed());
        db.setPort(server.port);
        db.setDatabaseName(server.database);
        db.setUserName(server.user);
        db.setPassword(password);
        db.setConnectOptions(Dialect::serverOptions(tlsOf(server), server.caFile, timeout()));
        // On success the connection stays open and registered under its name, and from then on the
        // caller has to remove it. On failure it is removed below, so the caller has nothing to
        // tidy.
        if (db.open()) {
            Dialect::prepareConnection(db);
            return true;
        }
        // Copied out while the handle lives, since the connection that holds the error is removed
        // right after the block.
        error = db.lastError().text().trimmed();
    }
    QSqlDatabase::removeDatabase(connection);
    qCWarning(lcSchema).noquote() << "No se puede conectar con" << server.text() << ":" << error;
    *refusal = refusalOf(error);
    return fail(refusalText(*refusal, server, error));
}
} // namespace

void setPasswordSource(PasswordSource source)
{
    passwordSource() = std::move(source);
}

// The form for callers that need no more than whether the password was the trouble, so they can
// ask for it again. passwordRefused covers both a wrong password and a missing one, and is false
// on success.
bool connectToServer(const QString &connection, const ServerDetails &server,
                     const QString &password, QString *why, bool *passwordRefused)
{
    Refusal refusal = Refusal::None;
    const bool connected = connectTelling(connection, server, password, why, &refusal);
    if (passwordRefused)
        *passwordRefused = refusal == Refusal::WrongPassword || refusal == Refusal::NoPassword;
    return connected;
}

namespace {
// What a server database on `db` holds: a company (its name and tax code in `entry`), one its
// account may not read, or none.
enum class Holds { Company, Unreadable, Nothing };

// Works in two steps because a SELECT on a table that is missing and one on a table that is
// forbidden would both just fail. to_regclass gives NULL for a missing table instead of an error,
// which lets the first query tell these cases apart. The entry is filled only when the answer is
// Company.
Holds probeCompany(QSqlDatabase db, CompanyEntry &entry)
{
    Statement rights(db,
                     "SELECT t.oid IS NOT NULL, t.oid IS NOT NULL AND has_table_privilege(t.oid, "
                     "'SELECT') FROM (SELECT to_regclass('enterprisesinfo') AS oid) t",
                     QStringLiteral("Companies::probeCompany error:"));
    if (!rights.exec() || !rights.next() || !rights.value(0).toBool())
        return Holds::Nothing;
    if (!rights.value(1).toBool())
        return Holds::Unreadable;
    Statement s(db, "SELECT NAME, CIF FROM ENTERPRISESINFO ORDER BY ID LIMIT 1", QString());
    // A table with no row, or with a blank name in the first one, is not taken for a company, the
    // same rule readDetails applies to files.
    if (!s.exec() || !s.next() || s.value(0).toString().trimmed().isEmpty())
        return Holds::Nothing;
    entry.name = s.value(0).toString();
    entry.cif = s.value(1).toString();
    return Holds::Company;
}

QString unreadableText(const ServerDetails &server)
{
    return QStringLiteral("La base de datos «%1» del servidor %2 tiene una empresa de cuadrix, "
                          "pero el usuario «%3» no tiene permiso para leerla: pida a su "
                          "administrador que le dé acceso.")
        .arg(server.database, server.host.trimmed(), server.user);
}

QString noCompanyText(const ServerDetails &server)
{
    return QStringLiteral("La base de datos «%1» del servidor %2 no tiene ninguna empresa de "
                          "cuadrix.")
        .arg(server.database, server.host.trimmed());
}

// The listed company that `found` (a server's) would be the same as: its database name or its
// tax code; false when there is none.
bool listedAs(const CompanyEntry &found, CompanyEntry *listed)
{
    // Two tests, as either clash matters: the database name is the key under which a company is
    // opened, and the tax code tells who it is. A code that gives no database name is compared by
    // the code alone.
    const QString dbName = CompanyFactory::databaseName(found.cif);
    for (const CompanyEntry &c : registered()) {
        if ((!dbName.isEmpty() && c.dbName == dbName) ||
            c.cif.trimmed().compare(found.cif.trimmed(), Qt::CaseInsensitive) == 0) {
            if (listed)
                *listed = c;
            return true;
        }
    }
    return false;
}
} // namespace

// Adds to the list a company that already exists on a server; nothing is created or changed there.
// The probe connection serves only to read its name and tax code and is gone before the list is
// touched. The password is not stored: openOnServer asks for it on each opening.
bool addServerCompany(const ServerDetails &server, const QString &password, CompanyEntry *entry,
                      QString *why)
{
    const QString connection = QStringLiteral("server-probe");
    if (!connectToServer(connection, server, password, why))
        return false;
    CompanyEntry found;
    // The handle is a temporary that dies with this statement, so no copy is left when the
    // connection is removed on the next one.
    const Holds holds = probeCompany(QSqlDatabase::database(connection, false), found);
    removeConnection(connection);
    auto fail = [why](const QString &message) {
        if (why)
            *why = message;
        return false;
    };
    if (holds == Holds::Unreadable)
        return fail(unreadableText(server));
    if (holds == Holds::Nothing)
        return fail(noCompanyText(server));
    // The name is derived from the tax code, not from the server's database name, because it is
    // the key of the row and later the name of the connection.
    found.dbName = CompanyFactory::databaseName(found.cif);
    if (found.dbName.isEmpty())
        return fail(QStringLiteral("El C.I.F. «%1» de la empresa del servidor no es válido.")
                        .arg(found.cif));
    found.server = server;
    if (CompanyEntry c; listedAs(found, &c))
        return fail(
            QStringLiteral("La empresa «%1» (C.I.F. %2) ya está en la lista.").arg(c.name, c.cif));
    const QSqlDatabase master = Connections::master();
    DatabaseErrors::forget(master);
    Statement s(master,
                "INSERT INTO ENTERPRISES (NAME, CIF, DBNAME, PATH, SERVER_HOST, SERVER_PORT, "
                "SERVER_DATABASE, SERVER_USER, SERVER_TLS, SERVER_CA) VALUES (:NAME, :CIF, "
                ":DBNAME, '', :HOST, :PORT, :DATABASE, :USER, :TLS, :CA)",
                queryErrorLabel);
    if (!s.bind(":NAME", found.name)
             .bind(":CIF", found.cif)
             .bind(":DBNAME", found.dbName)
             .bind(":HOST", server.host.trimmed())
             .bind(":PORT", server.port)
             .bind(":DATABASE", server.database)
             .bind(":USER", server.user)
             .bind(":TLS", server.tlsLevel())
             .bind(":CA", server.caFile.isEmpty() ? QVariant() : QVariant(server.caFile))
             .exec())
        return fail(DatabaseErrors::withCause(
            QStringLiteral("No se ha podido añadir la empresa a la lista."), master));
    if (entry)
        *entry = found;
    return true;
}

// With a database given it examines that one and reports exactly what is wrong with it. Without
// one it asks the server for its databases, tries each and passes over those that cannot be opened
// or hold no company. Companies already listed or not readable are included, marked by state and
// note.
bool serverCompanies(const ServerDetails &server, const QString &password,
                     QVector<ServerCompany> *found, QString *why)
{
    // Emptied first, so after a failure the caller does not see results of an earlier search. It
    // is written through without a test, so found must not be null.
    found->clear();
    auto fail = [why](const QString &message) {
        if (why)
            *why = message;
        return false;
    };
    const QString connection = QStringLiteral("server-list");
    QStringList databases;
    const bool one = !server.database.trimmed().isEmpty();
    if (one) {
        databases << server.database.trimmed();
    } else {
        // The server's list of databases, read where every server has one.
        ServerDetails maintenance = server;
        maintenance.database = QStringLiteral("postgres");
        Refusal refusal = Refusal::None;
        QString problem;
        if (!connectTelling(connection, maintenance, password, &problem, &refusal)) {
            // Trouble with the password, TLS or the driver would meet any other database too and
            // is told as it is. NoDatabase and Other may concern only the database used for the
            // listing, so there the user is asked to name the company's own.
            if (refusal != Refusal::NoDatabase && refusal != Refusal::Other)
                return fail(problem);
            return fail(QStringLiteral("No se puede leer la lista de bases de datos del servidor "
                                       "%1 (%2). Escriba la base de datos de la empresa.")
                            .arg(server.host.trimmed(), problem));
        }
        {
            // The list leaves out templates, databases that take no connections and those this
            // account may not connect to, which spares attempts bound to fail. The block ends the
            // statement before its connection is removed.
            Statement s(QSqlDatabase::database(connection, false),
                        "SELECT datname FROM pg_catalog.pg_database WHERE datallowconn AND NOT "
                        "datistemplate AND has_database_privilege(datname, 'CONNECT') ORDER BY "
                        "datname",
                        QStringLiteral("Companies::serverCompanies error:"));
            if (s.exec()) {
                while (s.next())
                    databases << s.value(0).toString();
            }
        }
        removeConnection(connection);
    }
    for (const QString &database : databases) {
        // A PostgreSQL session belongs to one database, so each is visited through a new
        // connection, all under the same name, one after another.
        ServerDetails at = server;
        at.database = database;
        QString problem;
        if (!connectToServer(connection, at, password, &problem)) {
            // One database given is told; of the server's list, those the server does not let
            // this account into are not its companies.
            if (one)
                return fail(problem);
            continue;
        }
        CompanyEntry company;
        const Holds holds = probeCompany(QSqlDatabase::database(connection, false), company);
        removeConnection(connection);
        if (holds == Holds::Nothing) {
            if (one)
                return fail(noCompanyText(at));
            continue;
        }
        ServerCompany c;
        c.database = database;
        if (holds == Holds::Unreadable) {
            // The company's own name cannot be read without rights, so the database's name stands
            // in for it and the tax code stays empty.
            c.name = database;
            c.state = ServerCompany::NoRights;
            c.note = QStringLiteral("Su usuario no tiene permiso para leerla: pida a su "
                                    "administrador que le dé acceso.");
        } else {
            c.name = company.name;
            c.cif = company.cif;
            if (CompanyEntry listed; listedAs(company, &listed)) {
                // The note mentions the listed name only when it differs from the server's, for a
                // company that was renamed or matched by its tax code.
                c.state = ServerCompany::Listed;
                c.note = listed.name == company.name
                             ? QStringLiteral("Ya está en la lista de este equipo.")
                             : QStringLiteral("Ya está en la lista de este equipo como «%1».")
                                   .arg(listed.name);
            }
        }
        found->append(c);
    }
    if (found->isEmpty())
        return fail(QStringLiteral("El servidor %1 no tiene ninguna empresa de cuadrix a la que "
                                   "pueda conectarse el usuario «%2».")
                        .arg(server.host.trimmed(), server.user));
    return true;
}

namespace {
// Opens a company on a server: the password from its source (asked again while it is
// refused), the connection kept open, the schema brought up to date.
bool openOnServer(const CompanyEntry &entry, QString *problem)
{
    const QString where = QStringLiteral("%1 (%2)").arg(entry.server.database, entry.server.host);
    // Empty on the first round; later it carries the reason the password is being asked for again,
    // for the source to show.
    QString asked;
    QString password;
    Refusal refusal = Refusal::None;
    // Asks three times at most. With a wrong password each time, attempts 0 and 1 set the reason
    // and go round again, and attempt 2 returns false with the server's refusal as the problem.
    // The source can end it sooner by returning false.
    for (int attempt = 0;; ++attempt) {
        if (!passwordSource() || !passwordSource()(entry, asked, &password)) {
            // A password given and refused is told as such, not as one missing.
            *problem =
                refusal == Refusal::WrongPassword
                    ? QStringLiteral("No se ha abierto la empresa: el servidor no acepta la "
                                     "contraseña del usuario «%1» (la contraseña no es correcta).")
                          .arg(entry.server.user)
                    : QStringLiteral("No se ha abierto la empresa: falta la contraseña del "
                                     "usuario «%1» en el servidor.")
                          .arg(entry.server.user);
            return false;
        }
        if (connectTelling(entry.dbName, entry.server, password, problem, &refusal)) {
            problem->clear(); // what an earlier refusal said
            break;
        }
        // Asking again helps only when the password was the trouble; a server that is down or
        // lacks the database ends the loop at the first attempt.
        if ((refusal != Refusal::WrongPassword && refusal != Refusal::NoPassword) || attempt >= 2)
            return false;
        asked = refusal == Refusal::NoPassword ? QStringLiteral("El servidor pide la contraseña.")
                                               : QStringLiteral("La contraseña no es correcta.");
    }
    QSqlDatabase db = QSqlDatabase::database(entry.dbName, false);
    CompanyEntry found;
    const Holds holds = probeCompany(db, found);
    if (holds == Holds::Unreadable) {
        *problem = unreadableText(entry.server);
    } else if (holds == Holds::Nothing) {
        *problem =
            QStringLiteral("La base de datos %1 no tiene ninguna empresa de cuadrix.").arg(where);
    } else {
        // Only a schema newer than this program knows and an upgrade that failed stop the opening;
        // with other outcomes the problem stays empty.
        const CompanySchema::Outcome outcome = CompanySchema::upgrade(db, where);
        if (outcome.kind == CompanySchema::Outcome::Newer ||
            outcome.kind == CompanySchema::Outcome::Failed)
            *problem = outcome.message;
    }
    // The problem text doubles as the result: it was cleared after connecting, so anything in it
    // now came from the checks above.
    if (problem->isEmpty())
        return true;
    // Drops this handle so that the connection is not in use when it is removed.
    db = QSqlDatabase();
    removeConnection(entry.dbName);
    return false;
}
} // namespace

// Makes a company the current one, on its server if its row names one and otherwise from its file,
// which need not be listed. Every check is made before Connections is told, so failing to open a
// different company leaves the present one open. Reopening the current company is allowed. Each
// refusal goes to the log as well as to the caller.
bool open(const QString &dbName, QString *why)
{
    auto refuse = [why](const QString &message) {
        if (why)
            *why = message;
        qCWarning(lcSchema).noquote() << message;
        return false;
    };
    if (dbName.isEmpty())
        return refuse(QStringLiteral("No se ha indicado la empresa."));
    CompanyEntry entry;
    if (entryOf(dbName, &entry) && entry.onServer()) {
        const QString previous = Connections::companyName();
        // The new connection will carry the same name, so the old one is withdrawn as current
        // before it is removed. If the server then refuses, no company is left open.
        if (previous == dbName) {
            Connections::clearCompany();
            removeConnection(dbName);
        }
        QString problem;
        if (!openOnServer(entry, &problem))
            return refuse(problem);
        Connections::setCompany(dbName);
        // Must follow setCompany: this check and Changes::listen both take the connection from
        // Connections::company().
        Connections::setCompanyReadOnly(!Dialect::canWrite(Connections::company()));
        Changes::listen(Connections::company());
        // The previous company goes only now that the new one is current, so a failure further up
        // leaves it usable.
        if (!previous.isEmpty() && previous != dbName)
            removeConnection(previous);
        return true;
    }
    if (!Connections::driverAvailable())
        return refuse(QStringLiteral("Falta el controlador de SQLite de Qt (QSQLITE)."));
    const QString path = databasePath(dbName);
    // Opening a missing file would create an empty database in its place.
    if (!QFileInfo(path).isFile())
        return refuse(QStringLiteral("No existe la base de datos de la empresa: %1").arg(path));

    // When the company is already current its connection is reused, as others may be going through
    // it. A leftover connection of that name that is not current is removed and made afresh.
    const bool reopening = (dbName == Connections::companyName());
    if (!reopening && QSqlDatabase::contains(dbName))
        removeConnection(dbName);
    QSqlDatabase db = reopening ? QSqlDatabase::database(dbName, false)
                                : QSqlDatabase::addDatabase(Connections::driverName, dbName);
    db.setDatabaseName(path);
    db.setConnectOptions(connectOptions());
    // Clears earlier errors so that the test for Busy below reflects this opening and not a past
    // one.
    DatabaseErrors::forget(db);
    QString problem;
    // Set inside the chain of conditions below, so it can become true only once the file has
    // opened and proved to be a database, and only if opening to read is enabled. It stays true
    // when the schema is already current, and that is the case that ends in a reading company.
    bool busy = false; // another program holds the write lock: opened only to read
    if (!db.open())
        problem = QStringLiteral("No se puede abrir la base de datos de la empresa: %1").arg(path);
    else if (!isDatabase(db)) {
        if (DatabaseErrors::last(db) == DatabaseErrors::Cause::Busy)
            problem = QStringLiteral("No se puede abrir la empresa %1.").arg(path) +
                      QLatin1Char(' ') + DatabaseErrors::lastCause(db);
        else
            problem = QStringLiteral("«%1» no es una base de datos que se pueda leer.").arg(path);
    } else if ((busy = readWhileBusy() && CompanyLock::heldByOther(db)) &&
               CompanySchema::fileVersion(db) < CompanySchema::currentVersion()) {
        // Its upgrade would wait for the lock.
        problem = QStringLiteral("La empresa está ocupada por otro programa, que está "
                                 "escribiendo en ella, y hay que actualizar su archivo antes de "
                                 "abrirla: vuelva a abrirla cuando el otro programa termine.");
    } else {
        const CompanySchema::Outcome outcome = CompanySchema::upgrade(db, path);
        if (outcome.kind == CompanySchema::Outcome::Newer ||
            outcome.kind == CompanySchema::Outcome::Failed)
            problem = outcome.message;
    }
    // Closed whether or not the checks passed, but still registered. Connection options take
    // effect at the next opening, so the ones set further down for a busy company need the
    // connection closed.
    db.close();
    if (!problem.isEmpty()) {
        // The local handle must let go before the connection is removed. When reopening, the
        // connection is kept, because it still belongs to the current company.
        db = QSqlDatabase();
        if (!reopening)
            QSqlDatabase::removeDatabase(dbName);
        return refuse(problem);
    }

    // Read before setCompany replaces it; otherwise the old connection's name would be lost and
    // the connection never removed.
    const QString previous = Connections::companyName();
    Connections::setCompany(dbName);
    if (busy) {
        // Nothing it writes waits for the lock: a write is refused at once, and said why.
        db.setConnectOptions(Dialect::fileOptions(timeout(), true));
        Connections::setCompanyBusy(true);
        qCInfo(lcSchema).noquote()
            << "Empresa ocupada por otro programa; se abre para leer:" << path;
    }
    if (!previous.isEmpty() && previous != dbName)
        removeConnection(previous);
    return true;
}

// Ends the reading state that open gave a busy company, without opening it again. It does not test
// whether the other program has finished: the caller has to know that. For a company not opened
// that way it does nothing.
void becomeWritable()
{
    if (!Connections::companyBusy())
        return;
    QSqlDatabase db = Connections::company();
    // Gives back the ordinary wait for locks, the same value other connections are opened with, in
    // place of the immediate refusal used while reading.
    Dialect::allowWrites(db, timeout());
    Connections::setCompanyBusy(false);
}

// Leaves no company current; with none open it does nothing, so it can be called twice. The name
// is taken before clearing, because it is also the name of the connection to remove.
void close()
{
    const QString name = Connections::companyName();
    if (name.isEmpty())
        return;
    // Cleared first, so that Connections does not go on naming a connection that has already been
    // removed.
    Connections::clearCompany();
    removeConnection(name);
}

} // namespace Companies
