/*
 * Shows the known companies as tiles in a list and opens the one chosen, closing the dialog only
 * when that works. Each company is one item of m_model: append() stores its data under the roles,
 * describe() works out its logo, tooltip and missing flag, and the delegate paints from those same
 * roles. updateButtons() turns the current item's flag into what the user may do, so it has to run
 * after a change of current row and after a change of flag. Double click, the Open button and a
 * newly added server company all end in open(). Changes to the master list are made before the
 * matching row is touched, so the view follows what was really stored.
 */
#include "dialogopencompany.h"
#include "ui_dialogopencompany.h"

#include "core/data/companies.h"
#include "dialogcreateenterprise.h"
#include "dialogserver.h"
#include "ui/app/mapplication.h"
#include "ui/app/prompts.h"
#include "ui/app/serverpasswords.h"

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QStandardItemModel>

dialogOpenCompany::dialogOpenCompany(QWidget *parent)
    : QDialog(parent), ui(new Ui::dialogOpenCompany), m_model(new QStandardItemModel(this))
{
    // setupUi() also connects the slots named on_object_signal by matching object names, which is
    // why no connect() for the buttons appears here. Renaming a widget in the form or one of those
    // slots breaks the link without a compile error.
    ui->setupUi(this);
    // The dialog deletes itself once closed, so it must be created on the heap and not used after
    // that.
    setAttribute(Qt::WA_DeleteOnClose);
    // The view does not take ownership of a delegate; passing the view as parent is what frees it.
    ui->listView->setItemDelegate(new CompanyListItemDelegate(ui->listView));
    ui->listView->setModel(m_model);
    // The selection model is the one setModel() has just created, so this must come after it.
    // Setting another model later would bring a new selection model without this connection.
    connect(ui->listView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &dialogOpenCompany::updateButtons);
    // With no company yet, what can be done instead says so.
    auto showEmpty = [this] { ui->labelEmpty->setVisible(m_model->rowCount() == 0); };
    connect(m_model, &QStandardItemModel::rowsInserted, this, showEmpty);
    connect(m_model, &QStandardItemModel::rowsRemoved, this, showEmpty);
    // The signals only report changes, so the empty state at the start has to be shown by hand.
    showEmpty();
    updateButtons(); // nothing chosen yet: nothing to open
}

dialogOpenCompany::~dialogOpenCompany()
{
    // ui only holds pointers. The widgets are children of the dialog and go with it.
    delete ui;
}

void dialogOpenCompany::setData(const QString &name, const QString &cif, const QString &path,
                                const QString &dbName)
{
    // The empty server text is what marks a company as local for describe() and the delegate.
    append(name, cif, path, dbName, QString());
}

void dialogOpenCompany::setData(const CompanyEntry &company)
{
    append(company.name, company.cif, company.path, company.dbName,
           company.onServer() ? company.server.text() : QString());
}

// Adds a row and returns its item, which the model owns from appendRow() on. The roles are filled
// before describe() reads them.
QStandardItem *dialogOpenCompany::append(const QString &name, const QString &cif,
                                         const QString &path, const QString &dbName,
                                         const QString &server)
{
    auto *item = new QStandardItem(name);
    item->setData(cif, CifRole);
    item->setData(path, PathRole);
    item->setData(dbName, DbNameRole);
    item->setData(server, ServerRole);
    m_model->appendRow(item);
    describe(item);
    // The first company becomes the current one, so a list with a single entry can be opened at
    // once. Later rows leave the user's choice alone.
    if (m_model->rowCount() == 1)
        ui->listView->setCurrentIndex(m_model->index(0, 0));
    return item;
}

void dialogOpenCompany::describe(QStandardItem *item)
{
    const QString dbName = item->data(DbNameRole).toString();
    const QString server = item->data(ServerRole).toString();
    if (!server.isEmpty()) {
        // Its logo would take the server's password before it is opened.
        item->setData(false, MissingRole);
        item->setData(QVariant(), Qt::DecorationRole);
        item->setToolTip(tr("En el servidor %1").arg(server));
        updateButtons();
        return;
    }
    // An entry without a database name has no file to look for and is never marked missing; it can
    // still be opened by its tax code.
    const bool missing = !dbName.isEmpty() && !QFileInfo(Companies::databasePath(dbName)).isFile();
    item->setData(missing, MissingRole);
    QImage logo;
    if (!missing)
        logo = QImage::fromData(Companies::logoOf(dbName));
    // The logo is fitted into 72 by 72 with its proportions kept: one of 200 by 100 is stored as
    // 72 by 36. Data that cannot be read as an image gives a null QImage, and the role is then
    // left empty.
    item->setData(logo.isNull() ? QVariant()
                                : QVariant(logo.scaled(72, 72, Qt::KeepAspectRatio,
                                                       Qt::SmoothTransformation)),
                  Qt::DecorationRole);
    item->setToolTip(missing ? tr("No se encuentra el archivo de la empresa: %1")
                                   .arg(Companies::databasePath(dbName))
                             : Companies::databasePath(dbName));
    // The flag may have changed while the current row stayed the same, in which case
    // currentChanged is not emitted.
    updateButtons();
}

