/*
 * Gives tests administrative access to a PostgreSQL server that is already running, whose port and
 * superuser password it reads from files in the folder an environment variable names. SQL runs
 * over short-lived superuser connections; openssl and the cluster script run as child processes.
 * Passwords given to makeRole() stay in a map that the source installed by answerPasswords()
 * consults when a company is opened, so the role comes first. makeCompany() joins these steps for
 * either engine. The shared state is static to the process and has no locking.
 */
#include "testserver.h"

#include "core/data/companies.h"
#include "core/data/companyfactory.h"

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace cuadrix::test::TestServer {
namespace {
QString folder()
{
    return qEnvironmentVariable("CUADRIX_TEST_POSTGRES");
}

// A file that is missing, unreadable or empty gives an empty string, which available() takes as a
// server that is not up.
QString firstLine(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readLine()).trimmed();
}

QHash<QString, QString> &passwords()
{
    static QHash<QString, QString> byRole;
    return byRole;
}

int asked = 0;
QString problemTold;
QString forcedPassword;
// A flag apart from the password, so that an empty password can be forced too.
bool forced = false;

// Runs `action` on an open superuser connection and returns its result; when the connection cannot
// be opened, logs why and returns false without calling it.
template<typename Action> bool onAdmin(const QString &database, Action action)
{
    static int serial = 0;
    // addDatabase() replaces a connection of the same name, so each call takes a new one and an
    // `action` may itself call exec() or scalar().
    const QString name = QStringLiteral("test-admin-%1").arg(++serial);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        const ServerDetails a = admin(database);
        db.setHostName(a.host);
        db.setPort(a.port);
        db.setDatabaseName(a.database);
        db.setUserName(a.user);
        db.setPassword(adminPassword());
        // Keeps notices out of the test output, such as the one DROP DATABASE IF EXISTS gives when
        // there is nothing to drop.
        db.setConnectOptions(QStringLiteral("options='-c client_min_messages=warning'"));
        if (db.open())
            ok = action(db);
        else
            qWarning() << "TestServer:" << db.lastError().text();
        db.close();
    }
    // Comes after the inner block because Qt warns of a connection still in use while a
    // QSqlDatabase or query on it is alive.
    QSqlDatabase::removeDatabase(name);
    return ok;
}
} // namespace

void addEngineRows()
{
    QTest::addColumn<bool>("server");
    QTest::newRow("SQLite") << false;
    QTest::newRow("PostgreSQL") << true;
}

bool engineReady(bool server, QString *why)
{
    // A SQLite case never looks for the server and leaves `why` untouched.
    return !server || available(why);
}

bool available(QString *why)
{
    if (folder().isEmpty()) {
        *why = QStringLiteral("CUADRIX_TEST_POSTGRES no está puesto: ctest arranca el servidor "
                              "de pruebas (scripts/pgcluster) para esta prueba.");
        return false;
    }
    // The port file stands for a running server; no connection is tried here.
    if (firstLine(folder() + QStringLiteral("/port")).isEmpty()) {
        *why = QStringLiteral("El servidor de pruebas no está arrancado en %1.").arg(folder());
        return false;
    }
    return true;
}

ServerDetails admin(const QString &database)
{
    ServerDetails s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = firstLine(folder() + QStringLiteral("/port")).toInt();
    s.database = database;
    s.user = QStringLiteral("postgres");
    s.requireTls = false;
    return s;
}

QString adminPassword()
{
    return firstLine(folder() + QStringLiteral("/password"));
}

bool exec(const QString &database, const QString &sql)
{
    // No transaction is opened around the statement: PostgreSQL refuses CREATE DATABASE and DROP
    // DATABASE inside one.
    return onAdmin(database, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        if (q.exec(sql))
            return true;
        qWarning() << "TestServer:" << sql << q.lastError().text();
        return false;
    });
}

// The first column of the first row; an invalid QVariant when the connection or the query fails or
// no row comes back.
QVariant scalar(const QString &database, const QString &sql)
{
    QVariant value;
    onAdmin(database, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        if (q.exec(sql) && q.next())
            value = q.value(0);
        return true;
    });
    return value;
}

