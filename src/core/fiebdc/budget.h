#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

// What a FIEBDC-3 (BC3) file holds, as read: the target of an import. A plain, movable value.
struct Budget
{
    QString fileName;

    struct Header
    {
        QString owner;
        QString format;
        QDate formatDate;
        QString program;
        QStringList labels; // CABECERA \ ROTULO_IDENTIFICACION ...
        QString charset;
        QString comment;
        QString informationType;
        QString certificationNumber;
        QDate certificationDate;
    } header;

    // The K record: decimals and percentages.
    struct Settings
    {
        QStringList decimals;    // DN \ DD \ DS \ DR \ DI \ DP \ DC \ DM \ DIVISA (field 1)
        QStringList percentages; // CI \ GG \ BI \ BAJA \ IVA (field 2)
        QStringList decimals2;   // the fuller list of field 3, when present
        bool present = false;
    } settings;

    struct Decomposition
    {
        QString code; // without the chapter marks
        double factor = 1.0;
        double yield = 1.0;
        QStringList percentageCodes;
    };

    // One line of a measurement sheet, its sub-fields as the file gives them (the comment
    // untouched, with its "#" and BIM identifiers if any; the others trimmed).
    struct MeasureLine
    {
        QString type;
        QString comment;
        QString units;
        QString length;
        QString width;
        QString height;
        int record = 0; // the ~M or ~N record it comes from
    };

    struct Measurement
    {
        QString parent; // empty for a measurement outside the structure
        QString child;
        QVector<int> position; // the path from the root, or the place in the parent's lines
        double total = 0.0;
        QVector<MeasureLine> lines;
        QString label;
        int record = 0; // the ~M record (or the first ~N one)
    };

    struct Concept
    {
        QString code;        // without the chapter marks "#" / "##"
        QStringList aliases; // further codes of the C record
        bool chapter = false;
        bool root = false;
        bool defined = false;    // a C record was read for it
        bool referenced = false; // a decomposition names it
        QString unit;
        QString summary;
        QVector<double> prices;
        QVector<QDate> dates;
        QString type;
        QString text;
        QVector<Decomposition> decomposition;
    };

    struct Record
    {
        int number = 0; // 1 for the first record of the file
        QString type;
        QStringList fields;
    };

    struct Warning
    {
        int record = 0;
        QString message;
    };

    QHash<QString, Concept> concepts; // by code without the chapter marks
    QVector<QString> order;           // codes in the order their C records come, each once
    QString root;                     // code of the root concept, when the file has one
    int cutAtRecord = 0;              // the last record, when the file seems cut short there
    QVector<Measurement> measurements;
    QVector<Record> others; // records of types the reader keeps as they are
    QVector<Warning> warnings;

    int decompositionLines() const;
    int texts() const;
};