void dialogOpenCompany::updateButtons()
{
    // With no current row the data is an invalid QVariant, which reads as false, so Remove and
    // Locate go off by themselves and only Open needs the isValid() test. A missing company
    // enables Remove and Locate; one that is present enables just Open.
    const bool missing = ui->listView->currentIndex().data(MissingRole).toBool();
    ui->buttonRemove->setEnabled(missing);
    ui->buttonLocate->setEnabled(missing);
    ui->buttonOpen->setEnabled(ui->listView->currentIndex().isValid() && !missing);
}

void dialogOpenCompany::on_buttonRemove_clicked()
{
    const QModelIndex index = ui->listView->currentIndex();
    if (!index.isValid())
        return;
    const QString name = index.data(Qt::DisplayRole).toString();
    if (Prompts::ask(this, {QMessageBox::Question, tr("Quitar de la lista"),
                            tr("¿Quitar «%1» de la lista de empresas?").arg(name),
                            tr("No se borra ningún archivo."), QMessageBox::Yes | QMessageBox::No,
                            QMessageBox::No}) != QMessageBox::Yes)
        return;
    QString why;
    // The master list goes first: if that fails the row stays, and the dialog keeps matching what
    // is registered.
    if (!Companies::removeFromMaster(index.data(DbNameRole).toString(), &why)) {
        Prompts::warning(this, tr("Quitar de la lista"), why);
        return;
    }
    m_model->removeRow(index.row());
    updateButtons();
}

void dialogOpenCompany::on_buttonLocate_clicked()
{
    const QModelIndex index = ui->listView->currentIndex();
    if (!index.isValid())
        return;
    const QString title = tr("Buscar el archivo de la empresa");
    const QString file =
        Prompts::fileName(this, {false, title, QString(), tr("Bases de datos de empresa (*.db)")});
    if (file.isEmpty())
        return;
    QString why;
    if (!Companies::restoreFile(index.data(DbNameRole).toString(), file, &why)) {
        Prompts::warning(this, title, why);
        return;
    }
    // Looks at the disk again instead of just clearing the flag, so the entry becomes openable
    // only if the file is now where databasePath() expects it. The logo is loaded on the same
    // pass.
    describe(m_model->itemFromIndex(index));
}

void dialogOpenCompany::on_buttonOpen_clicked()
{
    on_listView_doubleClicked(ui->listView->currentIndex());
}

void dialogOpenCompany::on_listView_doubleClicked(const QModelIndex &index)
{
    // A double click does not pass through the Open button, so its disabled state gives no
    // protection here and the missing flag is tested again. The button may also hand over an
    // invalid index.
    if (!index.isValid() || index.data(MissingRole).toBool())
        return;
    QString dbName = index.data(DbNameRole).toString();
    if (dbName.isEmpty())
        dbName = index.data(CifRole).toString();
    if (open(dbName, index.data(Qt::DisplayRole).toString()))
        accept();
}

bool dialogOpenCompany::open(const QString &dbName, const QString &name)
{
    QString why;
    if (!MApplication::instance()->openCompany(dbName, &why)) {
        // arg() with two arguments fills both places in one pass, so a company name that contains
        // a percent sign and a digit is not taken for a placeholder.
        Prompts::warning(this, "Abrir empresa",
                         QString("No se ha podido abrir la empresa «%1». %2").arg(name, why));
        return false;
    }
    return true;
}

void dialogOpenCompany::on_buttonServer_clicked()
{
    const QString title = tr("Empresa en un servidor");
    DialogServer dialog(title,
                        tr("La empresa está en un servidor PostgreSQL. Escriba cómo conectarse a "
                           "él: se buscan sus empresas (en la base de datos escrita o, si la deja "
                           "vacía, en todas a las que puede conectarse el usuario); la que elija "
                           "se añade a la lista de este equipo y se abre."),
                        tr("Buscar empresas"), tr("Busca las empresas de cuadrix de ese servidor"),
                        this);
    dialog.fields()->setDatabaseOptional(true);
    // Asked again, as typed, until a company is chosen or the user gives up.
    ServerDetails server;
    for (;;) {
        // The same dialog object is run on every turn, so the fields keep what was typed;
        // cancelling it is the way out without adding anything.
        if (dialog.exec() != QDialog::Accepted)
            return;
        server = dialog.server();
        QVector<ServerCompany> found;
        QString why;
        // Override cursors stack, so each set needs its restore. It comes before the result is
        // looked at, so the warning is not shown under a wait cursor.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool reached = Companies::serverCompanies(server, dialog.password(), &found, &why);
        QApplication::restoreOverrideCursor();
        if (!reached) {
            Prompts::warning(this, title, why);
            continue;
        }
        if (!server.database.isEmpty()) {
            // The database typed: its company, unless it cannot be added.
            const ServerCompany &c = found.first();
            // Only a Ready company leaves the loop. One already listed and one that cannot be
            // opened each get their own message, and the account is asked for again.
            if (c.state == ServerCompany::Ready)
                break;
            Prompts::warning(this, title,
                             c.state == ServerCompany::Listed
                                 ? tr("La empresa «%1» (C.I.F. %2) de esa base de datos ya está "
                                      "en la lista de este equipo.")
                                       .arg(c.name, c.cif)
                                 : tr("La base de datos «%1» tiene una empresa de cuadrix, pero "
                                      "no puede abrirla. %2")
                                       .arg(c.database, c.note));
            continue;
        }
        DialogServerCompanies choose(server, found, this);
        // Cancelling the choice goes back to the account dialog, not out of the slot. With a
        // choice made, its database is written into server, so both ways out of the loop leave a
        // database name there.
        if (choose.exec() == QDialog::Accepted && !choose.chosenDatabase().isEmpty()) {
            server.database = choose.chosenDatabase();
            break;
        }
    }
    CompanyEntry entry;
    QString why;
    if (!Companies::addServerCompany(server, dialog.password(), &entry, &why)) {
        Prompts::warning(this, title, why);
        return;
    }
    QStandardItem *item =
        append(entry.name, entry.cif, entry.path, entry.dbName, entry.server.text());
    // append() selects only the first row of a list, so the new company is made current
    // explicitly.
    ui->listView->setCurrentIndex(item->index());
    // open() is given just the database name, so the password has to be handed over before it is
    // called.
    MApplication::instance()->passwords()->offer(entry.server, dialog.password(),
                                                 dialog.rememberPassword());
    // If opening fails, the company stays registered and listed, and the dialog stays up for
    // another try.
    if (open(entry.dbName, entry.name))
        accept();
}

