#pragma once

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
