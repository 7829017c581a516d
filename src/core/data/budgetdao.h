#pragma once

#include <QDate>
#include <QString>
#include <QVector>

// Budgets (sale proposals): headers in SALEPROPOSAL, lines in SALEPROPOSALDATA.
class BudgetDAO
{
public:
    struct Data
    {
        int id = 0;
        QString type;
        QString code;
        QString title;
        int version = 1;
        QString customerCode;
        QString customerName;
        QString projectCode;
        QString projectTitle;
        double cost = 0.0;
        double price = 0.0;
        int tax = 0;
        QString state;
        int stateNumber = 0;
        QString description;
        QDate createdAt;
        QDate validUntil;
        QDate deliveryDate;
        QString createdBy;
    };

    struct LineData
    {
        int id = 0; // position in the budget (1, 2, ...); 0: after the last one stored
        QString documentCode;
        int version = 1;
        QString nodeIndex;
        QString elementCode;
        QString elementType;
        int elementIndex = 0; // the parent line's id; 0 for a top-level line
        QString elementTitle;
        QString elementDescription;
        double unitAmount = 1.0;
        double totalAmount = 1.0;
        QString unit;
        double price = 0.0;
        double benefit = 0.0;
        double discount = 0.0;
        double tax = 0.0;
        bool print = true;
        QDate createdAt;
        QString createdBy;
    };

    BudgetDAO() = delete;

    static bool create(const Data &d);
    static bool read(int id, Data &d);
    static bool readByCode(const QString &code, Data &d);
    static bool update(const Data &d);
    static bool remove(int id);
    static bool exists(const QString &code);
    static bool createLine(const LineData &l);
    static bool removeLines(const QString &code);
    static QVector<int> getAllIds();
    static QVector<Data> getAll();
    static QVector<LineData> getLines(const QString &code);

    // The next code to propose, "(PRO<n>)" after the highest stored ID, skipping codes in use;
    // empty when the table cannot be read.
    static QString proposeCode();
    // A copy of a budget and all its lines under another code, in one transaction.
    static bool duplicate(const QString &code, const QString &newCode);
    // A budget and its lines together, in one transaction.
    static bool removeWithLines(const QString &code);
};
