// The main window's ribbon, written down as data: its tabs, their groups and their buttons,
// each with its text, icon, name, tooltip, shortcut (none has one yet: `withKey`) and what it
// does; buildRibbon makes them in this order.
#include "mainwindow.h"

#include "documentregistry.h"
#include "ui/dialogs/dialoginvoicingmode.h"
#include "ui/ribbon/saribbonbar.h"
#include "ui/ribbon/saribboncategory.h"
#include "ui/ribbon/saribbonpannel.h"

#include <QAction>
#include <QKeySequence>
#include <QVector>

#include <functional>

// One button of the ribbon.
struct MainWindow::RibbonButton
{
    // ribbonAction switches on this value to connect the action, and it also decides which
    // enabling list the action joins. A Call or Create button with `keep` set stays out of the
    // company's list, and the window enables it by hand.
    enum class Does {
        Call,    // something of the window's own, enabled while a company is open
        Create,  // a new document of a kind, enabled while a company is open
        Command, // the document in front's command, enabled while it answers it
    };

    // These are plain pointers to the literals in ribbonTabs, so an entry owns no string. `text`
    // and `tip` pass through tr() when the action is made; `icon` and `name` are used
    // untranslated.
    const char *text;
    const char *icon; // under :/resources/icons/
    const char *name; // the action's object name
    const char *tip;  // its tooltip and status text
    Does does;
    // Filled for Call buttons only. creates() and asks() leave it empty, and an empty
    // std::function throws when called, so ribbonAction touches it in the Call case alone.
    std::function<void(MainWindow &)> call;
    // Read for Create buttons only, and turned into a QString as Latin-1, so a kind has to stay
    // within that character set.
    const char *kind = nullptr;
    // Print is just the filler for buttons of the other two sorts; the value counts only when
    // `does` is Command.
    DocumentCommand command = DocumentCommand::Print;
    bool small = false;                   // a small button, stacked beside the large ones
    const char *shortcut = nullptr;       // its key, as QKeySequence reads it
    // A pointer to member, since the table is shared and knows no particular window: ribbonAction
    // applies it to its own `this`. Null means the window keeps no separate pointer.
    QAction *MainWindow::*keep = nullptr; // where the window keeps the action

    // The braces fill the fields by position, so these values have to follow the order in which
    // the fields are declared; the fields not listed keep their default initialisers.
    static RibbonButton calls(const char *text, const char *icon, const char *name, const char *tip,
                              std::function<void(MainWindow &)> call)
    {
        return {text, icon, name, tip, Does::Call, std::move(call)};
    }
    static RibbonButton creates(const char *text, const char *icon, const char *name,
                                const char *tip, const char *kind)
    {
        RibbonButton b{text, icon, name, tip, Does::Create, {}};
        b.kind = kind;
        return b;
    }
    static RibbonButton asks(const char *text, const char *icon, const char *name, const char *tip,
                             DocumentCommand command)
    {
        RibbonButton b{text, icon, name, tip, Does::Command, {}};
        b.command = command;
        return b;
    }
    // Returns a changed copy and leaves the original alone, so it can be chained onto a temporary
    // inside the table, as the Excel and CSV entries do. withKey and keptIn work the same way, and
    // the three combine in any order.
    RibbonButton smallOne() const
    {
        RibbonButton b = *this;
        b.small = true;
        return b;
    }
    RibbonButton withKey(const char *keys) const
    {
        RibbonButton b = *this;
        b.shortcut = keys;
        return b;
    }
    // Kept by the window in `field`: the window enables it as it decides (updateWorkArea),
    // not with the company.
    RibbonButton keptIn(QAction *MainWindow::*field) const
    {
        RibbonButton b = *this;
        b.keep = field;
        return b;
    }
};

// A group of buttons under its title.
struct MainWindow::RibbonGroup
{
    const char *title;
    const char *name;
    QVector<RibbonButton> buttons;
};

// A tab of the ribbon.
struct MainWindow::RibbonTab
{
    const char *title;
    const char *name;
    QVector<RibbonGroup> groups;
};

