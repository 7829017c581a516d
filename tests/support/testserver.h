#pragma once

#include "core/data/companies.h"
#include "core/data/enterprisedao.h"

#include <QString>
#include <QVariant>

namespace cuadrix::test {

// The throw-away PostgreSQL server the suite starts (scripts/pgcluster, as a CTest fixture):
// its folder comes in CUADRIX_TEST_POSTGRES. The tests that use it fail, not skip, when it is
// not there: a machine set up by scripts/deps has it.
namespace TestServer {

// Whether the server is up; `why` says what is missing when not.
bool available(QString *why);
// The engines a case runs on, as the rows of a boolean column "server" of the current data:
// a company file ("SQLite") and a company on this server ("PostgreSQL").
void addEngineRows();
// Whether a case may run on that engine: a file always; the server when it is up (`why` says
// what is missing when not).
bool engineReady(bool server, QString *why);
// The server's superuser, on `database`.
ServerDetails admin(const QString &database = QStringLiteral("postgres"));
QString adminPassword();
// Runs `sql` as the superuser on `database`; false (and the error logged) when it fails.
bool exec(const QString &database, const QString &sql);
QVariant scalar(const QString &database, const QString &sql);
// A login role with `password` (made again when it exists), and a new empty database (a
// different name on each call), owned by `owner`.
bool makeRole(const QString &role, const QString &password, bool createDatabases = false);
QString newDatabase(const QString &owner = QStringLiteral("postgres"));
// `role` on `database`, as a company's server details.
ServerDetails as(const QString &role, const QString &database);

// Answers the password of each role made by makeRole (and the superuser's) when a company on
// the server is opened; counts the times it was asked and records the last problem told.
void answerPasswords();
int timesAsked();
QString lastProblem();
// Answers `password` for every role from now on (a wrong one, to see it asked again).
void answerWith(const QString &password);

// A throw-away certificate authority, a server certificate it signs for `names` (DNS names)
// with its key, and a second, unrelated authority; made by openssl in `folder`.
struct Certificates
{
    QString authority;      // the authority's certificate
    QString otherAuthority; // one that signed nothing of this server's
    QString server;         // the server's certificate
    QString serverKey;
};
bool makeCertificates(const QString &folder, const QStringList &names, Certificates *made,
                      QString *why);
// The server offers TLS with `certificate` and its `key` from now on (the sessions that run
// stay as they are); with both empty, it stops offering it.
bool serveTls(const QString &certificate, const QString &key, QString *why);

} // namespace TestServer

// A company made and opened on SQLite (server false) or on the test server (a new database of
// its own, owned by the superuser); its database name, empty when it failed (`why` says).
QString makeCompany(bool server, const EnterpriseDAO::Data &details, QString *why);

} // namespace cuadrix::test