// CREATE ROLE has no IF NOT EXISTS, hence the look in pg_roles. The ALTER ROLE then runs for new
// and existing roles alike, so both end with this password and this right to create databases,
// whatever an earlier call set.
bool makeRole(const QString &role, const QString &password, bool createDatabases)
{
    passwords().insert(role, password);
    // The tests' own names and passwords: letters and digits only.
    return exec(QStringLiteral("postgres"),
                QStringLiteral("DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = "
                               "'%1') THEN CREATE ROLE \"%1\" LOGIN; END IF; END $$;")
                    .arg(role)) &&
           exec(QStringLiteral("postgres"),
                QStringLiteral("ALTER ROLE \"%1\" LOGIN PASSWORD '%2' %3")
                    .arg(role, password,
                         createDatabases ? QStringLiteral("CREATEDB")
                                         : QStringLiteral("NOCREATEDB")));
}

QString newDatabase(const QString &owner)
{
    static int serial = 0;
    // The process number keeps test programs that share the server apart, and the serial keeps
    // calls apart: the second call in process 4711 gives prueba_4711_2. All lower case, so it
    // needs no quotes in SQL.
    const QString name =
        QStringLiteral("prueba_%1_%2").arg(QCoreApplication::applicationPid()).arg(++serial);
    // Process numbers come round again, and a database left by an earlier run would make the
    // CREATE fail.
    exec(QStringLiteral("postgres"), QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name));
    if (!exec(QStringLiteral("postgres"),
              QStringLiteral("CREATE DATABASE %1 OWNER \"%2\"").arg(name, owner)))
        return QString();
    return name;
}

ServerDetails as(const QString &role, const QString &database)
{
    // Everything but the user is the superuser's, the port and the TLS setting included.
    ServerDetails s = admin(database);
    s.user = role;
    return s;
}

void answerPasswords()
{
    // Undoes an earlier answerWith(), so a test that wants a wrong password calls that one
    // afterwards.
    forced = false;
    asked = 0;
    problemTold.clear();
    Companies::setPasswordSource(
        [](const CompanyEntry &company, const QString &problem, QString *password) {
            ++asked;
            problemTold = problem;
            // A forced password goes before all others, the superuser's too. A role makeRole() was
            // not told of gets an empty one.
            if (forced)
                *password = forcedPassword;
            else if (company.server.user == QLatin1String("postgres"))
                *password = adminPassword();
            else
                *password = passwords().value(company.server.user);
            return true;
        });
}

int timesAsked()
{
    return asked;
}

QString lastProblem()
{
    return problemTold;
}

// Holds until the next answerPasswords(), and has an effect only while the source that one
// installs is in place.
void answerWith(const QString &password)
{
    forced = true;
    forcedPassword = password;
}

namespace {
// Runs a program to its end; true only if it exits by itself with code 0 within 60 seconds. `why`
// is written on failure alone, with the command, its output and Qt's error text, which is what
// explains a program that could not start.
bool run(const QString &program, const QStringList &arguments, QString *why)
{
    QProcess p;
    // The programs' complaints go to standard error; merged, readAll() returns them too.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *why = QStringLiteral("%1 %2: %3")
                   .arg(program, arguments.join(QLatin1Char(' ')),
                        QString::fromLocal8Bit(p.readAll()) + p.errorString());
        return false;
    }
    return true;
}
} // namespace

