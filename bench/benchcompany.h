#pragma once

// The companies the benchmarks write into: a master list and a data folder for the whole run,
// and a new, empty company per use.
#include "core/company/taxid.h"
#include "core/data/companyfactory.h"
#include "core/data/companyschema.h"
#include "core/data/connections.h"
#include "core/data/enterprisedao.h"
#include "core/data/schema.h"
#include "core/data/statement.h"

#include <QChar>
#include <QDir>
#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>

namespace BenchCompanies {
// The master list of companies and the data folder they go in, for the whole run.
class Master
{
public:
    static Master &instance()
    {
        static Master master;
        return master;
    }
    QString dataFolder() const { return m_dir.path() + QLatin1Char('/'); }

private:
    Master()
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(Connections::driverName, Connections::masterName);
        db.setDatabaseName(m_dir.filePath(QStringLiteral("enterprises.db")));
        if (!db.open() || !Schema::initMaster(db))
            qFatal("the master list of companies cannot be made in %s", qPrintable(m_dir.path()));
        db.close();
    }
    QTemporaryDir m_dir;
};

// A tax code of an entity (`letter` and seven digits of `number`) with the control character
// that makes it valid, as a firm's is: invoices are issued only under valid ones.
inline QString entityTaxCode(char letter, int number)
{
    const QString stem = QStringLiteral("%1%2")
                             .arg(QLatin1Char(letter))
                             .arg(number % 10000000, 7, 10, QLatin1Char('0'));
    for (const QChar c : QStringLiteral("0123456789ABCDEFGHIJ")) {
        if (TaxId::isValid(stem + c))
            return stem + c;
    }
    qFatal("no control character makes %s a valid tax code", qPrintable(stem));
}

// A new, empty company, open as the company in use while this lives; its folder, its
// connection and its master row go when it does.
class EmptyCompany
{
public:
    EmptyCompany()
    {
        static int serial = 0;
        EnterpriseDAO::Data details;
        details.name = QStringLiteral("Construcciones de prueba %1").arg(++serial);
        details.cif = entityTaxCode('B', 7000000 + serial);
        const QString folder = Master::instance().dataFolder();
        const CompanyFactory::Result made = CompanyFactory::create(folder, details);
        if (!made.ok) {
            m_error = made.message;
            return;
        }
        m_name = made.dbName;
        m_folder = folder + m_name;
        QSqlDatabase db = QSqlDatabase::addDatabase(Connections::driverName, m_name);
        db.setDatabaseName(m_folder + QLatin1Char('/') + m_name + QStringLiteral(".db"));
        Connections::setCompany(m_name);
    }
    ~EmptyCompany()
    {
        if (m_name.isEmpty())
            return;
        Connections::clearCompany();
        QSqlDatabase::removeDatabase(m_name);
        Statement s(Connections::master(), "DELETE FROM ENTERPRISES WHERE DBNAME = :DBNAME",
                    queryErrorLabel);
        s.bind(":DBNAME", m_name).exec();
        QDir(m_folder).removeRecursively();
    }
    EmptyCompany(const EmptyCompany &) = delete;
    EmptyCompany &operator=(const EmptyCompany &) = delete;

    bool ok() const { return !m_name.isEmpty(); }
    QString file() const { return m_folder + QLatin1Char('/') + m_name + QStringLiteral(".db"); }
    QString error() const { return m_error; }

private:
    QString m_name;
    QString m_folder;
    QString m_error;
};

// A company database of the current format named `name`, set as the open company while this
// lives: what a form reads its clients and proposes a code from.
class FormCompany
{
public:
    explicit FormCompany(const QString &name) : m_name(name)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(Connections::driverName, m_name);
        db.setDatabaseName(m_dir.filePath(m_name + QStringLiteral(".db")));
        db.open();
        Schema::buildCompany(db);
        QString error;
        CompanySchema::applySteps(db, 0, &error);
        db.close();
        Connections::setCompany(m_name);
    }
    FormCompany(const FormCompany &) = delete;
    FormCompany &operator=(const FormCompany &) = delete;

private:
    QTemporaryDir m_dir;
    QString m_name;
};
} // namespace BenchCompanies
