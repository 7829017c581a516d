#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Every table the program defines, as the statement that creates it. The master database
// holds ENTERPRISES and DBINFO; a company database holds the thirteen tables of dbTables.
// Column and table names are part of the stored format: never rename them.
//
// A file of version 0 is the tables of dbTables; the upgrade steps (CompanySchema::steps) add,
// in order:
//   1  the indexes of the lookups a company makes all the time;
//   2  a composition line's RATE, a budget's INDIRECT_COSTS and FILE_DECIMALS;
//   3  the lines' measurement sheets (SALEPROPOSALMEASURE) and MEASURE_DECIMALS;
//   4  GENERAL_EXPENSES and INDUSTRIAL_PROFIT (GG and BI): 0 for the budgets a file had, 13 and
//      6 for a new one (BudgetHeader);
//   5  the revision stamps of budgets and elements (Revisions);
//   6  certifications, and invoices with their numbering, taxes, retentions and payments; an
//      issued invoice and its lines guarded by triggers;
//   7  the registration records and the event log, each a chain per issuer, rows only added;
//   8  the chapter tree of the imported price databases (CatalogueTree); its IDs come from the
//      import and no sequence, so a batch of rows can be written, and an element in no chapter
//      is shown under "Sin capítulo";
//   9  the catalogue's search index (SearchIndex, CatalogueSearch);
//   10 the payments' history: a payment is taken back by a reversing entry, never changed;
//      RECORDED_AT and CREATEDBY are the stamp Revisions::next gives (on a server, the account);
//   11 the XML each record and event was made with;
//   12 the invoicing mode, as a history of choices (InvoicingModeDAO);
//   13 what the records say of an invoice's parties, rectification, regime and exemptions,
//      as columns added to tables that were there, and INSTALLATION (InstallationDAO); an
//      exempt line a file had has no cause, so its draft asks for one before it is issued;
//   14 the sending of the records to the agency (SendingDAO): RECORDQUEUE and RECORDBATCH are
//      the sending's state, not records, so they are updated and carry no guards; a record is
//      queued by RecordDAO in the transaction that writes it, only under VERI*FACTU (events are
//      not sent), and the records written before the step are not queued;
//   15 where each chain ends (RECORDHEAD), what each event states of its own, and guards that
//      close every way around an issue. The step-6 trigger on a line looked only at the invoice
//      the line left; one moved into an issued invoice is refused now. bench_invoicechain
//      measures the check of every invoice and an issue at the end of a long chain, which the
//      indexes of iInvoiceLookups keep linear.
//
// The search index is kept by calls in the data layer rather than triggers: a trigger per row
// made the import of 100 000 elements half as slow again, and one statement for all of an
// import's new elements costs less. Price updates touch no indexed column. Both engines split
// words at anything that is not a letter or a digit, and codes are not in the index. A
// description kept as rich text by an earlier version is indexed as its markup. The FTS5 table
// keeps its own copy of the texts because a contentless index must be told the words it had
// when a row is taken out, and a row another program changed would then corrupt it. On a
// server, the unaccent extension is created inside an exception block, so an account without
// the right to create it still upgrades (CatalogueSearch::limitation tells the user then).
//
// On a server, after step 15, those who do not own the tables (a team member, whatever was
// granted) are held by row-level security: they read every row but write only drafts and their
// lines (Dialect::canWrite, which looks at the grants, still counts them as writers). Records,
// events, heads and issues go through the owner's functions (security definer, owned by the
// account that ran the step, search_path fixed), which the program uses on every server
// account: a row must go where RecordChain::next says and carry the fingerprint of its fields,
// worked out in SQL as Records::hashedText does; an issue must also be in its date's year.
namespace Schema {

inline constexpr char tEmpresas[] = "CREATE TABLE ENTERPRISES ("
                                    "NAME VARCHAR(100) NOT NULL, "
                                    "CIF VARCHAR(20) NOT NULL, "
                                    "DBNAME VARCHAR(100) NOT NULL, "
                                    "PATH VARCHAR(100) NOT NULL, "
                                    "CREATEDAT DATETIME DEFAULT (CURRENT_TIMESTAMP), "
                                    "CREATEDBY VARCHAR(100), "
                                    "PRIMARY KEY(NAME,CIF));";

// The master list's columns for a company on a PostgreSQL server (empty SERVER_HOST for a
// company in the data folder): where it is and who connects; never a password. SERVER_TLS is
// ServerDetails::tlsLevel (0 as libpq's environment says, 1 required, 2 the certificate
// verified), SERVER_CA the file of the authority that signs the server's certificate.
inline const QStringList masterServerColumns = {
    "SERVER_HOST VARCHAR(200)", "SERVER_PORT INTEGER", "SERVER_DATABASE VARCHAR(100)",
    "SERVER_USER VARCHAR(100)", "SERVER_TLS INTEGER",  "SERVER_CA VARCHAR(400)",
};

inline constexpr char tDBInfo[] = "CREATE TABLE DBINFO ("
                                  "ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                                  "VERSION VARCHAR(3) NOT NULL, "
                                  "SUBVERSION VARCHAR(3) NOT NULL, "
                                  "CREATEDAT DATETIME DEFAULT (CURRENT_TIMESTAMP));";

inline constexpr char tEmpresaInfo[] = "CREATE TABLE ENTERPRISESINFO ("
                                       "ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                                       "NAME VARCHAR(100) NOT NULL, "
                                       "CIF VARCHAR(10) NOT NULL, "
                                       "ADDRESS VARCHAR(40), "
                                       "POSTCODE VARCHAR(10), "
                                       "CITY VARCHAR(80), "
                                       "PROVINCE VARCHAR(80), "
                                       "COUNTRY VARCHAR(80), "
                                       "PHONE VARCHAR(20), "
                                       "MOBILE VARCHAR(20), "
                                       "FAX VARCHAR(20), "
                                       "EMAIL VARCHAR(60), "
                                       "WEB VARCHAR(60), "
                                       "CIF_COMMUNITY VARCHAR(10), "
                                       "IAE VARCHAR(10), "
                                       "CNAE VARCHAR(10), "
                                       "DCNAE VARCHAR(200), "
                                       "LOGO1 BLOB, "
                                       "LOGO2 BLOB, "
                                       "CREATEDAT DATETIME DEFAULT (CURRENT_TIMESTAMP), "
                                       "CREATEDBY VARCHAR(100));";

inline constexpr char tThird[] = "CREATE TABLE THIRD ("
                                 "ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                                 "FORM VARCHAR(25), "
                                 "CIF VARCHAR(20), "
                                 "NAME VARCHAR(128) NOT NULL, "
                                 "NICKNAME VARCHAR(128), "
                                 "FAMILY VARCHAR(25), "
                                 "INTRA_FC VARCHAR(20), "
                                 "STATE INT NOT NULL, "
                                 "CLIENT_STATE INT NOT NULL, "
                                 "CLIENT_CODE VARCHAR(20), "
                                 "CLIENT_ACCOUNT VARCHAR(24), "
                                 "SUPPLIER_STATE INT NOT NULL, "
                                 "SUPPLIER_CODE VARCHAR(20), "
                                 "SUPPLIER_ACCOUNT VARCHAR(24), "
                                 "ADDRESS VARCHAR(40), "
                                 "POSTCODE VARCHAR(9), "
                                 "CITY VARCHAR(80), "
                                 "PROVINCE VARCHAR(80), "
                                 "COUNTRY_ID VARCHAR(2), "
                                 "PHONE VARCHAR(20), "
                                 "MOBILE VARCHAR(20), "
                                 "FAX VARCHAR(20), "
                                 "EMAIL VARCHAR(60), "
                                 "WEBSIDE VARCHAR(60), "
                                 "PAYMENT_METHOD VARCHAR(40), "
                                 "PAYMENT_TYPE VARCHAR(40), "
                                 "LOGO BLOB, "
                                 "NOTE_PUBLIC TEXT, "
                                 "NOTE_PRIVATE TEXT, "
                                 "UPDATEDAT DATE DEFAULT CURRENT_DATE, "
                                 "CREATEDAT DATE DEFAULT CURRENT_DATE, "
                                 "CREATEDBY VARCHAR(100));";

inline constexpr char tElemento[] = "CREATE TABLE ELEMENT ("
                                    "CODE VARCHAR(20) UNIQUE PRIMARY KEY, "
                                    "TYPE1 VARCHAR(2) NOT NULL, "
                                    "TYPE2 VARCHAR(2) NOT NULL, "
                                    "TITLE VARCHAR(100) NOT NULL, "
                                    "DESCRIPTION BLOB, "
                                    "FAMILY_ID VARCHAR(9), "
                                    "UNIT_ID VARCHAR(9), "
                                    "DATE_UPDATE DATE DEFAULT CURRENT_DATE, "
                                    "REAL_PRICE FLOAT, "
                                    "DISCOUNT FLOAT, "
                                    "PURCHASE_PRICE FLOAT, "
                                    "BENEFIT FLOAT, "
                                    "TAX FLOAT, "
                                    "SALE_PRICE FLOAT, "
                                    "BARCODE VARCHAR(20), "
                                    "IMAGE BLOB, "
                                    "STATE BOOLEAN DEFAULT TRUE, "
                                    "MANUFACTURER VARCHAR(40), "
                                    "GAMMA VARCHAR(40), "
                                    "WEIGHT FLOAT, "
                                    "HEIGHT FLOAT, "
                                    "WIDTH FLOAT, "
                                    "LENGHT FLOAT, "
                                    "SUPPLIER_DEFAULT VARCHAR(10), "
                                    "CREATEDAT DATE DEFAULT CURRENT_DATE, "
                                    "CREATEDBY VARCHAR(100));";

inline constexpr char tElemComp[] = "CREATE TABLE ELEMENTCOMPOSITION ("
                                    "ID INTEGER, "
                                    "CODE VARCHAR(20) NOT NULL, "
                                    "ELEMENT_CODE VARCHAR(20) NOT NULL, "
                                    "ELEMENT_AMOUNT FLOAT, "
                                    "CREATEDAT DATE DEFAULT CURRENT_DATE, "
                                    "CREATEDBY VARCHAR(100), "
                                    "PRIMARY KEY(ID,CODE,ELEMENT_CODE));";

inline constexpr char tUnidad[] = "CREATE TABLE UNIT ("
                                  "ID VARCHAR(10) NOT NULL UNIQUE, "
                                  "DESCRIPTION VARCHAR(60) NOT NULL, "
                                  "PRIMARY KEY(ID));";

inline constexpr char tPropuestaVenta[] = "CREATE TABLE SALEPROPOSAL ("
                                          "ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                                          "TYPE VARCHAR(2) NOT NULL, "
                                          "CODE VARCHAR(20) NOT NULL UNIQUE, "
                                          "TITLE VARCHAR(100) NOT NULL, "
                                          "VERSION INTEGER, "
                                          "CUSTOMER_CODE VARCHAR(20) NOT NULL, "
                                          "CUSTOMER_NAME VARCHAR(100) NOT NULL, "
                                          "PROJECT_CODE VARCHAR(20), "
                                          "PROJECT_TITLE VARCHAR(100), "
                                          "COST DOUBLE, "
                                          "PRICE DOUBLE, "
                                          "TAX INTEGER, "
                                          "STATE VARCHAR(10), "
                                          "STATE_NUMBER INTEGER, "
                                          "DESCRIPTION BLOB, "
                                          "CREATEDAT DATE DEFAULT CURRENT_DATE, "
                                          "VALIDUNTILL DATE DEFAULT CURRENT_DATE, "
                                          "DELIVERY_DATE DATE DEFAULT CURRENT_DATE, "
                                          "CREATEDBY VARCHAR(100));";

inline constexpr char tDataPropuestaVenta[] = "CREATE TABLE SALEPROPOSALDATA ("
                                              "ID INTEGER NOT NULL, "
                                              "SALEDOCUMENT_CODE VARCHAR(20) NOT NULL, "
                                              "VERSION INTEGER, "
                                              "NODEINDEX VARCHAR(10), "
                                              "ELEMENT_CODE VARCHAR(20), "
                                              "ELEMENT_TYPE VARCHAR(2), "
                                              "ELEMENT_INDEX INTEGER, "
                                              "ELEMENT_TITLE VARCHAR(100), "
                                              "ELEMENT_DESCRIPTION BLOB, "
                                              "ELEMENT_UNIT_AMOUNT FLOAT, "
                                              "ELEMENT_TOTAL_AMOUNT FLOAT, "
                                              "ELEMENT_UNIT VARCHAR(2), "
                                              "ELEMENT_PRICE FLOAT, "
                                              "BENEFIT FLOAT, "
                                              "DISCOUNT FLOAT, "
                                              "TAX FLOAT, "
                                              "PRINT BOOLEAN DEFAULT (TRUE), "
                                              "CREATEDAT DATE DEFAULT CURRENT_DATE, "
                                              "CREATEDBY VARCHAR(100), "
                                              "PRIMARY KEY(ID,SALEDOCUMENT_CODE));";

inline constexpr char tDocVenta[] = "CREATE TABLE SALEDOCUMENT ("
                                    "ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                                    "TYPE VARCHAR(2) NOT NULL, "
                                    "CODE VARCHAR(20) NOT NULL UNIQUE, "
                                    "TITLE VARCHAR(100) NOT NULL, "
                                    "VERSION INTEGER, "
                                    "CUSTOMER_CODE VARCHAR(20) NOT NULL, "
                                    "CUSTOMER_NAME VARCHAR(100) NOT NULL, "
                                    "PROJECT_CODE VARCHAR(20), "
                                    "PROJECT_TITLE VARCHAR(100), "
                                    "COST DOUBLE, "
                                    "PRICE DOUBLE, "
                                    "TAX INTEGER, "
                                    "STATE VARCHAR(10), "
                                    "STATE_NUMBER INTEGER, "
                                    "DESCRIPTION BLOB, "
                                    "CREATEDAT DATE DEFAULT CURRENT_DATE, "
                                    "VALIDUNTILL DATE DEFAULT CURRENT_DATE, "
                                    "DELIVERY_DATE DATE DEFAULT CURRENT_DATE, "
                                    "CREATEDBY VARCHAR(100));";

inline constexpr char tDataDocVenta[] = "CREATE TABLE SALEDOCUMENTDATA ("
                                        "ID INTEGER NOT NULL, "
                                        "SALEDOCUMENT_CODE VARCHAR(20) NOT NULL, "
                                        "VERSION INTEGER, "
                                        "NODEINDEX VARCHAR(10), "
                                        "ELEMENT_CODE VARCHAR(20), "
                                        "ELEMENT_TYPE VARCHAR(2), "
                                        "ELEMENT_INDEX INTEGER, "
                                        "ELEMENT_TITLE VARCHAR(100), "
                                        "ELEMENT_DESCRIPTION BLOB, "
                                        "ELEMENT_UNIT_AMOUNT FLOAT, "
                                        "ELEMENT_TOTAL_AMOUNT FLOAT, "
                                        "ELEMENT_UNIT VARCHAR(2), "
                                        "ELEMENT_PRICE FLOAT, "
                                        "BENEFIT FLOAT, "
                                        "DISCOUNT FLOAT, "
                                        "CREATEDAT DATE DEFAULT CURRENT_DATE, "
                                        "CREATEDBY VARCHAR(100), "
                                        "PRIMARY KEY(ID,SALEDOCUMENT_CODE));";

inline constexpr char tDocCompra[] = "CREATE TABLE BUYDOCUMENT ("
                                     "ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                                     "TYPE VARCHAR(2) NOT NULL, "
                                     "CODE VARCHAR(20) NOT NULL, "
                                     "SUPPLIER_CODE VARCHAR(20) NOT NULL, "
                                     "SUPPLIER_NAME VARCHAR(100) NOT NULL, "
                                     "PROJECT_CODE VARCHAR(20), "
                                     "PROJECT_NAME VARCHAR(100), "
                                     "REFERENCE VARCHAR(50), "
                                     "CREATEDAT DATE DEFAULT CURRENT_DATE, "
                                     "VALIDUNTILL DATE DEFAULT CURRENT_DATE, "
                                     "PRICE DOUBLE, "
                                     "TAX INTEGER, "
                                     "DESCRIPTION BLOB, "
                                     "CREATEDBY VARCHAR(100));";

inline constexpr char tDataDocCompra[] = "CREATE TABLE BUYDOCUMENTDATA ("
                                         "ID INTEGER NOT NULL, "
                                         "BUYDOCUMENT_CODE VARCHAR(10) NOT NULL, "
                                         "ELEMENT_CODE VARCHAR(20), "
                                         "ELEMENT_SUPPLIER_CODE VARCHAR(20), "
                                         "ELEMENT_NAME VARCHAR(100), "
                                         "ELEMENT_MANUFACTURER VARCHAR(40), "
                                         "ELEMENT_AMOUNT FLOAT, "
                                         "ELEMENT_UNIT VARCHAR(2), "
                                         "ELEMENT_REAL_PRICE FLOAT, "
                                         "ELEMENT_DISCOUNT FLOAT, "
                                         "ELEMENT_PURCHASE_PRICE FLOAT, "
                                         "DELIVERY_DATE DATE, "
                                         "CREATEDAT DATE DEFAULT CURRENT_DATE, "
                                         "CREATEDBY VARCHAR(100), "
                                         "PRIMARY KEY(ID,BUYDOCUMENT_CODE));";

inline constexpr char tContact[] = "CREATE TABLE CONTACT ("
                                   "coID INTEGER PRIMARY KEY AUTOINCREMENT, "
                                   "coCode VARCHAR(20) NOT NULL, "
                                   "coNombre VARCHAR(60) NOT NULL, "
                                   "coApellido VARCHAR(60) NOT NULL, "
                                   "coForma VARCHAR(10), "
                                   "coPuesto VARCHAR(20), "
                                   "coclCode VARCHAR(20), "
                                   "coclNom VARCHAR(100), "
                                   "coTel VARCHAR(20), "
                                   "coMovil VARCHAR(20), "
                                   "coFax VARCHAR(20), "
                                   "coEMail VARCHAR(60), "
                                   "coImage BLOB, "
                                   "CREATEDAT DATE DEFAULT CURRENT_DATE, "
                                   "CREATEDBY VARCHAR(100));";

inline constexpr char tDBUsers[] = "CREATE TABLE USERS ("
                                   "ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                                   "NAME VARCHAR(60), "
                                   "SURNAME VARCHAR(60), "
                                   "USERNAME VARCHAR(60) NOT NULL UNIQUE, "
                                   "PASSWORD VARCHAR(60), "
                                   "USERTYPE INTEGER, "
                                   "PERMITS VARCHAR(350), "
                                   "LOCKED BOOLEAN, "
                                   "PICTURE BLOB, "
                                   "CREATEDAT DATETIME DEFAULT (CURRENT_TIMESTAMP), "
                                   "CREATEDBY VARCHAR(100));";

inline constexpr char tSupplier[] = "CREATE TABLE Supplier ("
                                    "ELEMENT_CODE VARCHAR(20) NOT NULL, "
                                    "THIRD_CODE VARCHAR(20) NOT NULL, "
                                    "THIRD_NAME VARCHAR(60), "
                                    "REFERENCE VARCHAR(20), "
                                    "REAL_PRICE FLOAT, "
                                    "DISCOUNT FLOAT, "
                                    "PURCHASE_PRICE FLOAT, "
                                    "MINIMUM_AMOUNT FLOAT, "
                                    "DATE_UPDATE DATE, "
                                    "CREATEDAT DATE DEFAULT CURRENT_DATE, "
                                    "CREATEDBY VARCHAR(100), "
                                    "PRIMARY KEY(ELEMENT_CODE,THIRD_CODE));";

inline constexpr char tForma[] = "CREATE TABLE FORM ("
                                 "ID VARCHAR(10) NOT NULL UNIQUE, "
                                 "DESCRIPTION VARCHAR(60) NOT NULL, "
                                 "PRIMARY KEY(ID));";

inline constexpr char tFamProv[] = "CREATE TABLE SUPPLIERFAMILIES ("
                                   "ID VARCHAR(10) NOT NULL UNIQUE, "
                                   "DESCRIPTION VARCHAR(60) NOT NULL, "
                                   "PRIMARY KEY(ID));";

inline constexpr char tFamCli[] = "CREATE TABLE CUSTOMERFAMILIES ("
                                  "ID VARCHAR(10) NOT NULL UNIQUE, "
                                  "DESCRIPTION VARCHAR(60) NOT NULL, "
                                  "PRIMARY KEY(ID));";

inline constexpr char tFamEle[] = "CREATE TABLE ELEMENTFAMILIES ("
                                  "ID VARCHAR(10) NOT NULL UNIQUE, "
                                  "DESCRIPTION VARCHAR(60) NOT NULL, "
                                  "PRIMARY KEY(ID));";

inline constexpr char tProyecto[] =
    "CREATE TABLE PROJECT ("
    "ID INTEGER PRIMARY KEY AUTOINCREMENT, "
    "CODE VARCHAR(20) NOT NULL, "
    "TITLE VARCHAR(100) NOT NULL, "
    "CUSTOMER_CODE VARCHAR(10) NOT NULL, "
    "CUSTOMER_NAME VARCHAR(60) NOT NULL, "
    "START_DATE DATE DEFAULT CURRENT_DATE, "
    "DURATION DATE, "
    "STATE VARCHAR(10), "
    "CONTACT VARCHAR(60), "
    "ADDRESS1 VARCHAR(40), "
    "ADDRESS2 VARCHAR(40), "
    "POSTCODE VARCHAR(9), "
    "CITY VARCHAR(80), "
    "PHONE VARCHAR(20), "
    "MOBILE VARCHAR(20), "
    "EMAIL VARCHAR(60), "
    // No comma after BLOB: the column is one "pyGantt" typed "BLOBCREATEDAT DATE". The
    // table is never created; the text is kept as it has always been written.
    "pyGantt BLOB"
    "CREATEDAT DATE DEFAULT CURRENT_DATE, "
    "CREATEDBY VARCHAR(100));";

inline constexpr char tProjectControl[] = "CREATE TABLE PROJECTCONTROL ("
                                          "ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                                          "pcPYCODE VARCHAR(20) NOT NULL, "
                                          "pcELID VARCHAR(20) NOT NULL, "
                                          "pcELTITLE VARCHAR(100) NOT NULL, "
                                          "pcELTOTAL FLOAT, "
                                          "pcELINSTALLED FLOAT, "
                                          "pcELREST FLOAT, "
                                          "pcELUNIT VARCHAR(2), "
                                          "pcELDATE DATE DEFAULT CURRENT_DATE, "
                                          "pcELTYPE VARCHAR(3), "
                                          "pcELNODEINDEX INTEGER, "
                                          "pcTASK VARCHAR(50), "
                                          "pcCREATEDBY VARCHAR(100), "
                                          "CREATEDAT DATETIME DEFAULT CURRENT_DATE);";

inline constexpr char tTrabajador[] = "CREATE TABLE EMPLOYEE ("
                                      "ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                                      "SURNAME VARCHAR(60) NOT NULL, "
                                      "NAME VARCHAR(60) NOT NULL, "
                                      "STATE BOOLEAN DEFAULT FALSE, "
                                      "CATEGORY VARCHAR(30), "
                                      "PRICEPERHOUR FLOAT, "
                                      "NOTES BLOB, "
                                      "PICTURE BLOB, "
                                      "CREATEDAT DATE DEFAULT CURRENT_DATE, "
                                      "CREATEDBY VARCHAR(100));";

// The statements that build a company database, in creation order.
inline const QStringList dbTables = {
    tDBInfo,         tEmpresaInfo,        tThird,    tElemento,     tElemComp,  tUnidad,
    tPropuestaVenta, tDataPropuestaVenta, tDocVenta, tDataDocVenta, tDocCompra, tDataDocCompra,
    tContact,
};

inline const QStringList dbTableNames = {
    "DBINFO",           "ENTERPRISESINFO",    "THIRD",
    "ELEMENT",          "ELEMENTCOMPOSITION", "UNIT",
    "SALEPROPOSAL",     "SALEPROPOSALDATA",   "SALEDOCUMENT",
    "SALEDOCUMENTDATA", "BUYDOCUMENT",        "BUYDOCUMENTDATA",
    "CONTACT",
};

inline constexpr char DBInfoCommand[] =
    "INSERT INTO DBINFO (VERSION, SUBVERSION) VALUES (:VERSION, :SUBVERSION);";

// The VERSION written into DBINFO's row: "0", as in every file written so far. The row is
// kept for the files and readers that have it; the schema's version is the file's
// user_version (CompanySchema).
QString schemaVersion();

// Upgrade step 1: the lookups a company makes all the time, by index instead of by reading
// the whole table: a budget's lines (in their order), a composed element's parts, and the
// composed elements that use a part.
inline constexpr char iSaleProposalLines[] =
    "CREATE INDEX SALEPROPOSALDATA_DOCUMENT ON SALEPROPOSALDATA (SALEDOCUMENT_CODE, ID);";
inline constexpr char iCompositionParts[] =
    "CREATE INDEX ELEMENTCOMPOSITION_COMPOSED ON ELEMENTCOMPOSITION (CODE);";
inline constexpr char iCompositionUsers[] =
    "CREATE INDEX ELEMENTCOMPOSITION_PART ON ELEMENTCOMPOSITION (ELEMENT_CODE);";

// Upgrade step 2: the rate a percentage line of a composition states ("%MA" at 0.02), as it
// came from a file, so an export writes it as it is; NULL for every other line, and for a
// line edited since (its amount is then what it means).
inline constexpr char cCompositionRate[] = "ALTER TABLE ELEMENTCOMPOSITION ADD COLUMN RATE FLOAT;";
// ... and a budget's indirect costs (a percentage) and the decimals of the file it came from.
inline constexpr char cBudgetIndirectCosts[] =
    "ALTER TABLE SALEPROPOSAL ADD COLUMN INDIRECT_COSTS FLOAT DEFAULT 0;";
inline constexpr char cBudgetFileDecimals[] =
    "ALTER TABLE SALEPROPOSAL ADD COLUMN FILE_DECIMALS VARCHAR(40);";

// Upgrade step 3: the measurement sheets of budget lines, one row per sheet row, under the
// budget's code and the line's place (SALEPROPOSALDATA.ID), in their order; TYPE 0 plain, 1
// partial subtotal, 2 cumulative subtotal, 3 a formula (in COMMENT); a factor not given is
// NULL. And the decimals a budget rounds its sheets to.
inline constexpr char tSaleProposalMeasure[] =
    "CREATE TABLE SALEPROPOSALMEASURE ("
    "SALEDOCUMENT_CODE VARCHAR(20) NOT NULL, "
    "LINE_ID INTEGER NOT NULL, "
    "POSITION INTEGER NOT NULL, "
    "TYPE INTEGER NOT NULL DEFAULT 0, "
    "COMMENT TEXT, "
    "UNITS FLOAT, "
    "LENGTH FLOAT, "
    "WIDTH FLOAT, "
    "HEIGHT FLOAT, "
    "PRIMARY KEY (SALEDOCUMENT_CODE, LINE_ID, POSITION));";
inline constexpr char cBudgetMeasureDecimals[] =
    "ALTER TABLE SALEPROPOSAL ADD COLUMN MEASURE_DECIMALS INTEGER DEFAULT 2;";

// Upgrade step 4: a budget's general expenses (GG) and industrial profit (BI), percentages of
// its material execution budget. The budgets a file already has were made without them: 0.
inline constexpr char cBudgetGeneralExpenses[] =
    "ALTER TABLE SALEPROPOSAL ADD COLUMN GENERAL_EXPENSES FLOAT DEFAULT 0;";
inline constexpr char cBudgetIndustrialProfit[] =
    "ALTER TABLE SALEPROPOSAL ADD COLUMN INDUSTRIAL_PROFIT FLOAT DEFAULT 0;";

// Upgrade step 5: a budget's revision, one more at each save, and when (ISO 8601 with the
// offset) and by whom it was last saved; a save that finds a newer revision than the one it
// read is refused. The budgets a file already has are at revision 0.
inline constexpr char cBudgetRevision[] =
    "ALTER TABLE SALEPROPOSAL ADD COLUMN REVISION INTEGER DEFAULT 0;";
inline constexpr char cBudgetRevisedAt[] =
    "ALTER TABLE SALEPROPOSAL ADD COLUMN REVISED_AT VARCHAR(32);";
inline constexpr char cBudgetRevisedBy[] =
    "ALTER TABLE SALEPROPOSAL ADD COLUMN REVISED_BY VARCHAR(100);";
// ... and an element's, one more at each write of its row (an import's and a price update's
// too, which leave no time nor user).
inline constexpr char cElementRevision[] =
    "ALTER TABLE ELEMENT ADD COLUMN REVISION INTEGER DEFAULT 0;";
inline constexpr char cElementRevisedAt[] =
    "ALTER TABLE ELEMENT ADD COLUMN REVISED_AT VARCHAR(32);";
inline constexpr char cElementRevisedBy[] =
    "ALTER TABLE ELEMENT ADD COLUMN REVISED_BY VARCHAR(100);";

// Upgrade step 6: from budget to money.
// The day a budget was accepted by its client (NULL while it is not): an accepted budget is
// certified and invoiced.
inline constexpr char cBudgetAcceptedAt[] = "ALTER TABLE SALEPROPOSAL ADD COLUMN ACCEPTED_AT DATE;";
// A certification of the work done on an accepted budget: numbered 1, 2, ... per budget, with
// its date and the period it covers, and its amounts as last saved (of the period and to
// origin, at the material execution level) for the lists.
inline constexpr char tCertification[] = "CREATE TABLE CERTIFICATION ("
                                         "ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                                         "BUDGET_CODE VARCHAR(20) NOT NULL, "
                                         "NUMBER INTEGER NOT NULL, "
                                         "CERTIFIED_ON DATE NOT NULL, "
                                         "PERIOD_FROM DATE, "
                                         "PERIOD_TO DATE, "
                                         "NOTES BLOB, "
                                         "PERIOD_AMOUNT DOUBLE DEFAULT 0, "
                                         "ORIGIN_AMOUNT DOUBLE DEFAULT 0, "
                                         "REVISION INTEGER DEFAULT 0, "
                                         "REVISED_AT VARCHAR(32), "
                                         "REVISED_BY VARCHAR(100), "
                                         "CREATEDAT DATE DEFAULT CURRENT_DATE, "
                                         "CREATEDBY VARCHAR(100), "
                                         "UNIQUE (BUDGET_CODE, NUMBER));";
// One certified line: the budget line's place (SALEPROPOSALDATA.ID) with its code, and the
// quantity executed to origin (the line's total quantity, not per unit of the line above);
// its unit price as certified, so the certification keeps its amounts.
inline constexpr char tCertificationLine[] = "CREATE TABLE CERTIFICATIONLINE ("
                                             "CERTIFICATION_ID INTEGER NOT NULL, "
                                             "LINE_ID INTEGER NOT NULL, "
                                             "ELEMENT_CODE VARCHAR(20), "
                                             "ORIGIN_QUANTITY DOUBLE NOT NULL DEFAULT 0, "
                                             "PRICE DOUBLE DEFAULT 0, "
                                             "PRIMARY KEY (CERTIFICATION_ID, LINE_ID));";
// The measurement sheet of the work executed on a certified line, laid out as a budget line's.
inline constexpr char tCertificationMeasure[] =
    "CREATE TABLE CERTIFICATIONMEASURE ("
    "CERTIFICATION_ID INTEGER NOT NULL, "
    "LINE_ID INTEGER NOT NULL, "
    "POSITION INTEGER NOT NULL, "
    "TYPE INTEGER NOT NULL DEFAULT 0, "
    "COMMENT TEXT, "
    "UNITS FLOAT, "
    "LENGTH FLOAT, "
    "WIDTH FLOAT, "
    "HEIGHT FLOAT, "
    "PRIMARY KEY (CERTIFICATION_ID, LINE_ID, POSITION));";
// Invoices are sale documents (TYPE "FA", a rectifying one "FR"), their lines in
// SALEDOCUMENTDATA under the document's CODE, an internal key that never changes. A draft has
// NUMBER 0; issuing it gives it the next number of its SERIES and FISCAL_YEAR, and from then on
// neither it nor its lines can be changed or deleted (the triggers below). The parties are
// copied into it as they were at the invoice's date.
inline const QStringList cInvoiceColumns = {
    "ALTER TABLE SALEDOCUMENT ADD COLUMN SERIES VARCHAR(10) DEFAULT '';",
    "ALTER TABLE SALEDOCUMENT ADD COLUMN FISCAL_YEAR INTEGER DEFAULT 0;",
    "ALTER TABLE SALEDOCUMENT ADD COLUMN NUMBER INTEGER DEFAULT 0;",
    "ALTER TABLE SALEDOCUMENT ADD COLUMN ISSUED_ON DATE;",
    "ALTER TABLE SALEDOCUMENT ADD COLUMN OPERATION_ON DATE;",
    "ALTER TABLE SALEDOCUMENT ADD COLUMN DUE_ON DATE;",
    "ALTER TABLE SALEDOCUMENT ADD COLUMN ISSUER_NAME VARCHAR(100);",
    "ALTER TABLE SALEDOCUMENT ADD COLUMN ISSUER_TAXCODE VARCHAR(20);",
    "ALTER TABLE SALEDOCUMENT ADD COLUMN ISSUER_ADDRESS VARCHAR(300);",
    "ALTER TABLE SALEDOCUMENT ADD COLUMN CUSTOMER_TAXCODE VARCHAR(20);",
    "ALTER TABLE SALEDOCUMENT ADD COLUMN CUSTOMER_ADDRESS VARCHAR(300);",
    "ALTER TABLE SALEDOCUMENT ADD COLUMN GUARANTEE_RATE FLOAT DEFAULT 0;",
    "ALTER TABLE SALEDOCUMENT ADD COLUMN IRPF_RATE FLOAT DEFAULT 0;",
    "ALTER TABLE SALEDOCUMENT ADD COLUMN BASE DOUBLE DEFAULT 0;",
    "ALTER TABLE SALEDOCUMENT ADD COLUMN TAX_AMOUNT DOUBLE DEFAULT 0;",
    "ALTER TABLE SALEDOCUMENT ADD COLUMN TOTAL DOUBLE DEFAULT 0;",
    "ALTER TABLE SALEDOCUMENT ADD COLUMN DUE_AMOUNT DOUBLE DEFAULT 0;",
    "ALTER TABLE SALEDOCUMENT ADD COLUMN RECTIFIES_ID INTEGER DEFAULT 0;",
    "ALTER TABLE SALEDOCUMENT ADD COLUMN RECTIFY_KIND VARCHAR(1) DEFAULT '';",
    "ALTER TABLE SALEDOCUMENT ADD COLUMN RECTIFY_REASON VARCHAR(300);",
    "ALTER TABLE SALEDOCUMENT ADD COLUMN CERTIFICATION_ID INTEGER DEFAULT 0;",
    "ALTER TABLE SALEDOCUMENT ADD COLUMN REVISION INTEGER DEFAULT 0;",
    "ALTER TABLE SALEDOCUMENT ADD COLUMN REVISED_AT VARCHAR(32);",
    "ALTER TABLE SALEDOCUMENT ADD COLUMN REVISED_BY VARCHAR(100);",
    // A line's VAT: its rate, and its kind (0 charged at the rate, 1 exempt with its reason,
    // 2 reverse charge: the client pays it).
    "ALTER TABLE SALEDOCUMENTDATA ADD COLUMN VAT_RATE FLOAT DEFAULT 21;",
    "ALTER TABLE SALEDOCUMENTDATA ADD COLUMN VAT_KIND INTEGER DEFAULT 0;",
    "ALTER TABLE SALEDOCUMENTDATA ADD COLUMN EXEMPT_REASON VARCHAR(200);",
};
// No two issued invoices share a number of one series and year.
inline constexpr char iInvoiceNumber[] = "CREATE UNIQUE INDEX SALEDOCUMENT_NUMBER ON SALEDOCUMENT "
                                         "(SERIES, FISCAL_YEAR, NUMBER) WHERE NUMBER > 0;";
// What was paid of an invoice, and when.
inline constexpr char tInvoicePayment[] = "CREATE TABLE INVOICEPAYMENT ("
                                          "ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                                          "INVOICE_ID INTEGER NOT NULL, "
                                          "PAID_ON DATE NOT NULL, "
                                          "AMOUNT DOUBLE NOT NULL, "
                                          "NOTE VARCHAR(100), "
                                          "CREATEDAT DATE DEFAULT CURRENT_DATE, "
                                          "CREATEDBY VARCHAR(100));";
inline constexpr char iInvoicePayments[] =
    "CREATE INDEX INVOICEPAYMENT_INVOICE ON INVOICEPAYMENT (INVOICE_ID);";
inline constexpr char iCertificationInvoice[] =
    "CREATE INDEX SALEDOCUMENT_CERTIFICATION ON SALEDOCUMENT (CERTIFICATION_ID);";
// An issued invoice and its lines are never changed nor deleted, whoever tries: in a file...
inline const QStringList tIssuedInvoiceFileGuards = {
    "CREATE TRIGGER SALEDOCUMENT_ISSUED_UPDATE BEFORE UPDATE ON SALEDOCUMENT "
    "WHEN OLD.NUMBER > 0 BEGIN "
    "SELECT RAISE(ABORT, 'La factura está emitida: no se puede cambiar'); END;",
    "CREATE TRIGGER SALEDOCUMENT_ISSUED_DELETE BEFORE DELETE ON SALEDOCUMENT "
    "WHEN OLD.NUMBER > 0 BEGIN "
    "SELECT RAISE(ABORT, 'La factura está emitida: no se puede borrar'); END;",
    "CREATE TRIGGER SALEDOCUMENTDATA_ISSUED_INSERT BEFORE INSERT ON SALEDOCUMENTDATA "
    "WHEN EXISTS (SELECT 1 FROM SALEDOCUMENT WHERE CODE = NEW.SALEDOCUMENT_CODE AND NUMBER > 0) "
    "BEGIN SELECT RAISE(ABORT, 'La factura está emitida: no se le pueden añadir líneas'); END;",
    "CREATE TRIGGER SALEDOCUMENTDATA_ISSUED_UPDATE BEFORE UPDATE ON SALEDOCUMENTDATA "
    "WHEN EXISTS (SELECT 1 FROM SALEDOCUMENT WHERE CODE = OLD.SALEDOCUMENT_CODE AND NUMBER > 0) "
    "BEGIN SELECT RAISE(ABORT, 'La factura está emitida: sus líneas no se pueden cambiar'); END;",
    "CREATE TRIGGER SALEDOCUMENTDATA_ISSUED_DELETE BEFORE DELETE ON SALEDOCUMENTDATA "
    "WHEN EXISTS (SELECT 1 FROM SALEDOCUMENT WHERE CODE = OLD.SALEDOCUMENT_CODE AND NUMBER > 0) "
    "BEGIN SELECT RAISE(ABORT, 'La factura está emitida: sus líneas no se pueden borrar'); END;",
};
// ... and on a server (written in small letters: no type word for the schema's translation).
inline const QStringList tIssuedInvoiceServerGuards = {
    "create function cuadrix_issued_invoice() returns trigger language plpgsql as $$ "
    "begin raise exception 'La factura está emitida: no se puede cambiar ni borrar' "
    "using errcode = '23001'; end $$;",
    "create function cuadrix_issued_invoice_line() returns trigger language plpgsql as $$ "
    "begin "
    "if exists (select 1 from saledocument where number > 0 and code = "
    "case when tg_op = 'INSERT' then new.saledocument_code else old.saledocument_code end) then "
    "raise exception 'La factura está emitida: sus líneas no se pueden cambiar' "
    "using errcode = '23001'; end if; "
    "if tg_op = 'DELETE' then return old; end if; return new; end $$;",
    "create trigger saledocument_issued before update or delete on saledocument "
    "for each row when (old.number > 0) execute function cuadrix_issued_invoice();",
    "create trigger saledocumentdata_issued before insert or update or delete on "
    "saledocumentdata for each row execute function cuadrix_issued_invoice_line();",
};

// Upgrade step 7: the registration records of invoices.
// One chain of records per issuer (the company's tax code as its invoices carry it): each
// invoice issued or cancelled adds the next POSITION, 1, 2, ..., KIND "A" (issued) or "N"
// (cancelled). The fields its fingerprint is worked out from are kept as the text hashed:
// the number as printed, the date "dd-mm-yyyy", the type ("F1", "R1"; empty for a
// cancellation), the tax and the total with a point and two decimals, the previous record's
// fingerprint (empty for the first) and the moment with its offset; HASH is the fingerprint,
// 64 upper-case hexadecimal digits. The reason of a cancellation is kept beside it, unhashed.
inline constexpr char tInvoiceRecord[] = "CREATE TABLE INVOICERECORD ("
                                         "ISSUER_TAXCODE VARCHAR(20) NOT NULL, "
                                         "POSITION INTEGER NOT NULL, "
                                         "KIND VARCHAR(1) NOT NULL, "
                                         "INVOICE_ID INTEGER NOT NULL, "
                                         "INVOICE_NUMBER VARCHAR(60) NOT NULL, "
                                         "INVOICE_DATE VARCHAR(10) NOT NULL, "
                                         "INVOICE_TYPE VARCHAR(2) NOT NULL, "
                                         "TAX_TOTAL VARCHAR(20) NOT NULL, "
                                         "TOTAL VARCHAR(20) NOT NULL, "
                                         "PREVIOUS_HASH VARCHAR(64) NOT NULL, "
                                         "GENERATED_AT VARCHAR(32) NOT NULL, "
                                         "HASH VARCHAR(64) NOT NULL, "
                                         "REASON VARCHAR(300), "
                                         "CREATEDBY VARCHAR(100), "
                                         "PRIMARY KEY (ISSUER_TAXCODE, POSITION));";
inline constexpr char iInvoiceRecordInvoice[] =
    "CREATE INDEX INVOICERECORD_INVOICE ON INVOICERECORD (INVOICE_ID);";
// The event log, chained in the same way per issuer: the software's producer and identity as
// the settings said then, the event's type (the codes of the order: "01" the program started
// on the company, "04" a check found the records broken, "06" the events broken, "08" records
// exported), the previous event's fingerprint, the moment and its own fingerprint; DETAIL says
// more (a period exported, where a check failed), unhashed.
inline constexpr char tRecordEvent[] = "CREATE TABLE RECORDEVENT ("
                                       "ISSUER_TAXCODE VARCHAR(20) NOT NULL, "
                                       "POSITION INTEGER NOT NULL, "
                                       "PRODUCER_TAXCODE VARCHAR(20) NOT NULL, "
                                       "PRODUCER_ID VARCHAR(20) NOT NULL, "
                                       "SYSTEM_ID VARCHAR(2) NOT NULL, "
                                       "SYSTEM_VERSION VARCHAR(50) NOT NULL, "
                                       "INSTALLATION VARCHAR(100) NOT NULL, "
                                       "EVENT_TYPE VARCHAR(2) NOT NULL, "
                                       "PREVIOUS_HASH VARCHAR(64) NOT NULL, "
                                       "GENERATED_AT VARCHAR(32) NOT NULL, "
                                       "HASH VARCHAR(64) NOT NULL, "
                                       "DETAIL VARCHAR(300), "
                                       "CREATEDBY VARCHAR(100), "
                                       "PRIMARY KEY (ISSUER_TAXCODE, POSITION));";
// A record or an event, once written, is never changed nor deleted: in a file...
inline const QStringList tRecordFileGuards = {
    "CREATE TRIGGER INVOICERECORD_KEPT_UPDATE BEFORE UPDATE ON INVOICERECORD BEGIN "
    "SELECT RAISE(ABORT, 'Los registros de facturación no se pueden cambiar'); END;",
    "CREATE TRIGGER INVOICERECORD_KEPT_DELETE BEFORE DELETE ON INVOICERECORD BEGIN "
    "SELECT RAISE(ABORT, 'Los registros de facturación no se pueden borrar'); END;",
    "CREATE TRIGGER RECORDEVENT_KEPT_UPDATE BEFORE UPDATE ON RECORDEVENT BEGIN "
    "SELECT RAISE(ABORT, 'Los registros de eventos no se pueden cambiar'); END;",
    "CREATE TRIGGER RECORDEVENT_KEPT_DELETE BEFORE DELETE ON RECORDEVENT BEGIN "
    "SELECT RAISE(ABORT, 'Los registros de eventos no se pueden borrar'); END;",
};
// ... and on a server, where emptying the table at once is refused too (small letters: no type
// word for the schema's translation).
inline const QStringList tRecordServerGuards = {
    "create function cuadrix_kept_record() returns trigger language plpgsql as $$ "
    "begin raise exception 'Los registros de facturación y de eventos no se pueden cambiar ni "
    "borrar' using errcode = '23001'; end $$;",
    "create trigger invoicerecord_kept before update or delete on invoicerecord "
    "for each row execute function cuadrix_kept_record();",
    "create trigger invoicerecord_kept_truncate before truncate on invoicerecord "
    "for each statement execute function cuadrix_kept_record();",
    "create trigger recordevent_kept before update or delete on recordevent "
    "for each row execute function cuadrix_kept_record();",
    "create trigger recordevent_kept_truncate before truncate on recordevent "
    "for each statement execute function cuadrix_kept_record();",
};

// Upgrade step 8: the chapter tree of the price databases imported into the catalogue. Each
// database is a root (PARENT_ID 0, its code and title those of the file's root concept), its
// chapters under it, each under its parent in POSITION order (1, 2, ...), all of them knowing
// their ROOT_ID (a root its own). IDs are given by the import, one more than the largest.
inline constexpr char tCatalogueChapter[] = "CREATE TABLE CATALOGUECHAPTER ("
                                            "ID INTEGER NOT NULL PRIMARY KEY, "
                                            "ROOT_ID INTEGER NOT NULL, "
                                            "CODE VARCHAR(20) NOT NULL, "
                                            "TITLE VARCHAR(100) NOT NULL, "
                                            "PARENT_ID INTEGER NOT NULL DEFAULT 0, "
                                            "POSITION INTEGER NOT NULL DEFAULT 0);";
// The elements a chapter holds, in their order; one element may be in several chapters.
inline constexpr char tCatalogueChapterElement[] = "CREATE TABLE CATALOGUECHAPTERELEMENT ("
                                                   "CHAPTER_ID INTEGER NOT NULL, "
                                                   "ELEMENT_CODE VARCHAR(20) NOT NULL, "
                                                   "POSITION INTEGER NOT NULL, "
                                                   "PRIMARY KEY (CHAPTER_ID, POSITION));";
inline constexpr char iCatalogueChapterChildren[] =
    "CREATE INDEX CATALOGUECHAPTER_PARENT ON CATALOGUECHAPTER (PARENT_ID, POSITION);";
inline constexpr char iCatalogueChapterRoot[] =
    "CREATE INDEX CATALOGUECHAPTER_ROOT ON CATALOGUECHAPTER (ROOT_ID);";
inline constexpr char iCatalogueElementChapters[] =
    "CREATE INDEX CATALOGUECHAPTERELEMENT_ELEMENT ON CATALOGUECHAPTERELEMENT (ELEMENT_CODE);";
// Upgrade step 9: the catalogue's search index, over each element's title and long text (codes
// are searched on ELEMENT's own key), built for the elements a file has when the step runs.
// The data layer keeps it whole (SearchIndex): every element write takes its old words out
// and puts the new ones in, in the same transaction; an import
// writes those of all its elements at once at its end. Its tables all start with
// searchIndexPrefix: they are worked out from ELEMENT, so a copy of the company builds the
// target's own. A word is a run of letters and digits, without case or accents.
inline constexpr char searchIndexPrefix[] = "ELEMENTSEARCH";
// In a file, SQLite's full-text index with only the column a word is in, not where (the search
// looks for words, not phrases: an index written faster). It keeps its own copy of the texts it
// indexed, so an element's words leave it whatever its row holds by then (a row changed by
// another program); ELEMENTSEARCHROW gives each element the row of the index that holds its
// words, found by code (a rowid of ELEMENT is not kept by a VACUUM).
inline const QStringList tSearchIndexFile = {
    "CREATE TABLE ELEMENTSEARCHROW (ID INTEGER PRIMARY KEY, CODE VARCHAR(20) NOT NULL UNIQUE);",
    "CREATE VIRTUAL TABLE ELEMENTSEARCH USING fts5(TITLE, BODY, "
    "tokenize = 'unicode61 remove_diacritics 2', detail = column, columnsize = 0);",
    "INSERT INTO ELEMENTSEARCHROW (CODE) SELECT CODE FROM ELEMENT;",
    "INSERT INTO ELEMENTSEARCH (rowid, TITLE, BODY) SELECT r.ID, e.TITLE, "
    "CAST(e.DESCRIPTION AS TEXT) FROM ELEMENT e JOIN ELEMENTSEARCHROW r ON r.CODE = e.CODE;",
};
// On a server, PostgreSQL's own: one row per element with its words weighted B (title) and D
// (long text), under a GIN index. Accents go with the unaccent extension; where the account
// may not create it, cuadrix_fold takes them off the letters of Spanish and its neighbours
// only, and cuadrix_search_folds() says so (small letters: no type word for the schema's
// translation).
inline const QStringList tSearchIndexServer = {
    "do $$ begin "
    "begin create extension if not exists unaccent; exception when others then null; end; "
    "if exists (select 1 from pg_extension where extname = 'unaccent') then "
    "execute 'create function cuadrix_fold(t text) returns text language sql stable as "
    "$f$ select unaccent(lower(coalesce(t, ''''))) $f$'; "
    "execute 'create function cuadrix_search_folds() returns boolean language sql immutable as "
    "$f$ select true $f$'; "
    "else "
    "execute 'create function cuadrix_fold(t text) returns text language sql immutable as "
    "$f$ select translate(lower(coalesce(t, '''')), "
    "''áàâäãåéèêëíìîïóòôöõúùûüñçýÿ'', ''aaaaaaeeeeiiiiooooouuuuncyy'') $f$'; "
    "execute 'create function cuadrix_search_folds() returns boolean language sql immutable as "
    "$f$ select false $f$'; "
    "end if; end $$;",
    "create function cuadrix_search_words(t text) returns text language sql stable as "
    "$$ select regexp_replace(cuadrix_fold(t), '[^[:alnum:]]+', ' ', 'g') $$;",
    "create function cuadrix_search_document(t text, d text) returns tsvector "
    "language sql stable as $$ select "
    "setweight(to_tsvector('simple', cuadrix_search_words(t)), 'B') || "
    "setweight(to_tsvector('simple', cuadrix_search_words(d)), 'D') $$;",
    "create table elementsearch (code text primary key, document tsvector not null);",
    "create index elementsearch_document on elementsearch using gin (document);",
    "insert into elementsearch (code, document) select code, "
    "cuadrix_search_document(title, description) from element;",
};

// Upgrade step 10: payments are kept with the invoice's history. A payment taken back is not
// deleted: a reversing entry is added, of the opposite amount, naming the payment it takes
// back (REVERSES_ID; 0 for a payment), why (REASON), when (RECORDED_AT, ISO 8601 with its
// offset; none for the payments written before it was kept) and who (CREATEDBY). A payment is
// taken back once; an entry, once written, is never changed nor deleted.
inline const QStringList cPaymentHistory = {
    "ALTER TABLE INVOICEPAYMENT ADD COLUMN REVERSES_ID INTEGER DEFAULT 0;",
    "ALTER TABLE INVOICEPAYMENT ADD COLUMN REASON VARCHAR(300);",
    "ALTER TABLE INVOICEPAYMENT ADD COLUMN RECORDED_AT VARCHAR(32);",
};
inline constexpr char iPaymentReversal[] = "CREATE UNIQUE INDEX INVOICEPAYMENT_REVERSES ON "
                                           "INVOICEPAYMENT (REVERSES_ID) WHERE REVERSES_ID > 0;";
// ... in a file...
inline const QStringList tPaymentFileGuards = {
    "CREATE TRIGGER INVOICEPAYMENT_KEPT_UPDATE BEFORE UPDATE ON INVOICEPAYMENT BEGIN "
    "SELECT RAISE(ABORT, 'Los cobros no se pueden cambiar: uno equivocado se anula'); END;",
    "CREATE TRIGGER INVOICEPAYMENT_KEPT_DELETE BEFORE DELETE ON INVOICEPAYMENT BEGIN "
    "SELECT RAISE(ABORT, 'Los cobros no se pueden borrar: uno equivocado se anula'); END;",
};
// ... and on a server, emptying the table at once too (small letters: no type word for the
// schema's translation).
inline const QStringList tPaymentServerGuards = {
    "create function cuadrix_kept_payment() returns trigger language plpgsql as $$ "
    "begin raise exception 'Los cobros no se pueden cambiar ni borrar: uno equivocado se anula' "
    "using errcode = '23001'; end $$;",
    "create trigger invoicepayment_kept before update or delete on invoicepayment "
    "for each row execute function cuadrix_kept_payment();",
    "create trigger invoicepayment_kept_truncate before truncate on invoicepayment "
    "for each statement execute function cuadrix_kept_payment();",
};

// Upgrade step 11: each registration record and event keeps the XML it was made with
// (RECORD_XML, EVENT_XML: the agency's elements, UTF-8), so that what is exported, sent or
// signed later is what was recorded, not what the invoice says by then. Rows written before
// have none, and are written out from their invoice as stored.
inline const QStringList cRecordXml = {
    "ALTER TABLE INVOICERECORD ADD COLUMN RECORD_XML TEXT;",
    "ALTER TABLE RECORDEVENT ADD COLUMN EVENT_XML TEXT;",
};

// Upgrade step 12: the company's invoicing mode, as a history of choices: "VERIFACTU" (each
// record sent to the tax agency) or "NOVERIFACTU" (each record and event signed and kept), the
// moment it holds from (a later 1 January when the rules keep the mode until the year ends),
// when and by whom it was chosen. None: VERI*FACTU. A choice, once written, is never changed
// nor deleted, so the mode each record was made in stays known.
inline constexpr char tInvoicingMode[] = "CREATE TABLE INVOICINGMODE ("
                                         "ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                                         "MODE VARCHAR(12) NOT NULL, "
                                         "EFFECTIVE_FROM VARCHAR(32) NOT NULL, "
                                         "CHOSEN_AT VARCHAR(32) NOT NULL, "
                                         "CHOSEN_BY VARCHAR(100));";
// ... in a file...
inline const QStringList tInvoicingModeFileGuards = {
    "CREATE TRIGGER INVOICINGMODE_KEPT_UPDATE BEFORE UPDATE ON INVOICINGMODE BEGIN "
    "SELECT RAISE(ABORT, 'La modalidad de facturación elegida no se puede cambiar: se elige "
    "otra'); END;",
    "CREATE TRIGGER INVOICINGMODE_KEPT_DELETE BEFORE DELETE ON INVOICINGMODE BEGIN "
    "SELECT RAISE(ABORT, 'La modalidad de facturación elegida no se puede borrar'); END;",
};
// ... and on a server, emptying the table at once too (small letters: no type word for the
// schema's translation).
inline const QStringList tInvoicingModeServerGuards = {
    "create function cuadrix_kept_mode() returns trigger language plpgsql as $$ "
    "begin raise exception 'La modalidad de facturación elegida no se puede cambiar ni borrar' "
    "using errcode = '23001'; end $$;",
    "create trigger invoicingmode_kept before update or delete on invoicingmode "
    "for each row execute function cuadrix_kept_mode();",
    "create trigger invoicingmode_kept_truncate before truncate on invoicingmode "
    "for each statement execute function cuadrix_kept_mode();",
};

// Upgrade step 13: what the records need to say of an invoice besides its figures. A third
// party without a Spanish NIF is identified by another document (ID_TYPE, the agency's list:
// "02" NIF-IVA, "03" passport, "04" an official document of its country, "05" a certificate of
// residence, "06" another document, "07" not in the census; empty for a NIF), its number in CIF
// and the country that issued it in COUNTRY_ID; PUBLIC_BODY marks a public administration.
// An invoice keeps its client's at issue (CUSTOMER_ID_TYPE, CUSTOMER_COUNTRY), the kind of
// rectification recorded (RECTIFY_TYPE "R1" to "R5"; empty is R1, as every rectification was
// recorded before) and the VAT regime (REGIME, "01" general or "14" a certification for a
// public administration); an exempt line, the cause of its exemption (EXEMPT_CAUSE "E1" to
// "E6"). Drafts and invoices the file had keep what they were: the general regime, no cause.
inline const QStringList cRecordInputs = {
    "ALTER TABLE THIRD ADD COLUMN ID_TYPE VARCHAR(2) DEFAULT '';",
    "ALTER TABLE THIRD ADD COLUMN PUBLIC_BODY INTEGER DEFAULT 0;",
    "ALTER TABLE SALEDOCUMENT ADD COLUMN CUSTOMER_ID_TYPE VARCHAR(2) DEFAULT '';",
    "ALTER TABLE SALEDOCUMENT ADD COLUMN CUSTOMER_COUNTRY VARCHAR(2) DEFAULT '';",
    "ALTER TABLE SALEDOCUMENT ADD COLUMN RECTIFY_TYPE VARCHAR(2) DEFAULT '';",
    "ALTER TABLE SALEDOCUMENT ADD COLUMN REGIME VARCHAR(2) DEFAULT '01';",
    "ALTER TABLE SALEDOCUMENTDATA ADD COLUMN EXEMPT_CAUSE VARCHAR(2);",
};
// ... and the installation number of each computer that writes the company's records (the
// records' NumeroInstalacion): one row per computer (MACHINE, a fingerprint of the computer's
// own identity, never the identity itself), its NUMBER given the first time that computer
// writes a record for the company and never given to another.
inline constexpr char tInstallation[] = "CREATE TABLE INSTALLATION ("
                                        "ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                                        "MACHINE VARCHAR(64) NOT NULL UNIQUE, "
                                        "NUMBER VARCHAR(100) NOT NULL UNIQUE, "
                                        "CREATEDAT DATETIME DEFAULT (CURRENT_TIMESTAMP), "
                                        "CREATEDBY VARCHAR(100));";

// Upgrade step 14: the sending of the registration records to the tax agency (VERI*FACTU).
// RECORDQUEUE: one row per record to send (its chain's key), written with the record: STATE
// "P" waiting, "S" sent in a batch not yet answered, "A" accepted, "E" accepted with errors,
// "R" rejected; BATCH_ID the batch it last went in; the agency's answer (the sending's secure
// verification code CSV, the error's code and text, when it came); CORRECTED_BY, the position
// of the record that corrects it (subsanación), 0 while none does.
inline constexpr char tRecordQueue[] = "CREATE TABLE RECORDQUEUE ("
                                       "ISSUER_TAXCODE VARCHAR(20) NOT NULL, "
                                       "POSITION INTEGER NOT NULL, "
                                       "STATE VARCHAR(1) NOT NULL DEFAULT 'P', "
                                       "BATCH_ID INTEGER NOT NULL DEFAULT 0, "
                                       "QUEUED_AT VARCHAR(32) NOT NULL, "
                                       "ANSWERED_AT VARCHAR(32), "
                                       "CSV VARCHAR(100), "
                                       "ERROR_CODE VARCHAR(10), "
                                       "ERROR_TEXT VARCHAR(1500), "
                                       "CORRECTED_BY INTEGER NOT NULL DEFAULT 0, "
                                       "PRIMARY KEY (ISSUER_TAXCODE, POSITION));";
inline constexpr char iRecordQueueState[] =
    "CREATE INDEX RECORDQUEUE_STATE ON RECORDQUEUE (STATE, ISSUER_TAXCODE, POSITION);";
// RECORDBATCH: each sending, marked before it leaves: STATE "S" sent and not answered (found
// so after a crash, the agency is asked what it has), "D" answered, "F" not delivered; OWNER
// the program that sent it (host, process, sender); when it went and was answered (UTC, ISO
// 8601), the waiting time the agency gave (TiempoEsperaEnvio), its overall state, CSV, and
// what went wrong.
inline constexpr char tRecordBatch[] = "CREATE TABLE RECORDBATCH ("
                                       "ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                                       "ISSUER_TAXCODE VARCHAR(20) NOT NULL, "
                                       "STATE VARCHAR(1) NOT NULL, "
                                       "RECORDS INTEGER NOT NULL, "
                                       "OWNER VARCHAR(200) NOT NULL, "
                                       "SENT_AT VARCHAR(32) NOT NULL, "
                                       "ANSWERED_AT VARCHAR(32), "
                                       "WAIT_SECONDS INTEGER, "
                                       "OUTCOME VARCHAR(20), "
                                       "CSV VARCHAR(100), "
                                       "PROBLEM VARCHAR(1500));";

// Upgrade step 15: nothing of a chain of records is lost unnoticed, and an issued invoice is
// never written by any way but its issue.
// RECORDHEAD keeps where each chain ends (CHAIN "R" the records, "E" the events, per issuer):
// its last position and that row's fingerprint, written with each row. Rows deleted from the end
// of a chain leave the head behind, so the check and the next record see them missing, and the
// chain goes on after what was really written last. It starts at the rows a file already has.
// The head also names that last row as the next one's XML names its previous: a record by its
// invoice's number and date, an event by its type and moment.
inline constexpr char tRecordHead[] = "CREATE TABLE RECORDHEAD ("
                                      "CHAIN VARCHAR(1) NOT NULL, "
                                      "ISSUER_TAXCODE VARCHAR(20) NOT NULL, "
                                      "POSITION INTEGER NOT NULL, "
                                      "HASH VARCHAR(64) NOT NULL, "
                                      "INVOICE_NUMBER VARCHAR(60), "
                                      "INVOICE_DATE VARCHAR(10), "
                                      "EVENT_TYPE VARCHAR(2), "
                                      "GENERATED_AT VARCHAR(32), "
                                      "PRIMARY KEY (CHAIN, ISSUER_TAXCODE));";
inline const QStringList cRecordChains = {
    "INSERT INTO RECORDHEAD (CHAIN, ISSUER_TAXCODE, POSITION, HASH, INVOICE_NUMBER, "
    "INVOICE_DATE, GENERATED_AT) SELECT 'R', r.ISSUER_TAXCODE, r.POSITION, r.HASH, "
    "r.INVOICE_NUMBER, r.INVOICE_DATE, r.GENERATED_AT FROM INVOICERECORD r WHERE r.POSITION = "
    "(SELECT MAX(m.POSITION) FROM INVOICERECORD m WHERE m.ISSUER_TAXCODE = r.ISSUER_TAXCODE);",
    "INSERT INTO RECORDHEAD (CHAIN, ISSUER_TAXCODE, POSITION, HASH, EVENT_TYPE, GENERATED_AT) "
    "SELECT 'E', e.ISSUER_TAXCODE, e.POSITION, e.HASH, e.EVENT_TYPE, e.GENERATED_AT FROM "
    "RECORDEVENT e WHERE e.POSITION = (SELECT MAX(m.POSITION) FROM RECORDEVENT m WHERE "
    "m.ISSUER_TAXCODE = e.ISSUER_TAXCODE);",
    // What an event says of its own (the agency's DatosPropiosEvento, XML), and what it refers
    // to: for an anomaly found, what identifies it, so that one break is told once; for a
    // summary, the last record it covers.
    "ALTER TABLE RECORDEVENT ADD COLUMN EVENT_DATA TEXT;",
    "ALTER TABLE RECORDEVENT ADD COLUMN FINDING VARCHAR(100);",
    "CREATE INDEX RECORDEVENT_FINDING ON RECORDEVENT (FINDING);",
    // The fingerprint of what an issued invoice's printed copy states (InvoiceCheck), kept with
    // its issue record.
    "ALTER TABLE INVOICERECORD ADD COLUMN PRINTED_HASH VARCHAR(64);",
};
// The lookups a check makes of every issued invoice (its lines by the invoice's code, the one
// that substitutes it), by index instead of by reading the tables whole.
inline const QStringList iInvoiceLookups = {
    "CREATE INDEX SALEDOCUMENTDATA_DOCUMENT ON SALEDOCUMENTDATA (SALEDOCUMENT_CODE);",
    "CREATE INDEX SALEDOCUMENT_RECTIFIES ON SALEDOCUMENT (RECTIFIES_ID) WHERE RECTIFIES_ID > 0;",
};
// In a file: a line moved into an issued invoice is refused as one added to it; an invoice is
// issued (numbered, or written issued at once, as a copy of the company does) only with its
// issue record, of its date, already written; the head of a chain is never deleted, and moves
// only forward, onto a row that is there.
inline const QStringList tChainFileGuards = {
    "CREATE TRIGGER SALEDOCUMENTDATA_ISSUED_MOVE BEFORE UPDATE ON SALEDOCUMENTDATA "
    "WHEN EXISTS (SELECT 1 FROM SALEDOCUMENT WHERE CODE = NEW.SALEDOCUMENT_CODE AND NUMBER > 0) "
    "BEGIN SELECT RAISE(ABORT, 'La factura está emitida: no se le pueden añadir líneas'); END;",
    "CREATE TRIGGER SALEDOCUMENT_ISSUED_INSERT BEFORE INSERT ON SALEDOCUMENT "
    "WHEN NEW.NUMBER > 0 AND NOT EXISTS (SELECT 1 FROM INVOICERECORD WHERE INVOICE_ID = NEW.ID "
    "AND KIND = 'A') BEGIN SELECT RAISE(ABORT, 'Una factura emitida solo se guarda con su "
    "registro de facturación'); END;",
    "CREATE TRIGGER SALEDOCUMENT_ISSUED_NUMBER BEFORE UPDATE ON SALEDOCUMENT "
    "WHEN OLD.NUMBER = 0 AND NEW.NUMBER > 0 AND NOT EXISTS (SELECT 1 FROM INVOICERECORD "
    "WHERE INVOICE_ID = NEW.ID AND KIND = 'A' AND INVOICE_DATE = substr(NEW.ISSUED_ON, 9, 2) || "
    "'-' || substr(NEW.ISSUED_ON, 6, 2) || '-' || substr(NEW.ISSUED_ON, 1, 4)) "
    "BEGIN SELECT RAISE(ABORT, 'Una factura solo se emite con su registro de facturación'); END;",
    "CREATE TRIGGER RECORDHEAD_KEPT_DELETE BEFORE DELETE ON RECORDHEAD BEGIN "
    "SELECT RAISE(ABORT, 'El final de las cadenas de registros no se puede borrar'); END;",
    "CREATE TRIGGER RECORDHEAD_KEPT_UPDATE BEFORE UPDATE ON RECORDHEAD "
    "WHEN NEW.CHAIN <> OLD.CHAIN OR NEW.ISSUER_TAXCODE <> OLD.ISSUER_TAXCODE OR "
    "NEW.POSITION <= OLD.POSITION OR NOT ("
    "(NEW.CHAIN = 'R' AND EXISTS (SELECT 1 FROM INVOICERECORD WHERE ISSUER_TAXCODE = "
    "NEW.ISSUER_TAXCODE AND POSITION = NEW.POSITION AND HASH = NEW.HASH)) OR "
    "(NEW.CHAIN = 'E' AND EXISTS (SELECT 1 FROM RECORDEVENT WHERE ISSUER_TAXCODE = "
    "NEW.ISSUER_TAXCODE AND POSITION = NEW.POSITION AND HASH = NEW.HASH))) "
    "BEGIN SELECT RAISE(ABORT, 'El final de una cadena de registros solo avanza, hasta su nuevo "
    "último registro'); END;",
    "CREATE TRIGGER RECORDHEAD_KEPT_INSERT BEFORE INSERT ON RECORDHEAD WHEN NOT ("
    "(NEW.CHAIN = 'R' AND EXISTS (SELECT 1 FROM INVOICERECORD WHERE ISSUER_TAXCODE = "
    "NEW.ISSUER_TAXCODE AND POSITION = NEW.POSITION AND HASH = NEW.HASH)) OR "
    "(NEW.CHAIN = 'E' AND EXISTS (SELECT 1 FROM RECORDEVENT WHERE ISSUER_TAXCODE = "
    "NEW.ISSUER_TAXCODE AND POSITION = NEW.POSITION AND HASH = NEW.HASH))) "
    "BEGIN SELECT RAISE(ABORT, 'El final de una cadena de registros es uno de sus registros'); "
    "END;",
};
// On a server, the same guards (small letters: no type word for the schema's translation), and
// rights: whoever is not the tables' owner (a team member, whatever was granted) reads every
// row, but writes only drafts and their lines, and never a record, an event or a head. They
// issue, cancel and log through three functions the owner's rights run (security definer),
// which check what they are given: a record or an event goes right after the end of its chain,
// with the fingerprint of its fields; an invoice is issued as a draft of the series, with the
// next number of its year, not dated before the last one, and with its record.
inline const QStringList tChainServerGuards = {
    // A line is refused when the invoice it leaves or the one it goes to is issued.
    "create or replace function cuadrix_issued_invoice_line() returns trigger language plpgsql "
    "as $$ begin "
    "if (tg_op <> 'INSERT' and exists (select 1 from saledocument where number > 0 and code = "
    "old.saledocument_code)) or (tg_op <> 'DELETE' and exists (select 1 from saledocument where "
    "number > 0 and code = new.saledocument_code)) then "
    "raise exception 'La factura está emitida: sus líneas no se pueden cambiar' "
    "using errcode = '23001'; end if; "
    "if tg_op = 'DELETE' then return old; end if; return new; end $$;",
    "create function cuadrix_issued_with_record() returns trigger language plpgsql as $$ "
    "begin if new.number > 0 and (tg_op = 'INSERT' or old.number = 0) and not exists "
    "(select 1 from invoicerecord where invoice_id = new.id and kind = 'A' and invoice_date = "
    "substr(new.issued_on, 9, 2) || '-' || substr(new.issued_on, 6, 2) || '-' || "
    "substr(new.issued_on, 1, 4)) then "
    "raise exception 'Una factura solo se emite con su registro de facturación' "
    "using errcode = '23001'; end if; return new; end $$;",
    "create trigger saledocument_issued_with_record before insert or update on saledocument "
    "for each row execute function cuadrix_issued_with_record();",
    "create function cuadrix_issued_truncate() returns trigger language plpgsql as $$ "
    "begin if exists (select 1 from saledocument where number > 0) then "
    "raise exception 'Hay facturas emitidas: no se pueden borrar' using errcode = '23001'; "
    "end if; return null; end $$;",
    "create trigger saledocument_issued_truncate before truncate on saledocument "
    "for each statement execute function cuadrix_issued_truncate();",
    "create trigger saledocumentdata_issued_truncate before truncate on saledocumentdata "
    "for each statement execute function cuadrix_issued_truncate();",
    "create function cuadrix_record_head() returns trigger language plpgsql as $$ begin "
    "if tg_op = 'DELETE' then raise exception 'El final de las cadenas de registros no se puede "
    "borrar' using errcode = '23001'; end if; "
    "if tg_op = 'UPDATE' and (new.chain <> old.chain or new.issuer_taxcode <> "
    "old.issuer_taxcode or new.position <= old.position) then raise exception 'El final de una "
    "cadena de registros solo avanza, hasta su nuevo último registro' using errcode = '23001'; "
    "end if; "
    "if not ((new.chain = 'R' and exists (select 1 from invoicerecord where issuer_taxcode = "
    "new.issuer_taxcode and position = new.position and hash = new.hash)) or (new.chain = 'E' "
    "and exists (select 1 from recordevent where issuer_taxcode = new.issuer_taxcode and "
    "position = new.position and hash = new.hash))) then raise exception 'El final de una "
    "cadena de registros es uno de sus registros' using errcode = '23001'; end if; "
    "return new; end $$;",
    "create trigger recordhead_kept before insert or update or delete on recordhead "
    "for each row execute function cuadrix_record_head();",
    "create trigger recordhead_kept_truncate before truncate on recordhead "
    "for each statement execute function cuadrix_kept_record();",
    // The rights of those who do not own the tables.
    "alter table saledocument enable row level security;",
    "create policy cuadrix_read on saledocument for select using (true);",
    "create policy cuadrix_drafts_insert on saledocument for insert with check (number = 0);",
    "create policy cuadrix_drafts_update on saledocument for update using (number = 0) "
    "with check (number = 0);",
    "create policy cuadrix_drafts_delete on saledocument for delete using (number = 0);",
    "alter table saledocumentdata enable row level security;",
    "create policy cuadrix_read on saledocumentdata for select using (true);",
    "create policy cuadrix_drafts_insert on saledocumentdata for insert with check (not exists "
    "(select 1 from saledocument d where d.code = saledocument_code and d.number > 0));",
    "create policy cuadrix_drafts_update on saledocumentdata for update using (not exists "
    "(select 1 from saledocument d where d.code = saledocument_code and d.number > 0)) "
    "with check (not exists (select 1 from saledocument d where d.code = saledocument_code and "
    "d.number > 0));",
    "create policy cuadrix_drafts_delete on saledocumentdata for delete using (not exists "
    "(select 1 from saledocument d where d.code = saledocument_code and d.number > 0));",
    "alter table invoicerecord enable row level security;",
    "create policy cuadrix_read on invoicerecord for select using (true);",
    "alter table recordevent enable row level security;",
    "create policy cuadrix_read on recordevent for select using (true);",
    "alter table recordhead enable row level security;",
    "create policy cuadrix_read on recordhead for select using (true);",
    // A value as its fingerprint takes it (trimmed), and the fingerprint (Records).
    "create function cuadrix_hashed(t text) returns text language sql immutable as "
    "$$ select regexp_replace(coalesce(t, ''), '^[[:space:]]+|[[:space:]]+$', '', 'g') $$;",
    "create function cuadrix_fingerprint(t text) returns text language sql immutable as "
    "$$ select upper(encode(sha256(convert_to(t, 'UTF8')), 'hex')) $$;",
    // Where the next row of a chain goes and what it chains to (RecordChain::next).
    "create function cuadrix_chain_next(p_chain text, p_issuer text, out next_position bigint, "
    "out next_previous text) language plpgsql stable security definer "
    "set search_path = public, pg_temp as $$ "
    "declare head_position bigint; head_hash text; last_position bigint; last_hash text; begin "
    "select h.position, h.hash into head_position, head_hash from recordhead h "
    "where h.chain = p_chain and h.issuer_taxcode = p_issuer; "
    "if p_chain = 'R' then select r.position, r.hash into last_position, last_hash from "
    "invoicerecord r where r.issuer_taxcode = p_issuer order by r.position desc limit 1; "
    "else select e.position, e.hash into last_position, last_hash from recordevent e "
    "where e.issuer_taxcode = p_issuer order by e.position desc limit 1; end if; "
    "if head_position is not null and (last_position is null or head_position >= "
    "last_position) then next_position := head_position + 1; next_previous := head_hash; "
    "elsif last_position is not null then next_position := last_position + 1; "
    "next_previous := last_hash; else next_position := 1; next_previous := ''; end if; "
    "end $$;",
    "create function cuadrix_append_record(p_issuer text, p_position bigint, p_kind text, "
    "p_invoice bigint, p_number text, p_date text, p_type text, p_tax text, p_total text, "
    "p_previous text, p_moment text, p_hash text, p_reason text, p_xml text, p_printed text, "
    "p_createdby text) returns void language plpgsql security definer "
    "set search_path = public, pg_temp as $$ "
    "declare expected record; hashed text; begin "
    "select * into expected from cuadrix_chain_next('R', p_issuer); "
    "if p_position <> expected.next_position or coalesce(p_previous, '') <> "
    "expected.next_previous then raise exception 'El registro de facturación no va detrás del "
    "último de su cadena' using errcode = '23001'; end if; "
    "if p_kind = 'A' then hashed := 'IDEmisorFactura=' || cuadrix_hashed(p_issuer) || "
    "'&NumSerieFactura=' || cuadrix_hashed(p_number) || '&FechaExpedicionFactura=' || "
    "cuadrix_hashed(p_date) || '&TipoFactura=' || cuadrix_hashed(p_type) || '&CuotaTotal=' || "
    "cuadrix_hashed(p_tax) || '&ImporteTotal=' || cuadrix_hashed(p_total) || '&Huella=' || "
    "cuadrix_hashed(p_previous) || '&FechaHoraHusoGenRegistro=' || cuadrix_hashed(p_moment); "
    "elsif p_kind = 'N' then hashed := 'IDEmisorFacturaAnulada=' || cuadrix_hashed(p_issuer) || "
    "'&NumSerieFacturaAnulada=' || cuadrix_hashed(p_number) || "
    "'&FechaExpedicionFacturaAnulada=' || cuadrix_hashed(p_date) || '&Huella=' || "
    "cuadrix_hashed(p_previous) || '&FechaHoraHusoGenRegistro=' || cuadrix_hashed(p_moment); "
    "else raise exception 'Un registro de facturación es de alta o de anulación' "
    "using errcode = '23001'; end if; "
    "if p_hash is distinct from cuadrix_fingerprint(hashed) then raise exception 'La huella del "
    "registro de facturación no corresponde a sus datos' using errcode = '23001'; end if; "
    "if p_kind = 'A' and not exists (select 1 from saledocument d where d.id = p_invoice and "
    "(d.number = 0 or exists (select 1 from invoicerecord r where r.invoice_id = p_invoice and "
    "r.kind = 'A'))) then raise exception 'Solo se registra la emisión de una factura que se "
    "emite' using errcode = '23001'; end if; "
    "if p_kind = 'N' and not exists (select 1 from saledocument d where d.id = p_invoice and "
    "d.number > 0) then raise exception 'Solo se anula una factura emitida' "
    "using errcode = '23001'; end if; "
    "insert into invoicerecord (issuer_taxcode, position, kind, invoice_id, invoice_number, "
    "invoice_date, invoice_type, tax_total, total, previous_hash, generated_at, hash, reason, "
    "record_xml, printed_hash, createdby) values (p_issuer, p_position, p_kind, p_invoice, "
    "p_number, p_date, p_type, p_tax, p_total, coalesce(p_previous, ''), p_moment, p_hash, "
    "p_reason, p_xml, p_printed, p_createdby); "
    "insert into recordhead (chain, issuer_taxcode, position, hash, invoice_number, "
    "invoice_date, generated_at) values ('R', p_issuer, p_position, p_hash, p_number, p_date, "
    "p_moment) on conflict (chain, issuer_taxcode) do update set position = excluded.position, "
    "hash = excluded.hash, invoice_number = excluded.invoice_number, invoice_date = "
    "excluded.invoice_date, generated_at = excluded.generated_at; end $$;",
    "create function cuadrix_append_event(p_issuer text, p_position bigint, p_producer text, "
    "p_producer_id text, p_system text, p_version text, p_installation text, p_type text, "
    "p_previous text, p_moment text, p_hash text, p_detail text, p_xml text, p_data text, "
    "p_finding text, p_createdby text) returns void language plpgsql security definer "
    "set search_path = public, pg_temp as $$ "
    "declare expected record; begin "
    "select * into expected from cuadrix_chain_next('E', p_issuer); "
    "if p_position <> expected.next_position or coalesce(p_previous, '') <> "
    "expected.next_previous then raise exception 'El registro de eventos no va detrás del "
    "último de su cadena' using errcode = '23001'; end if; "
    "if p_hash is distinct from cuadrix_fingerprint('NIF=' || cuadrix_hashed(p_producer) || "
    "'&ID=' || cuadrix_hashed(p_producer_id) || '&IdSistemaInformatico=' || "
    "cuadrix_hashed(p_system) || '&Version=' || cuadrix_hashed(p_version) || "
    "'&NumeroInstalacion=' || cuadrix_hashed(p_installation) || '&NIF=' || "
    "cuadrix_hashed(p_issuer) || '&TipoEvento=' || cuadrix_hashed(p_type) || '&HuellaEvento=' || "
    "cuadrix_hashed(p_previous) || '&FechaHoraHusoGenEvento=' || cuadrix_hashed(p_moment)) "
    "then raise exception 'La huella del registro de eventos no corresponde a sus datos' "
    "using errcode = '23001'; end if; "
    "insert into recordevent (issuer_taxcode, position, producer_taxcode, producer_id, "
    "system_id, system_version, installation, event_type, previous_hash, generated_at, hash, "
    "detail, event_xml, event_data, finding, createdby) values (p_issuer, p_position, "
    "p_producer, p_producer_id, p_system, p_version, p_installation, p_type, "
    "coalesce(p_previous, ''), p_moment, p_hash, p_detail, p_xml, p_data, p_finding, "
    "p_createdby); "
    "insert into recordhead (chain, issuer_taxcode, position, hash, event_type, generated_at) "
    "values ('E', p_issuer, p_position, p_hash, p_type, p_moment) on conflict (chain, "
    "issuer_taxcode) do update set position = excluded.position, hash = excluded.hash, "
    "event_type = excluded.event_type, generated_at = excluded.generated_at; end $$;",
    "create function cuadrix_issue_invoice(p_id bigint, p_series text, p_fiscal_year bigint, "
    "p_number bigint, p_issued_on text, p_issuer_name text, p_issuer_taxcode text, "
    "p_issuer_address text, p_customer_name text, p_customer_taxcode text, "
    "p_customer_address text, p_customer_id_type text, p_customer_country text, "
    "p_base double precision, p_tax_amount double precision, p_total double precision, "
    "p_due_amount double precision, p_revision bigint, p_revised_at text, p_revised_by text) "
    "returns void language plpgsql security definer set search_path = public, pg_temp as $$ "
    "declare draft_series text; last_day text; highest bigint; begin "
    "select btrim(d.series) into draft_series from saledocument d where d.id = p_id and "
    "d.number = 0 for update; "
    "if not found then raise exception 'La factura ya no es un borrador' "
    "using errcode = '23001'; end if; "
    "if btrim(coalesce(p_series, '')) <> coalesce(draft_series, '') then raise exception 'La "
    "serie no es la del borrador' using errcode = '23001'; end if; "
    "if p_issued_on !~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}$' or p_fiscal_year <> "
    "substr(p_issued_on, 1, 4)::bigint then raise exception 'La fecha de la factura no es "
    "la de su año' using errcode = '23001'; end if; "
    "if p_issued_on > to_char(now() at time zone 'Europe/Madrid', 'YYYY-MM-DD') then raise "
    "exception 'La fecha de la factura es posterior a hoy' using errcode = '23001'; end if; "
    "select max(d.issued_on) into last_day from saledocument d where btrim(d.series) = "
    "draft_series and d.number > 0; "
    "if last_day is not null and p_issued_on < last_day then raise exception 'La fecha es "
    "anterior a la de la última factura emitida de la serie' using errcode = '23001'; end if; "
    "select coalesce(max(d.number), 0) into highest from saledocument d where btrim(d.series) = "
    "draft_series and d.fiscal_year = p_fiscal_year; "
    "if p_number <> highest + 1 then raise exception 'El número no es el siguiente de la serie' "
    "using errcode = '23001'; end if; "
    "update saledocument set series = draft_series, fiscal_year = p_fiscal_year, number = "
    "p_number, issued_on = p_issued_on, issuer_name = p_issuer_name, issuer_taxcode = "
    "p_issuer_taxcode, issuer_address = p_issuer_address, customer_name = p_customer_name, "
    "customer_taxcode = p_customer_taxcode, customer_address = p_customer_address, "
    "customer_id_type = p_customer_id_type, customer_country = p_customer_country, base = "
    "p_base, tax_amount = p_tax_amount, total = p_total, price = p_total, due_amount = "
    "p_due_amount, revision = p_revision, revised_at = p_revised_at, revised_by = p_revised_by "
    "where id = p_id and number = 0; end $$;",
};

// Creates the master database's tables on an open connection: ENTERPRISES when missing (and
// the server columns a list written before them lacks), then DBINFO with its version row
// when DBINFO is missing. Logs and returns false on the
// first failing statement.
bool initMaster(QSqlDatabase db);

// Runs every statement of dbTables on an open connection. A statement that fails (a table
// that already exists) is skipped and the next one runs. This builds a file of version 0;
// CompanySchema's steps take it further.
void buildCompany(QSqlDatabase db);

// Writes the version row on an open connection.
bool writeVersionRow(QSqlDatabase db);

} // namespace Schema
