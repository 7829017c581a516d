/*
 * Keeps the list of document kinds and uses the tab widget itself as the record of what is open,
 * so no second list of forms can fall out of step. Opening looks for a tab showing the record,
 * then builds a form through the kind's functions and ends in place(). Shared commands go the
 * other way: from the front tab to its form, from the form's class to its kind, and from there to
 * the command.
 */
#include "documentregistry.h"

#include "formbase.h"
#include "ui/app/companywindow.h"
#include "ui/app/mapplication.h"

#include <QTabWidget>

DocumentRegistry::DocumentRegistry(QTabWidget *tabs, QObject *parent)
    : QObject(parent), m_tabs(tabs)
{
    connect(m_tabs, &QTabWidget::currentChanged, this, &DocumentRegistry::frontChanged);
}

DocumentRegistry *DocumentRegistry::of(const QWidget *from)
{
    // The search starts at the widget itself and goes up through its parents; the application's
    // window is asked only when none of them is a CompanyWindow.
    for (const QWidget *w = from; w; w = w->parentWidget()) {
        if (auto *window = dynamic_cast<CompanyWindow *>(const_cast<QWidget *>(w)))
            return window->documents();
    }
    MApplication *app = MApplication::instance();
    CompanyWindow *window = app ? app->companyWindow() : nullptr;
    return window ? window->documents() : nullptr;
}

// A replaced kind keeps its position in the list. Pointers returned by kind() and kindOf() point
// into m_kinds, so they must not be kept across a call to this, which may move the elements.
void DocumentRegistry::add(const DocumentKind &kind)
{
    for (DocumentKind &known : m_kinds) {
        if (known.id == kind.id) {
            known = kind;
            return;
        }
    }
    m_kinds.append(kind);
}

const DocumentKind *DocumentRegistry::kind(const QString &id) const
{
    for (const DocumentKind &kind : m_kinds) {
        if (kind.id == id)
            return &kind;
    }
    return nullptr;
}

const DocumentKind *DocumentRegistry::kindOf(const QWidget *form) const
{
    if (!form)
        return nullptr;
    for (const DocumentKind &kind : m_kinds) {
        // inherits() also accepts subclasses, so when two registered classes are related the one
        // registered first wins.
        if (kind.form && form->metaObject()->inherits(kind.form))
            return &kind;
    }
    return nullptr;
}

QStringList DocumentRegistry::kindNames() const
{
    QStringList names;
    for (const DocumentKind &kind : m_kinds)
        names << kind.id;
    return names;
}

formBase *DocumentRegistry::create(const QString &id)
{
    const DocumentKind *kind = this->kind(id);
    if (!kind || !kind->create)
        return nullptr;
    formBase *form = kind->create();
    place(form, form->windowTitle());
    return form;
}

formBase *DocumentRegistry::open(const QString &id, const QString &record)
{
    // For a kind without a record function find() returns null, so each call goes on to open
    // another tab.
    if (formBase *open = find(id, record)) {
        m_tabs->setCurrentWidget(open);
        return open;
    }
    const DocumentKind *kind = this->kind(id);
    return kind ? openIn(*kind, record) : nullptr;
}

formBase *DocumentRegistry::openNew(const QString &id, const QString &record)
{
    const DocumentKind *kind = this->kind(id);
    return kind ? openIn(*kind, record) : nullptr;
}

formBase *DocumentRegistry::openIn(const DocumentKind &kind, const QString &record)
{
    if (!kind.create)
        return nullptr;
    // On this path the form is returned, and its tab stays, whether or not the record could be
    // read.
    if (!kind.readBeforeTab) {
        formBase *form = create(kind.id);
        readInto(form, record);
        return form;
    }
    formBase *form = kind.create();
    form->openDocument(record);
    // Edit mode is the sign that the record was read. No tab owns the form yet, so it has to be
    // deleted here.
    if (!form->isEditMode()) {
        delete form;
        return nullptr;
    }
    place(form, form->windowTitle());
    return form;
}

formBase *DocumentRegistry::find(const QString &id, const QString &record) const
{
    const DocumentKind *kind = this->kind(id);
    // An empty record matches nothing; otherwise it would match a new document, which shows no
    // record yet.
    if (!kind || !kind->record || record.isEmpty())
        return nullptr;
    for (int i = 0; i < m_tabs->count(); ++i) {
        auto *form = qobject_cast<formBase *>(m_tabs->widget(i));
        // Both pointers lead into m_kinds, so comparing addresses is enough to tell the same kind.
        if (form && kindOf(form) == kind && kind->record(form) == record)
            return form;
    }
    return nullptr;
}

void DocumentRegistry::readInto(formBase *form, const QString &record)
{
    form->openDocument(record);
    form->show();
    retitle(form);
}

void DocumentRegistry::place(QWidget *widget, const QString &title)
{
    m_tabs->addTab(widget, title.isEmpty() ? widget->windowTitle() : title);
    m_tabs->setCurrentWidget(widget);
    // Emitted last, so listeners find the widget already in its tab and in front.
    emit placed(widget);
}

void DocumentRegistry::retitle(QWidget *form)
{
    const int at = m_tabs->indexOf(form);
    if (at >= 0)
        m_tabs->setTabText(at, form->windowTitle());
}

// The cast gives null for an empty work area or a page that is no formBase; kindOf() passes the
// null on, and answers() and run() then return false.
formBase *DocumentRegistry::front() const
{
    return qobject_cast<formBase *>(m_tabs->currentWidget());
}

bool DocumentRegistry::answers(DocumentCommand command) const
{
    const DocumentKind *kind = kindOf(front());
    return kind && kind->answers(command);
}

bool DocumentRegistry::run(DocumentCommand command)
{
    formBase *form = front();
    const DocumentKind *kind = kindOf(form);
    if (!kind || !kind->answers(command))
        return false;
    // Its own copy: what the command does may register kinds, or close the tab.
    const DocumentKind::Command run = kind->commands.at(command);
    return run(form);
}

bool DocumentRegistry::save(formBase *form)
{
    form->save();
    // A save that did not happen leaves the changes to save.
    return !form->needsave();
}
