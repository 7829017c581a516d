/*
 * Builds the window that shows the program's version, its libraries, the data folder and the
 * declaration. The constructor takes the text from the static `lines()`, makes its first entry the
 * title and gives each later one a label, then fills a browser with the markdown from
 * `Declaration`. The save and print buttons call `Declaration` again instead of reading the
 * browser, so the notice put before the markdown here belongs to the text on screen.
 */
#include "dialogabout.h"

#include "core/base/program.h"
#include "core/data/companies.h"
#include "core/report/declaration.h"
#include "ui/app/prompts.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QVariant>

namespace {
// The SQLite that Qt's driver carries, asked of a database in memory.
QString sqliteVersion()
{
    // A connection name of its own leaves the default connection and those of other code
    // untouched, since `addDatabase` replaces a connection that has the same name.
    const QString name = QStringLiteral("cuadrix-about");
    QString version;
    {
        // `db` and the query live in this inner block so that both are gone before
        // `removeDatabase`, which warns when the connection is still in use. If opening or asking
        // fails, `version` stays empty.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT sqlite_version()")) && q.next())
                version = q.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return version;
}
} // namespace

QStringList DialogAbout::lines()
{
    // The order counts: the constructor shows the first entry as the bold title and the rest as
    // plain labels below it.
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
    for (int i = 1; i < text.size(); ++i) {
        auto *label = new QLabel(text.at(i), this);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(label);
    }
    // The declaration of this version, with what the build did not say of it said first.
    auto *group = new QGroupBox(tr("Declaración responsable del productor"), this);
    group->setObjectName("groupDeclaration");
    auto *inGroup = new QVBoxLayout(group);
    m_declaration = new QTextBrowser(group);
    m_declaration->setObjectName("browserDeclaration");
    QString shown = Declaration::markdown();
    const QStringList missing = Declaration::missing();
    if (!missing.isEmpty()) {
        // "A, B ni C".
        QString lacking = missing.last();
        // With A, B and C missing, `lacking` starts as "C", `mid(0, 2)` joins to "A, B", and the
        // result is "A, B ni C". A single entry stands alone.
        if (missing.size() > 1)
            lacking = missing.mid(0, missing.size() - 1).join(QStringLiteral(", ")) + tr(" ni ") +
                      lacking;
        // The "> " makes the notice a markdown quote, and the blank line after it ends the quote;
        // without that the first paragraph of the declaration would run on inside it.
        shown.prepend(tr("> Esta versión no indica %1: quien la compila y la distribuye debe "
                         "hacerlo.\n\n")
                          .arg(lacking));
    }
    m_declaration->setMarkdown(shown);
    m_declaration->setMinimumHeight(fontMetrics().height() * 18);
    inGroup->addWidget(m_declaration);
    layout->addWidget(group);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    QPushButton *save = buttons->addButton(tr("Guardar en PDF…"), QDialogButtonBox::ActionRole);
    save->setObjectName("buttonDeclarationPdf");
    save->setToolTip(tr("Guarda la declaración responsable en un archivo PDF"));
    QPushButton *print = buttons->addButton(tr("Imprimir…"), QDialogButtonBox::ActionRole);
    print->setObjectName("buttonDeclarationPrint");
    print->setToolTip(tr("Imprime la declaración responsable"));
    buttons->button(QDialogButtonBox::Ok)->setToolTip(tr("Cierra esta ventana"));
    // Buttons with `ActionRole` do not emit `accepted`, so saving and printing leave the window
    // open; Ok closes it.
    connect(save, &QPushButton::clicked, this, &DialogAbout::saveDeclaration);
    connect(print, &QPushButton::clicked, this, &DialogAbout::printDeclaration);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

void DialogAbout::saveDeclaration()
{
    Prompts::saveToFile(
        this, tr("Guardar la declaración responsable"),
        QStringLiteral("declaracion-responsable-cuadrix-%1.pdf").arg(Program::version()),
        tr("Documentos PDF (*.pdf)"), QStringLiteral(".pdf"), Declaration::writePdf,
        tr("Declaración responsable guardada en «%1»."));
}

void DialogAbout::printDeclaration()
{
    // The printer is declared before the dialog because the dialog keeps a pointer to it and puts
    // the user's choices in it. Cancelling prints nothing.
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(tr("Imprimir la declaración responsable"));
    if (dialog.exec() == QDialog::Accepted)
        Declaration::print(&printer);
}
