/*
 * Holds the edit and unsaved flags shared by document forms and the bodies that subclasses may
 * call for the pure virtual methods. After a save, showSaved() renames the form and its tab, then
 * emits saved(), on which the autosave drops its copy.
 */
#include "formbase.h"

#include <QMainWindow>
#include <QStatusBar>
#include <QTabWidget>

struct formBase::Form
{
};

formBase::formBase(const QString &code, int, QWidget *parent)
    : QWidget(parent), form(new Form), code(code)
{
    needsSave = false;
    // The overrides are not in effect yet: these are formBase's own bodies.
    if (code.isEmpty())
        formBase::newDocument();
    else
        formBase::openDocument(code);
}

formBase::~formBase()
{
    delete form;
}

void formBase::newDocument()
{
    editMode = false;
}

void formBase::openDocument(QString)
{
    editMode = true;
}

void formBase::save() {}

bool formBase::needsave()
{
    return needsSave;
}

void formBase::setEditMode(bool mode)
{
    editMode = mode;
}

void formBase::closeDocument() {}

void formBase::setTabTitle(const QString &title)
{
    // The tab widget is not the direct parent of its pages, so the ancestors are climbed; the
    // search ends at the nearest one.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
            const int at = tabs->indexOf(this);
            if (at >= 0)
                tabs->setTabText(at, title);
            return;
        }
    }
}

void formBase::showSaved(const QString &title, const QString &message)
{
    setWindowTitle(title);
    setTabTitle(title);
    // A form outside a main window shows no message but still emits saved().
    if (auto *main = qobject_cast<QMainWindow *>(window()))
        main->statusBar()->showMessage(message, 8000);
    emit saved();
}