bool makeCertificates(const QString &folder, const QStringList &names, Certificates *made,
                      QString *why)
{
    const QString openssl = QStringLiteral("openssl");
    // With -nodes the keys have no passphrase, for which openssl would otherwise stop and ask.
    const QStringList key = {
        QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
        QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    // Makes a self-signed certificate that may sign others, with its key beside it: "otra" gives
    // otra.crt and otra.key.
    auto authority = [&](const QString &name, const QString &subject) {
        return run(openssl,
                   QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + key +
                       QStringList{QStringLiteral("-keyout"), folder + "/" + name + ".key",
                                   QStringLiteral("-out"), folder + "/" + name + ".crt",
                                   QStringLiteral("-days"), QStringLiteral("2"),
                                   QStringLiteral("-subj"), subject, QStringLiteral("-addext"),
                                   QStringLiteral("basicConstraints=critical,CA:TRUE"),
                                   QStringLiteral("-addext"),
                                   QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
                   why);
    };
    QStringList alternatives;
    for (const QString &name : names)
        alternatives << QStringLiteral("DNS:") + name;
    // The names go in a file because `openssl x509 -req` does not by default copy extensions from
    // the request. For the names a and b it holds subjectAltName=DNS:a,DNS:b.
    QFile extensions(folder + QStringLiteral("/server.ext"));
    if (!extensions.open(QIODevice::WriteOnly) ||
        extensions.write(
            ("subjectAltName=" + alternatives.join(QLatin1Char(',')) + "\n").toUtf8()) < 0) {
        *why = QStringLiteral("no se puede escribir %1").arg(extensions.fileName());
        return false;
    }
    // Writes out what QFile still buffers before openssl reads the file.
    extensions.close();
    made->authority = folder + QStringLiteral("/autoridad.crt");
    made->otherAuthority = folder + QStringLiteral("/otra.crt");
    made->server = folder + QStringLiteral("/server.crt");
    made->serverKey = folder + QStringLiteral("/server.key");
    // The order matters: the request is signed with the key the first step leaves, and the chain
    // stops at the first failure. The paths in `made` are already filled in by then, so they count
    // only when this returns true.
    return authority(QStringLiteral("autoridad"), QStringLiteral("/CN=Autoridad de pruebas")) &&
           authority(QStringLiteral("otra"), QStringLiteral("/CN=Otra autoridad")) &&
           run(openssl,
               QStringList{QStringLiteral("req")} + key +
                   QStringList{QStringLiteral("-keyout"), made->serverKey, QStringLiteral("-out"),
                               folder + QStringLiteral("/server.csr"), QStringLiteral("-subj"),
                               QStringLiteral("/CN=") + names.value(0)},
               why) &&
           run(openssl,
               {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                folder + QStringLiteral("/server.csr"), QStringLiteral("-CA"), made->authority,
                QStringLiteral("-CAkey"), folder + QStringLiteral("/autoridad.key"),
                QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), made->server,
                QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
                extensions.fileName()},
               why);
}

bool serveTls(const QString &certificate, const QString &key, QString *why)
{
    if (!available(why))
        return false;
    // An empty certificate alone selects "off"; the key is not looked at then.
    const QStringList tail =
        certificate.isEmpty() ? QStringList{QStringLiteral("off")} : QStringList{certificate, key};
    return run(QStringLiteral(CUADRIX_SOURCE_DIR "/scripts/pgcluster"),
               QStringList{QStringLiteral("tls"), folder()} + tail, why);
}

} // namespace cuadrix::test::TestServer

namespace cuadrix::test {

QString makeCompany(bool server, const EnterpriseDAO::Data &details, QString *why)
{
    CompanyFactory::Result made;
    if (server) {
        QString missing;
        if (!TestServer::available(&missing)) {
            *why = missing;
            return QString();
        }
        // In place before the company is opened below, since opening may ask for the password. It
        // also resets the count, the last problem and any forced answer.
        TestServer::answerPasswords();
        const QString database = TestServer::newDatabase();
        made = CompanyFactory::createOnServer(TestServer::admin(database),
                                              TestServer::adminPassword(), details);
    } else {
        made = CompanyFactory::create(Companies::dataFolder(), details);
    }
    if (!made.ok) {
        *why = made.message;
        return QString();
    }
    // Creating does not stand in for opening: the test gets a name only once the company opens,
    // and otherwise an empty string.
    if (!Companies::open(made.dbName, why))
        return QString();
    return made.dbName;
}

} // namespace cuadrix::test
