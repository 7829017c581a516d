#pragma once

#include "budget.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <functional>

struct BytesSource;
class FieldDecoder;

// How a file is read. The bytes come in blocks of 4 MB; a first look learns whether the text is
// UTF-8 and refuses, from the first 64 KB, what is no BC3 file at all (`refusal`: an image, a
// PDF, an archive, an Office document, a SQLite database, UTF-16 text, more than 5 % control
// bytes, or a first record that is not ~V), so the window's import and the command line refuse
// alike, with the reason. The character set is the header's field 5 (ANSI, 850, 437; 850 when
// none is said; UTF-8 whenever the bytes are UTF-8, whatever the header says). Records are cut
// at "~" and fields at "|" on the bytes (the separators are ASCII in every character set read),
// each field loses its trailing blanks and line ends (the result of the two cleaning
// expressions of `eraseControlCharacters`, tested against each other) and is decoded once.
// V, K, C, D, Y, T, M and N fill the `Budget` (concepts by code without "#"/"##"); other
// types are kept raw and logged once per type with their count. A problem is a warning with its
// record's number (a number that is not finite is one, and counts as 0); a file whose last
// record does not end with "|" is flagged (`Budget::cutAtRecord`). Nothing in the input stops
// the reader once it is read.

// Reads FIEBDC-3 (BC3) files: records start with "~", fields are separated by "|" and
// sub-fields by "\". The reader decodes the file in its declared character set, cleans it,
// cuts it into records and fills a Budget with what they hold.
class FIEBDC
{
public:
    FIEBDC(QString fileName, Budget *budget);

    void initializePatterns();
    void readFile(Budget *budget, QString fileName);
    void cancel();
    bool isCancelled() const { return cancelled; }

    QString eraseControlCharacters(const QString &text);
    void parseRecord(const QString &record);
    void parseV(QStringList fields);
    QDate parseDate(const QString &text);
    bool validateCode(const QString &code);

    enum class Result { Read, Cancelled, Failed };
    // Reads the file into the budget. On failure `error` says why, in Spanish.
    Result read(QString *error = nullptr);
    // Reads BC3 bytes already in memory (the file's content).
    Result readBytes(QByteArray bytes, QString *error = nullptr);
    // Why a file that starts with `head` is not a BC3 file, in Spanish ("es una imagen PNG"),
    // or empty when it may be one: text (no image, archive or other binary content) whose
    // first record is ~V, the file's property and version. `whole`: `head` is the whole
    // file. Both read() and readBytes() refuse such a file with this reason.
    static QString refusal(const QByteArray &head, bool whole);
    // Called between records with the bytes done and the total.
    void setProgress(std::function<void(qint64 done, qint64 total)> progress);
    // How many bytes of a file are read at a time (4 MB); a record longer than that is
    // still read whole.
    void setBlockSize(qint64 bytes);

    QString currentFormat() const { return format; }
    QString currentCharset() const { return charset; }
    const QMap<QString, QRegularExpression> &patternTable() const { return patterns; }

    // The codec that decodes a declared character set ("ANSI", "850", "437"); 850 otherwise.
    QString codecFor(const QString &declared) const;
    // The records and fields of a text, cut and cleaned as the bulk path of a read does (read
    // as Latin-1): the same fields as eraseControlCharacters followed by a split at "~" and "|".
    static QVector<QStringList> splitRecords(const QByteArray &latin1);

private:
    // The fields of one record, in a buffer the reader reuses from record to record.
    struct Fields
    {
        const QString *data;
        int count;
        int size() const { return count; }
        const QString &at(int i) const { return data[i]; }
        QStringList list() const;
    };

    Result parse(BytesSource &source, QString *error);
    // The records of the bytes, decoded and dispatched one by one; `cut`: the last record
    // ends without a separator; `stopped`: cancelled. False when the bytes cannot be read.
    bool readRecords(BytesSource &source, const FieldDecoder &decode, bool *cut, bool *stopped,
                     QString *error);
    // What a read tells at its end: a file cut short, codes used but never defined.
    void checkRead(bool cut);
    void dispatch(const Fields &fields);
    void parseHeader(const Fields &fields);
    void parseK(const Fields &fields);
    void parseC(const Fields &fields);
    void parseD(const Fields &fields, bool add);
    void parseT(const Fields &fields);
    void parseM(const Fields &fields, bool add);
    void keep(const Fields &fields);
    // Logs the records of types not read, once per type.
    void reportUnread();
    double number(const QString &text, const char *what);
    double number(const QStringRef &text, const char *what);
    void warn(const QString &message);
    Budget::Concept &concept(const QString &code);
    // The same, for a code already trimmed and without its chapter marks.
    Budget::Concept &bareConcept(const QString &key);

    Budget *budget;
    QString fileName;
    bool cancelled;
    QStringList versions;
    QMap<QString, QString> charsets;
    QString format;
    QString charset;
    QMap<QString, QRegularExpression> patterns;

    int m_record = 0;
    QHash<QString, int> m_unread; // records kept as they are, by type
    int m_empty = 0;              // records without a type
    qint64 m_blockSize = 4 << 20;
    std::function<void(qint64, qint64)> m_progress;
};

// A code without the chapter and root marks ("#", "##") at its end.
QString bareCode(const QString &code);
