#pragma once

#include "documentkind.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

class QTabWidget;
class QWidget;

// The kinds of document a window opens and the documents open in its work area, one tab each.
// Forms and lists ask here for another document (a budget's certification, a certification's
// invoice, a new element from the catalogue pop-up) by its kind's name, and the window's shared
// commands ask the document in front, without knowing which form it is.
class DocumentRegistry : public QObject
{
    Q_OBJECT
public:
    // The documents in the tabs of `tabs`, the window's work area.
    explicit DocumentRegistry(QTabWidget *tabs, QObject *parent = nullptr);

    // The registry of the window `from` is in or, for a widget in none (a form on its own), the
    // one of the application's window; null when there is none.
    static DocumentRegistry *of(const QWidget *from);

    // Registers a kind; one of the same name already registered is replaced.
    void add(const DocumentKind &kind);
    const DocumentKind *kind(const QString &id) const;
    // The kind of a form in a tab; null for a tab of no registered kind.
    const DocumentKind *kindOf(const QWidget *form) const;
    // The names of the registered kinds, in the order they were registered.
    QStringList kindNames() const;

    // A new document of the kind, in a tab of its own in front; null for an unknown kind.
    formBase *create(const QString &kind);
    // The stored record of the kind (its code, or its id as text): its tab brought to the front
    // when it is open already (kinds that tell their record), or else opened in a tab of its
    // own. Null when the kind is unknown or, for a kind read before its tab, the record could
    // not be read.
    formBase *open(const QString &kind, const QString &record);
    // The same record in a tab of its own even when it is open already: what someone else saved,
    // beside the changes of the user that could not be saved over it.
    formBase *openNew(const QString &kind, const QString &record);
    // The tab in which the record of the kind is open; null when it is not open.
    formBase *find(const QString &kind, const QString &record) const;
    // Reads the stored record into a form already in a tab, and titles its tab after it.
    void readInto(formBase *form, const QString &record);
    // Puts a widget (a form, most often) into a tab of its own, in front, titled `title` or,
    // without one, with the widget's window title.
    void place(QWidget *widget, const QString &title = QString());
    // Titles a form's tab with the form's window title.
    void retitle(QWidget *form);

    // The document in front; null when none is (or the tab in front is no document).
    formBase *front() const;
    // Whether the document in front answers `command`.
    bool answers(DocumentCommand command) const;
    // Has the document in front do `command`; false when it does not answer it or did nothing.
    bool run(DocumentCommand command);
    // Saves a document; true when it has nothing left to save.
    bool save(formBase *form);

signals:
    // A widget was put into a tab.
    void placed(QWidget *widget);
    // Another tab is in front, or none: what the shared commands may do changed.
    void frontChanged();

private:
    formBase *openIn(const DocumentKind &kind, const QString &record);

    QTabWidget *m_tabs;
    QVector<DocumentKind> m_kinds;
};
