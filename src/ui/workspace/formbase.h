#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>

// The base of every document form opened as a work-area tab. The main window drives the
// life cycle: new or open, needsave / save when the tab closes, then closeDocument.
class formBase : public QWidget
{
    Q_OBJECT
public:
    // `mode` is accepted for the callers' sake and not used.
    formBase(const QString &code, int mode, QWidget *parent = nullptr);
    ~formBase() override;

    virtual void newDocument() = 0;
    virtual void openDocument(QString code) = 0;
    virtual void save() = 0;
    virtual bool needsave() = 0;
    virtual void setEditMode(bool mode) = 0;
    virtual void closeDocument();

    QString documentCode() const { return code; }
    bool isEditMode() const { return editMode; }

    // The autosave of a document with unsaved changes (`Autosave`): the kind of document the
    // form keeps one of (empty: none), what it holds now, and the form showing that again
    // after a crash, as a document with unsaved changes; false when it cannot (the state is
    // not the form's, or what it changes cannot be read).
    virtual QString recoveryKind() const { return QString(); }
    virtual QByteArray recoveryState() { return QByteArray(); }
    virtual bool restoreRecoveryState(const QByteArray &) { return false; }

signals:
    // Lines inserted, removed or moved, a measurement sheet changed: worth an autosave now.
    void structureChanged();
    // The document was saved (`showSaved`).
    void saved();

protected:
    // Titles the work-area tab that holds this form.
    void setTabTitle(const QString &title);
    // Gives the form and its tab the record's name and says in the window's status bar that
    // it was saved.
    void showSaved(const QString &title, const QString &message);

    struct Form; // carries nothing yet
    Form *form;
    QString code;
    bool editMode = false;
    bool needsSave = false;
};
