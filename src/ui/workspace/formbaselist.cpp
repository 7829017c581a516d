#include "formbaselist.h"
#include "ui_formbaselist.h"

#include <QResizeEvent>

FormBaseList::FormBaseList(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::FormBaseList)
{
    ui->setupUi(this);
    // The panel may be narrower than the buttons' texts: they then show icons only.
    for (QPushButton *button : {ui->buttonNew, ui->buttonEdit, ui->buttonClone, ui->buttonDelete,
                                ui->buttonUpdate})
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

FormBaseList::~FormBaseList()
{
    delete ui;
}

void FormBaseList::resizeEvent(QResizeEvent *event)
{
    const bool wide = event->size().width() > 400;
    ui->buttonNew->setText(wide ? tr("Nuevo") : QString());
    ui->buttonEdit->setText(wide ? tr("Editar") : QString());
    ui->buttonClone->setText(wide ? tr("Clonar") : QString());
    ui->buttonDelete->setText(wide ? tr("Borrar") : QString());
    ui->buttonUpdate->setText(wide ? tr("Actualizar") : QString());
}

FormBudgetList::FormBudgetList(FormBaseList *parent)
    : FormBaseList(parent)
{
    setObjectName("FormBudgetList");
    resize(400, 300);
    setWindowTitle(QCoreApplication::translate("FormBudgetList", "Form"));
}

formInvoiceInList::formInvoiceInList(QWidget *parent)
    : FormBaseList(parent)
{
    setObjectName("formInvoiceInList");
}
