/*
 * Brings a company database to the format this program works with, by applying numbered steps in
 * order from the version stored in it. An existing database goes through upgrade(), which refuses
 * one it cannot read or that is newer, writes a backup where the engine calls for it and then runs
 * the steps that are left. A new database takes all the steps through applySteps(), without a
 * backup. Both share applyStep(), which commits a step together with its version number, so a run
 * cut short goes on later from the last step completed.
 */
#include "companyschema.h"

#include "dialect.h"
#include "schema.h"
#include "statement.h"

#include "core/base/log.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSqlQuery>

#include <unistd.h>

namespace CompanySchema {
namespace {
const char label[] = "CompanySchema error:";

bool applyStep(QSqlDatabase db, const Step &step, QString *error)
{
    // The changes and the new version number share this transaction. If the number were committed
    // apart, a stop between the two would make the next run repeat a step already done, and adding
    // a column or a table twice fails.
    Transaction t(db);
    if (!t.isActive()) {
        *error = QStringLiteral("no se puede empezar la transacción");
        return false;
    }
    // A step has statements common to both engines and others for a file or for a server; Dialect
    // puts together the list for the engine behind `db`. Step 9 has no common ones, as the search
    // index is made differently in each.
    const QStringList statements =
        Dialect::stepStatements(db, step.statements, step.fileStatements, step.serverStatements);
    for (const QString &sql : statements) {
        Statement s(db, Dialect::schemaText(db, sql), label);
        if (!s.exec()) {
            *error = s.errorText();
            return false;
        }
    }
    // The version, then what the step made reaches the users the company's tables were shared
    // with.
    for (const QString &sql :
         Dialect::versionStatements(db, step.version) + Dialect::grantsAsBefore(db)) {
        Statement version(db, sql, label);
        if (!version.exec()) {
            *error = version.errorText();
            return false;
        }
    }
    // Statements that ran well are not enough: the commit can still be refused, and until it is
    // accepted the step does not count as applied.
    if (!t.commit()) {
        *error = QStringLiteral("la base de datos no ha aceptado los cambios");
        return false;
    }
    // A trace: a new company takes every step, and an upgrade is told once, below.
    qCDebug(lcSchema).noquote() << "Paso" << step.version << "aplicado:" << step.purpose;
    return true;
}
} // namespace

// New steps go at the end with a higher number: the loops run the list as it stands and
// currentVersion() takes the last entry. A step already used must keep its meaning, because a
// database past it will not run it again; a later change needs a step of its own.
const QVector<Step> &steps()
{
    // Built at the first call rather than when the program starts, so the Schema texts it copies
    // are already initialised. The fields are the version, the purpose (shown to the user if the
    // step fails), the common statements, those for a file and those for a server.
    static const QVector<Step> all = {
        {1,
         QStringLiteral("índices de las líneas de presupuesto y de las composiciones"),
         {Schema::iSaleProposalLines, Schema::iCompositionParts, Schema::iCompositionUsers}},
        {2,
         QStringLiteral("tasa de las líneas de porcentaje de las composiciones; costes "
                        "indirectos y decimales del archivo de los presupuestos"),
         {Schema::cCompositionRate, Schema::cBudgetIndirectCosts, Schema::cBudgetFileDecimals}},
        {3,
         QStringLiteral("hojas de medición de las líneas de presupuesto"),
         {Schema::tSaleProposalMeasure, Schema::cBudgetMeasureDecimals}},
        {4,
         QStringLiteral("gastos generales y beneficio industrial de los presupuestos"),
         {Schema::cBudgetGeneralExpenses, Schema::cBudgetIndustrialProfit}},
        {5,
         QStringLiteral("revisión de los presupuestos y de los elementos, con su fecha y su "
                        "autor"),
         {Schema::cBudgetRevision, Schema::cBudgetRevisedAt, Schema::cBudgetRevisedBy,
          Schema::cElementRevision, Schema::cElementRevisedAt, Schema::cElementRevisedBy}},
        {6,
         QStringLiteral("certificaciones de los presupuestos aceptados; facturas con su "
                        "numeración, sus impuestos, sus retenciones y sus cobros"),
         QStringList{Schema::cBudgetAcceptedAt, Schema::tCertification, Schema::tCertificationLine,
                     Schema::tCertificationMeasure}
             << Schema::cInvoiceColumns
             << QStringList{Schema::iInvoiceNumber, Schema::tInvoicePayment,
                            Schema::iInvoicePayments, Schema::iCertificationInvoice},
         Schema::tIssuedInvoiceFileGuards, Schema::tIssuedInvoiceServerGuards},
        {7,
         QStringLiteral("registros de facturación y de eventos, encadenados por su huella"),
         {Schema::tInvoiceRecord, Schema::iInvoiceRecordInvoice, Schema::tRecordEvent},
         Schema::tRecordFileGuards,
         Schema::tRecordServerGuards},
        {8,
         QStringLiteral("árbol de capítulos de las bases de precios del catálogo"),
         {Schema::tCatalogueChapter, Schema::tCatalogueChapterElement,
          Schema::iCatalogueChapterChildren, Schema::iCatalogueChapterRoot,
          Schema::iCatalogueElementChapters}},
        {9,
         QStringLiteral("índice de búsqueda del catálogo: código, título y texto de cada "
                        "elemento"),
         {},
         Schema::tSearchIndexFile,
         Schema::tSearchIndexServer},
        {10,
         QStringLiteral("historial de los cobros de las facturas: un cobro se anula con un "
                        "apunte de signo contrario, con su motivo, su fecha y su autor"),
         QStringList(Schema::cPaymentHistory) << Schema::iPaymentReversal,
         Schema::tPaymentFileGuards, Schema::tPaymentServerGuards},
        {11,
         QStringLiteral("el XML de cada registro de facturación y de eventos, tal como se hizo"),
         Schema::cRecordXml},
        {12,
         QStringLiteral("la modalidad de facturación de la empresa (VERI*FACTU o NO VERI*FACTU), "
                        "con la historia de sus cambios"),
         {Schema::tInvoicingMode},
         Schema::tInvoicingModeFileGuards,
         Schema::tInvoicingModeServerGuards},
        {13,
         QStringLiteral("identificación de los clientes sin NIF español, causas de exención, "
                        "tipos de rectificación, régimen de IVA y número de instalación de cada "
                        "equipo"),
         QStringList(Schema::cRecordInputs) << Schema::tInstallation},
        {14,
         QStringLiteral("la cola de envío de los registros de facturación a la AEAT y las "
                        "respuestas de la AEAT"),
         {Schema::tRecordQueue, Schema::iRecordQueueState, Schema::tRecordBatch}},
        {15,
         QStringLiteral("el final de cada cadena de registros anotado aparte; lo que dice cada "
                        "evento; una factura solo se emite con su registro, y en un servidor "
                        "solo el dueño de las tablas escribe las emitidas y los registros"),
         QStringList{Schema::tRecordHead} << Schema::cRecordChains << Schema::iInvoiceLookups,
         Schema::tChainFileGuards, Schema::tChainServerGuards},
    };
    return all;
}

// With the list ending in step 15 this is 15; adding a step is enough to make older databases
// upgrade when opened.
int currentVersion()
{
    return steps().isEmpty() ? 0 : steps().last().version;
}

// A negative number means that the version could not be read, and upgrade() stops on it.
int fileVersion(QSqlDatabase db)
{
    return Dialect::storedVersion(db);
}

// Goes from cheap to dear: size, then the opening bytes, then SQLite's own check. A file that
// cannot be opened or read counts as not whole, and writeBackup may then replace it.
bool isWholeDatabase(const QString &file)
{
    // The smallest database is one page of 512 bytes, and it starts with SQLite's mark.
    QFile f(file);
    // The mark is 16 bytes long: the 15 characters and the zero that ends the literal, which is
    // why the length is given.
    if (f.size() < 512 || !f.open(QIODevice::ReadOnly) ||
        f.read(16) != QByteArray("SQLite format 3", 16))
        return false;
    f.close();
    // The counter gives each call a new connection name, so no connection in use is replaced.
    static int serial = 0;
    const QString connection = QStringLiteral("CompanySchema-copy-%1").arg(++serial);
    bool whole = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(file);
        // Read only, so looking at a copy neither changes it nor creates a file that is missing.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery check(db);
            // quick_check answers with the single row "ok" or with rows that tell the problems,
            // hence the last test that no second row follows. It leaves out the comparison of
            // indexes with their tables, which makes it faster than integrity_check.
            whole = check.exec(QStringLiteral("PRAGMA quick_check")) && check.next() &&
                    check.value(0).toString() == QLatin1String("ok") && !check.next();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return whole;
}

// Passes over whole copies so that none is overwritten: for B123.db at version 7 it gives
// B123.db.bak-v7, then B123.db.bak-v7-2, then -3. The name of an incomplete copy is returned as if
// free, and writeBackup removes that file first.
QString backupName(const QString &file, int version)
{
    const QString base = QStringLiteral("%1.bak-v%2").arg(file).arg(version);
    QString name = base;
    for (int n = 2; QFileInfo::exists(name) && isWholeDatabase(name); ++n)
        name = base + QStringLiteral("-%1").arg(n);
    return name;
}

// The same name at every attempt, so the next run finds and removes what a stopped one left.
QString partialBackupName(const QString &file, int version)
{
    return QStringLiteral("%1.bak-v%2.part").arg(file).arg(version);
}

namespace {
// The copy of `file` before its upgrade from `version`, written whole under a name of its own
// and only then given its name (`backup`), so a run stopped half-way leaves no file there. False
// with `error` when there is none.
bool writeBackup(QSqlDatabase db, const QString &file, int version, QString *backup, QString *error)
{
    const QString partial = partialBackupName(file, version);
    // Two programs opening the same company at once would write the same partial copy.
    QLockFile lock(partial + QStringLiteral(".lock"));
    // Does not wait: a second program gets the message at once. The lock lasts until this function
    // returns, so a partial copy found below is not one that another run is still writing.
    if (!lock.tryLock(0)) {
        *error = QStringLiteral("otro programa está haciendo la copia ahora mismo; vuelva a "
                                "abrir la empresa dentro de un momento");
        return false;
    }
    // What a copy stopped half-way left: VACUUM INTO writes only to an empty or missing file.
    if (QFileInfo::exists(partial)) {
        qCInfo(lcSchema).noquote()
            << "Se quita la copia a medias de un intento anterior:" << partial;
        if (!QFile::remove(partial)) {
            *error = QStringLiteral("no se puede quitar «%1», lo que dejó un intento anterior")
                         .arg(partial);
            return false;
        }
    }
    // Makes a consistent copy through SQLite itself, including changes that may still be in a
    // journal beside the file, which copying the file alone would miss. VACUUM cannot run inside a
    // transaction, so this has to come before the steps. The path is a bound value, so a quote in
    // a folder name does no harm.
    Statement copy(db, QStringLiteral("VACUUM INTO :FILE"), label);
    if (!copy.bind(QStringLiteral(":FILE"), partial).exec()) {
        QFile::remove(partial);
        *error = copy.errorText();
        return false;
    }
    // SQLite does not flush what VACUUM INTO wrote; the copy must be on the disk before its
    // name says it is complete.
    {
        QFile written(partial);
        // fsync works on the file, not on the handle that wrote it, so opening it again to read is
        // enough to flush what SQLite wrote.
        if (!written.open(QIODevice::ReadOnly) || ::fsync(written.handle()) != 0) {
            QFile::remove(partial);
            *error = QStringLiteral("la copia no se ha podido guardar en el disco");
            return false;
        }
    }
    // Chosen under the lock and after the copy is complete, so the check of earlier copies is
    // still good when the file gets its name.
    const QString name = backupName(file, version);
    if (QFileInfo::exists(name)) {
        // Not a whole copy (backupName passes those): a copy an earlier version of the program
        // was writing when it was stopped.
        qCInfo(lcSchema).noquote() << "Se sustituye una copia incompleta:" << name;
        if (!QFile::remove(name)) {
            QFile::remove(partial);
            *error = QStringLiteral("no se puede sustituir «%1», una copia incompleta").arg(name);
            return false;
        }
    }
    // QFile::rename does not overwrite, which is why an incomplete copy had to be removed above.
    // `backup` is set after this succeeds, so a name in it means a finished copy.
    if (!QFile::rename(partial, name)) {
        QFile::remove(partial);
        *error = QStringLiteral("no se ha podido dar a la copia el nombre «%1»").arg(name);
        return false;
    }
    *backup = name;
    return true;
}
} // namespace

// The returns on an error leave `kind` as Outcome starts it, with the reason in `message`; the
// other cases set it. The database must not be in a transaction, because of the backup.
Outcome upgrade(QSqlDatabase db, const QString &file)
{
    Outcome o;
    o.from = fileVersion(db);
    // `to` moves forward with each committed step, so after a failure it still tells the format
    // the database is really in.
    o.to = o.from;
    const int current = currentVersion();
    if (o.from < 0) {
        o.message =
            QStringLiteral("No se puede leer la versión de la base de datos «%1».").arg(file);
        return o;
    }
    // Steps go forward only, so a newer database is left alone before any backup or write. With
    // this list, one at version 16 is refused and one at 15 is up to date.
    if (o.from > current) {
        o.kind = Outcome::Newer;
        o.message = QStringLiteral("La base de datos «%1» fue creada con una versión más nueva de "
                                   "cuadrix (formato %2; este programa llega al %3). Actualice "
                                   "cuadrix para abrirla; no se ha tocado.")
                        .arg(file)
                        .arg(o.from)
                        .arg(current);
        qCWarning(lcSchema).noquote() << "Formato más nuevo que el del programa:" << file << o.from;
        return o;
    }
    if (o.from == current) {
        o.kind = Outcome::UpToDate;
        return o;
    }

    // Nothing changes before the copy is complete: without it there is no upgrade. A server
    // has its own backups (pg_dump); there each step is one transaction, its tables included,
    // so a step that fails leaves nothing of itself.
    if (Dialect::copiesBeforeUpgrade(db)) {
        // The name in the message is worked out again, as `o.backup` is still empty when the copy
        // fails.
        QString error;
        if (!writeBackup(db, file, o.from, &o.backup, &error)) {
            o.message = QStringLiteral("No se ha podido hacer la copia de seguridad «%1» antes de "
                                       "actualizar la base de datos, que sigue como estaba: %2")
                            .arg(backupName(file, o.from), error);
            qCWarning(lcSchema).noquote() << o.message;
            return o;
        }
    }
    // From version 12, steps 1 to 12 are skipped and 13, 14 and 15 run. If 14 fails, 13 stays
    // committed and `to` is 13: the next opening copies the database at 13 and goes on with 14,
    // while the first copy still holds it at 12.
    for (const Step &step : steps()) {
        if (step.version <= o.to)
            continue;
        QString error;
        if (!applyStep(db, step, &error)) {
            o.message =
                QStringLiteral("No se ha podido actualizar la base de datos «%1» al formato "
                               "%2 (%3): %4. La base de datos sigue en el formato %5.")
                    .arg(file)
                    .arg(step.version)
                    .arg(step.purpose, error)
                    .arg(o.to);
            if (!o.backup.isEmpty())
                o.message += QStringLiteral(" Hay una copia de antes en «%1».").arg(o.backup);
            qCWarning(lcSchema).noquote() << o.message;
            return o;
        }
        o.to = step.version;
    }
    o.kind = Outcome::Upgraded;
    qCInfo(lcSchema).noquote() << "Base de datos" << file << "actualizada del formato" << o.from
                               << "al" << o.to << "; copia en" << o.backup;
    return o;
}

// Trusts `from` instead of reading the stored version, and makes no copy, so it suits a database
// just created, for which CompanyFactory passes 0. It stops at the first step that fails, with
// that step's reason in `error`; the caller discards what was built.
bool applySteps(QSqlDatabase db, int from, QString *error)
{
    for (const Step &step : steps()) {
        if (step.version > from && !applyStep(db, step, error))
            return false;
    }
    return true;
}

} // namespace CompanySchema