// Returned by reference to a static that is built on the first call and lasts until the program
// ends. The entries capture no window: each lambda receives the window as its argument, so the
// same table can serve more than one MainWindow.
const QVector<MainWindow::RibbonTab> &MainWindow::ribbonTabs()
{
    using B = RibbonButton;
    // The nesting of braces is the layout: tab, then group, then button, and the order written is
    // the order of creation. Object names are spelled out by hand: "Nuevo tercero" appears in two
    // tabs under two names, actionNewThird and actionNewThirdParty, so each can be looked up on
    // its own.
    static const QVector<RibbonTab> tabs = {
        // What people look for first.
        {"Inicio",
         "categoryHome",
         {
             {"Nuevo",
              "categoryHome-pannelNew",
              {
                  B::creates("Nuevo presupuesto", "budget.svg", "actionNewBudget",
                             "Abre un presupuesto nuevo con el próximo código libre",
                             DocumentKinds::budget),
                  B::creates("Nuevo elemento", "box.svg", "actionNewElement",
                             "Abre un elemento nuevo del catálogo: material, mano de obra, "
                             "maquinaria o compuesto",
                             DocumentKinds::element),
                  B::creates("Nuevo tercero", "user.svg", "actionNewThird",
                             "Abre la ficha de un cliente o proveedor nuevo", DocumentKinds::third),
              }},
             {"BC3",
              "categoryHome-pannelBC3",
              {
                  B::calls("Importar BC3", "import.svg", "actionImportBC3",
                           "Lee un archivo BC3 (FIEBDC-3): su catálogo y, si lo trae, su "
                           "presupuesto",
                           [](MainWindow &w) { w.importFIEBDCFile(); }),
                  B::asks("Exportar BC3", "export.svg", "actionExportBC3",
                          "Guarda el presupuesto abierto como archivo BC3 (FIEBDC-3)",
                          DocumentCommand::ExportBC3),
              }},
             // The document in front on paper, as PDF or, small beside them, as a spreadsheet
             // (with no budget in front, the element list).
             {"Imprimir",
              "categoryHome-pannelPrint",
              {
                  B::asks("Imprimir", "print.svg", "actionPrintBudget",
                          "Elige los documentos del presupuesto abierto y los muestra para "
                          "imprimirlos",
                          DocumentCommand::Print),
                  B::asks("Exportar PDF", "pdf.svg", "actionExportPdf",
                          "Elige los documentos del presupuesto abierto y los guarda en PDF",
                          DocumentCommand::ExportPdf),
                  B::calls("Excel", "spreadsheet.svg", "actionExportXlsx",
                           "Exportar a Excel (.xlsx) el presupuesto abierto o, si no hay "
                           "ninguno delante, la lista de elementos",
                           [](MainWindow &w) { w.exportSpreadsheet(SheetExport::Format::Xlsx); })
                      .smallOne(),
                  B::calls("CSV", "csv.svg", "actionExportCsv",
                           "Exportar a CSV (separado por «;») el presupuesto abierto o, si no "
                           "hay ninguno delante, la lista de elementos",
                           [](MainWindow &w) { w.exportSpreadsheet(SheetExport::Format::Csv); })
                      .smallOne(),
              }},
             // Where the company lives: its file in this machine or a PostgreSQL server.
             {"Copiar la empresa",
              "categoryHome-pannelCompany",
              {
                  B::calls("A un servidor", "server-up.svg", "actionCopyToServer",
                           "Copiar la empresa a un servidor: la copia a un servidor PostgreSQL "
                           "y la abre desde allí; su archivo se queda en este equipo",
                           [](MainWindow &w) { w.copyCompanyToServer(); })
                      .keptIn(&MainWindow::m_copyToServer),
                  B::calls("A este equipo", "server-down.svg", "actionCopyToFile",
                           "Copiar la empresa a este equipo: la copia del servidor a un archivo "
                           "de este equipo y la abre desde allí; la base de datos del servidor "
                           "se queda como está",
                           [](MainWindow &w) { w.copyCompanyToFile(); })
                      .keptIn(&MainWindow::m_copyToFile),
              }},
         }},
        // Clients and suppliers.
        {"Terceros",
         "categoryThirdParties",
         {
             {"Clientes y proveedores",
              "categoryThirdParties-pannel1",
              {
                  B::creates("Nuevo tercero", "user.svg", "actionNewThirdParty",
                             "Abre la ficha de un cliente o proveedor nuevo", DocumentKinds::third),
                  B::calls("Lista de terceros", "list.svg", "actionThirdList",
                           "Muestra la lista de clientes y proveedores, con sus filtros",
                           [](MainWindow &w) { w.showThirdList(); }),
              }},
         }},
        // Invoices: a new one, the list, the budget in front invoiced whole or in part; the
        // registration records every issue and cancellation leaves.
        {"Facturación",
         "categoryBilling",
         {
             {"Facturas",
              "categoryBilling-pannelInvoices",
              {
                  B::creates("Nueva factura", "invoice.svg", "actionNewInvoice",
                             "Abre una factura nueva, en borrador, para escribir sus líneas",
                             DocumentKinds::invoice),
                  B::calls("Lista de facturas", "list.svg", "actionInvoiceList",
                           "Muestra las facturas de la empresa: pendientes de cobro, vencidas, "
                           "cobradas",
                           [](MainWindow &w) { w.showInvoiceList(); }),
                  B::asks("Facturar presupuesto", "budget.svg", "actionInvoiceBudget",
                          "Hace el borrador de la factura del presupuesto abierto entero: una "
                          "línea por capítulo, los gastos generales y el beneficio industrial",
                          DocumentCommand::Invoice),
                  B::asks("Anticipo", "percentage.svg", "actionInvoiceAdvance",
                          "Hace el borrador de una factura de anticipo: un porcentaje del "
                          "precio del presupuesto abierto",
                          DocumentCommand::InvoiceAdvance),
              }},
             {"Registros",
              "categoryBilling-pannelRecords",
              {
                  B::calls("Comprobar registros", "tick.svg", "actionCheckRecords",
                           "Comprueba que cada registro de facturación y de eventos conserva "
                           "su huella y su encadenamiento con el anterior",
                           [](MainWindow &w) { w.checkRecords(); }),
                  B::calls("Exportar registros…", "export.svg", "actionExportRecords",
                           "Escribe en un archivo XML los registros de facturación generados "
                           "en un periodo",
                           [](MainWindow &w) { w.exportRecords(); }),
                  B::calls("Modalidad y certificado…", "tick.svg", "actionInvoicingMode",
                           "Elige cómo guarda la empresa sus registros (VERI*FACTU o NO "
                           "VERI*FACTU) y su certificado electrónico en este ordenador",
                           [](MainWindow &w) {
                               // Built on the stack with the window as parent: exec() holds the
                               // lambda until the dialog closes, and it is destroyed right after.
                               DialogInvoicingMode dialog(&w);
                               dialog.exec();
                           }),
              }},
         }},
    };
    return tabs;
}

