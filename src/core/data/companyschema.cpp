#include "companyschema.h"

#include "core/app/log.h"
#include "dialect.h"
#include "schema.h"
#include "statement.h"

#include <QFile>
#include <QFileInfo>

namespace CompanySchema {
namespace {
const char label[] = "CompanySchema error:";

bool applyStep(QSqlDatabase db, const Step &step, QString *error)
{
    Transaction t(db);
    if (!t.isActive()) {
        *error = QStringLiteral("no se puede empezar la transacción");
        return false;
    }
    QStringList statements = step.statements;
    statements += Dialect::onServer(db) ? step.serverStatements : step.fileStatements;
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
    if (!t.commit()) {
        *error = QStringLiteral("la base de datos no ha aceptado los cambios");
        return false;
    }
    qCInfo(lcSchema).noquote() << "Paso" << step.version << "aplicado:" << step.purpose;
    return true;
}
} // namespace

const QVector<Step> &steps()
{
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
    };
    return all;
}

int currentVersion()
{
    return steps().isEmpty() ? 0 : steps().last().version;
}

int fileVersion(QSqlDatabase db)
{
    return Dialect::storedVersion(db);
}

QString backupName(const QString &file, int version)
{
    const QString base = QStringLiteral("%1.bak-v%2").arg(file).arg(version);
    QString name = base;
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = base + QStringLiteral("-%1").arg(n);
    return name;
}

Outcome upgrade(QSqlDatabase db, const QString &file)
{
    Outcome o;
    o.from = fileVersion(db);
    o.to = o.from;
    const int current = currentVersion();
    if (o.from < 0) {
        o.message =
            QStringLiteral("No se puede leer la versión de la base de datos «%1».").arg(file);
        return o;
    }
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
    if (!Dialect::onServer(db)) {
        o.backup = backupName(file, o.from);
        Statement copy(db, QStringLiteral("VACUUM INTO :FILE"), label);
        if (!copy.bind(QStringLiteral(":FILE"), o.backup).exec()) {
            QFile::remove(o.backup);
            o.message = QStringLiteral("No se ha podido hacer la copia de seguridad «%1» antes de "
                                       "actualizar la base de datos, que sigue como estaba: %2")
                            .arg(o.backup, copy.errorText());
            o.backup.clear();
            return o;
        }
    }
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

bool applySteps(QSqlDatabase db, int from, QString *error)
{
    for (const Step &step : steps()) {
        if (step.version > from && !applyStep(db, step, error))
            return false;
    }
    return true;
}

} // namespace CompanySchema
