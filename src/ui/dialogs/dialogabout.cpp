/*
 * Shows the about box from a single list of strings. The static lines() composes that list, asking
 * sqliteVersion() for the database engine's version, and the constructor turns the first string
 * into the title and the rest into labels. The text is therefore gathered afresh for each dialog.
 */
#include "dialogabout.h"

#include "core/app/program.h"
#include "core/data/companies.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVBoxLayout>
#include <QVariant>

namespace {
// The SQLite that Qt's driver carries, asked of a database in memory.
QString sqliteVersion()
{
    // A named connection keeps this query apart from Qt's default connection, which addDatabase()
    // would replace if no name were given.
    const QString name = QStringLiteral("cuadrix-about");
    QString version;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT sqlite_version()")) && q.next())
                version = q.value(0).toString();
        }
        db.close();
    }
    // The inner block has ended by now, so db and its query are destroyed. Qt needs that before a
    // connection is removed, or it warns that the connection is still in use.
    QSqlDatabase::removeDatabase(name);
    // Empty when the database could not be opened or queried.
    return version;
}
} // namespace

QStringList DialogAbout::lines()
{
    return {
        tr("cuadrix %1").arg(Program::version()),
        tr("Presupuestos de obra, catálogo de precios y archivos BC3 (FIEBDC-3)."),
        tr("Hecho con Qt %1 (LGPL-3.0) y SQLite %2 (dominio público).")
            .arg(QString::fromLatin1(qVersion()), sqliteVersion()),
        tr("Carpeta de datos: %1").arg(QDir::toNativeSeparators(Companies::dataFolder())),
    };
}

DialogAbout::DialogAbout(QWidget *parent) : QDialog(parent)
{
    setObjectName("DialogAbout");
    setWindowTitle(tr("Acerca de cuadrix"));
    // Wide enough that a line of text reads as one, and the data folder's path with it.
    setMinimumWidth(fontMetrics().averageCharWidth() * 64);
    auto *layout = new QVBoxLayout(this);
    const QStringList text = lines();
    auto *title = new QLabel(text.first(), this);
    QFont font = title->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.4);
    title->setFont(font);
    layout->addWidget(title);
    // Starts at 1 because text.first() is already the title.
    for (int i = 1; i < text.size(); ++i) {
        auto *label = new QLabel(text.at(i), this);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(label);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}