// Called from the constructor before the first updateWorkArea, which dereferences m_copyToServer
// and m_copyToFile. Both are set here through `keptIn`, so taking either button out of the table
// would leave its pointer unset.
void MainWindow::buildRibbon()
{
    for (const RibbonTab &tab : ribbonTabs()) {
        auto *category = new SARibbonCategory();
        category->setCategoryName(tr(tab.title));
        category->setObjectName(tab.name);
        ribbonBar()->addCategoryPage(category);
        for (const RibbonGroup &group : tab.groups) {
            auto *pannel = new SARibbonPannel(tr(group.title));
            pannel->setObjectName(group.name);
            category->addPannel(pannel);
            for (const RibbonButton &button : group.buttons) {
                // The action comes back connected and entered in its enabling list; all that is
                // left to decide here is its size on the panel.
                QAction *action = ribbonAction(button);
                if (button.small)
                    pannel->addSmallAction(action);
                else
                    pannel->addLargeAction(action);
            }
        }
    }
}

// Turns one table entry into an action of the window: creates it, connects it by its `does`, then
// files it under whatever enables and disables it. That last step has three outcomes: the document
// actions, a field of the window, or the company's actions.
QAction *MainWindow::ribbonAction(const RibbonButton &button)
{
    // An icon of budget.svg becomes :/resources/icons/budget.svg, a path inside the program's own
    // Qt resources.
    QAction *action =
        createAction(tr(button.text), QStringLiteral(":/resources/icons/") + button.icon,
                     button.name, tr(button.tip));
    if (button.shortcut)
        action->setShortcut(QKeySequence(QString::fromLatin1(button.shortcut)));
    switch (button.does) {
    case RibbonButton::Does::Call:
        // The function is copied into the connection, so a click does not depend on `button` still
        // being there.
        connect(action, &QAction::triggered, this, [this, call = button.call] { call(*this); });
        break;
    case RibbonButton::Does::Create:
        // The kind is converted once, here, while m_documents is looked up through `this` at each
        // click.
        connect(action, &QAction::triggered, this,
                [this, kind = QString::fromLatin1(button.kind)] { m_documents->create(kind); });
        break;
    case RibbonButton::Does::Command:
        // documentAction makes the connection itself and remembers the pair of action and command,
        // which updateDocumentActions goes through each time the front document changes.
        documentAction(action, button.command);
        break;
    }
    if (button.keep)
        this->*button.keep = action;
    // Excel is a Call without `keep`, so it joins and follows the company. "A un servidor" is a
    // Call with `keep` and stays out, as updateWorkArea sets it by where the company is.
    // "Imprimir" is a Command and is left to updateDocumentActions.
    if (button.does != RibbonButton::Does::Command && !button.keep)
        m_companyActions.append(action);
    return action;
}