void dialogOpenCompany::on_buttonNew_clicked()
{
    auto *dialog = new dialogCreateEnterprise(nullptr);
    if (dialog->exec() == QDialog::Accepted)
        accept();
}

CompanyListItemDelegate::CompanyListItemDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

QSize CompanyListItemDelegate::sizeHint(const QStyleOptionViewItem &option,
                                        const QModelIndex &) const
{
    // 90 is the logo's 72 plus a margin of 9 above and below; paintPerson() counts on the same
    // numbers.
    return QSize(option.rect.width(), 90);
}

void CompanyListItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    paintPerson(painter, option, index);
}

void CompanyListItemDelegate::paintPerson(QPainter *painter, const QStyleOptionViewItem &option,
                                          const QModelIndex &index) const
{
    // The view uses one painter for all its items, so the font and pen changed below must be put
    // back by the restore() at the end.
    painter->save();
    const QRect r = option.rect;
    // QRect::bottom() is the last row inside the rectangle, so one more gives the true edge: a
    // tile 90 high starting at 0 has bottom() 89 and its gradient ends at 90.
    QLinearGradient gradient(r.topLeft(), QPoint(r.left(), r.bottom() + 1));
    if (option.state & QStyle::State_Selected) {
        gradient.setColorAt(0, QColor(109, 164, 219));
        gradient.setColorAt(1, QColor(61, 138, 212));
    } else {
        gradient.setColorAt(0, QColor(245, 245, 245));
        gradient.setColorAt(1, QColor(240, 240, 240));
    }
    painter->fillRect(r, gradient);

    const QString name = index.data(Qt::DisplayRole).toString();
    const bool missing = index.data(dialogOpenCompany::MissingRole).toBool();
    const QString server = index.data(dialogOpenCompany::ServerRole).toString();
    // The second line is the tax code or the missing file notice; a company on a server gets the
    // server added after it. describe() never marks those as missing, so the two texts do not mix.
    QString second = missing ? tr("No se encuentra el archivo de la empresa")
                             : index.data(dialogOpenCompany::CifRole).toString();
    if (!server.isEmpty())
        second = tr("%1 · en el servidor %2").arg(second, server);
    const int w = r.width();
    const int h = r.height();
    // The logo in a square on the left, the name and the tax code beside it.
    const QImage logo = index.data(Qt::DecorationRole).value<QImage>();
    // A company without a logo gives a null image and leaves the square blank; the text keeps its
    // place either way.
    if (!logo.isNull()) {
        const QRect square(r.left() + 9, r.top() + 9, 72, 72);
        const QSize size = logo.size().scaled(square.size(), Qt::KeepAspectRatio);
        painter->drawImage(
            QRect(square.center() - QPoint(size.width() / 2, size.height() / 2), size), logo);
    }
    QFont bold = option.font;
    bold.setBold(true);
    painter->setFont(bold);
    painter->drawText(QRect(r.left() + 100, r.top() + 10, w - 110, h / 2 - 10),
                      Qt::AlignLeft | Qt::AlignVCenter, name);
    // The normal font has to be back before fontMetrics() is asked below, or the second line would
    // be measured in bold. The red pen is set only now, so the name keeps its usual colour.
    painter->setFont(option.font);
    if (missing)
        painter->setPen(QColor(170, 30, 30));
    // Eliding in the middle keeps both ends of a long line, the tax code at the start and the end
    // of the server text.
    painter->drawText(QRect(r.left() + 100, r.top() + h / 2, w - 110, h / 2 - 10),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(second, Qt::ElideMiddle, w - 110));
    painter->restore();
}
