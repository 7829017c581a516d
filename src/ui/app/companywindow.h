#pragma once

class DocumentRegistry;
class QString;
class QWidget;

// What the application object asks of the window that shows the open company (the main window is
// one, given with `MApplication::setMainWindow`): the application opens and closes companies, and
// the window follows. Nothing outside the window's own folder needs more of it than this.
class CompanyWindow
{
public:
    virtual ~CompanyWindow() = default;

    // The window itself: the parent of what is asked or told over it.
    virtual QWidget *widget() = 0;
    // The kinds of document the window opens and the documents open in it.
    virtual DocumentRegistry *documents() = 0;

    // Closes every document, asking about unsaved changes; false when the user kept one open.
    virtual bool closeDocuments() = 0;
    // The company `name` is open (only to read when `readOnly`): its title and its lists.
    virtual void setCompany(const QString &name, bool readOnly) = 0;
    // Another program holds the company's write lock (`busy`), or has let it go.
    virtual void setCompanyBusy(bool busy) = 0;
    // The company may be written: its registration records start going to the tax agency.
    virtual void sendRecords() = 0;
    // After the company whose database is `dbName` opened: the autosave of its documents starts,
    // and what a program that ended without saving left is offered back.
    virtual void beginAutosave(const QString &dbName) = 0;
    // The company was closed: no lists, the welcome page.
    virtual void leaveCompany() = 0;

protected:
    CompanyWindow() = default;
    CompanyWindow(const CompanyWindow &) = default;
    CompanyWindow &operator=(const CompanyWindow &) = default;
};
