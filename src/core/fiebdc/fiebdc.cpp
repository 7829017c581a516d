#include "fiebdc.h"

#include "core/base/log.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTextCodec>

#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

namespace {
QDate dateFromDigits(const QStringRef &input);
}

QString bareCode(const QString &code)
{
    int end = code.size();
    while (end > 0 && code.at(end - 1) == QLatin1Char('#'))
        --end;
    return code.left(end);
}

int Budget::decompositionLines() const
{
    int lines = 0;
    for (const Concept &c : concepts)
        lines += c.decomposition.size();
    return lines;
}

int Budget::texts() const
{
    int count = 0;
    for (const Concept &c : concepts)
        count += c.text.isEmpty() ? 0 : 1;
    return count;
}

FIEBDC::FIEBDC(QString fileName, Budget *budget)
    : budget(budget)
    , fileName(fileName)
    , cancelled(false)
    , versions({"FIEBDC-3/95", "FIEBDC-3/98", "FIEBDC-3/2002", "FIEBDC-3/2004", "FIEBDC-3/2007"})
    , charsets({{"ANSI", "cp1252"}, {"850", "850"}, {"437", "cp437"}})
    , format("FIEBDC-3/2007")
    , charset("850")
{
    if (budget)
        budget->fileName = fileName;
    initializePatterns();
}

void FIEBDC::initializePatterns()
{
    const QMap<QString, QString> expressions = {
        {"control_tilde", "((\\r\\n)| |\\t)+~"},
        {"control_vbar", "((\\r\\n)| |\\t)+\\|"},
        {"control_backslash", "((\\r\\n)| |\\t)+\\\\"},
        {"valid_code", QString::fromUtf8("[^A-Za-z0-9ñÑ.$#%&_]")},
        {"special_char", "[#%&]"},
        {"no_float", "[^\\-0-9.]"},
        {"formula", ".*[^0123456789\\.()\\+\\-\\*/\\^abcdp ].*"},
        {"comment", "#.*\\r\\n"},
        {"empty_line", "(\\r\\n) *\\r\\n"},
        {"space_before_backslash", "( )+\\\\"},
        {"space_after_backslash", "\\\\( )+"},
        {"end_oper", "(\\+|-|\\*|/|/^|@|&|<|>|<=|>=|=|!) *\\r\\n"},
        {"matricial_var", QString::fromUtf8("(\\r\\n *[%|\\$][A-ZÑ].*=.*, ) *\\r\\n")},
        {"descomposition", "^([^:]+):(.*)$"},
        {"var", QString::fromUtf8("^([$%][A-ZÑ][()0-9, ]*)=(.*)$")},
        {"after_first_tilde", "^[^~]*~"},
        {"end_control", "((\\r\\n)| |\\t)+$"},
        // A text that opens a list of sub-fields with a backslash and never closes it.
        {"start_noend_backslash", "^\\\\[^\\\\]*$"},
    };
    QMap<QString, QRegularExpression> compiled;
    for (auto it = expressions.constBegin(); it != expressions.constEnd(); ++it)
        compiled.insert(it.key(), QRegularExpression(it.value()));
    patterns = compiled;
}

void FIEBDC::readFile(Budget *newBudget, QString newFileName)
{
    if (newBudget)
        budget = newBudget;
    if (!newFileName.isEmpty())
        fileName = newFileName;
}

void FIEBDC::cancel()
{
    cancelled = true;
}

void FIEBDC::setProgress(std::function<void(qint64, qint64)> progress)
{
    m_progress = std::move(progress);
}

QString FIEBDC::eraseControlCharacters(const QString &text)
{
    QString result = text;
    result.replace(patterns.value("control_tilde"), QStringLiteral("~"));
    result.replace(patterns.value("control_vbar"), QStringLiteral("|"));
    return result;
}

QString FIEBDC::codecFor(const QString &declared) const
{
    return charsets.value(declared.trimmed().toUpper(), QStringLiteral("850"));
}

QStringList FIEBDC::Fields::list() const
{
    QStringList result;
    result.reserve(count);
    for (int i = 0; i < count; ++i)
        result << data[i];
    return result;
}

void FIEBDC::parseRecord(const QString &record)
{
    const QVector<QString> fields = record.split(QLatin1Char('|')).toVector();
    if (fields.isEmpty())
        return;
    dispatch({fields.constData(), fields.size()});
}

void FIEBDC::dispatch(const Fields &fields)
{
    const QString &first = fields.at(0);
    const QStringRef type = first.size() == 1 ? QStringRef(&first) : first.midRef(0).trimmed();
    const char letter = type.size() == 1 ? type.at(0).toLatin1() : '\0';
    switch (letter) {
    case 'V':
        parseV(fields.list());
        parseHeader(fields);
        break;
    case 'C':
        parseC(fields);
        break;
    case 'D':
    case 'Y':
        parseD(fields, letter == 'Y');
        break;
    case 'T':
        parseT(fields);
        break;
    case 'K':
        parseK(fields);
        break;
    case 'M':
    case 'N':
        parseM(fields, letter == 'N');
        break;
    default:
        // A record with no type holds nothing (a "~~" or a file of marks); others are kept as
        // they are. Either is told in the log once, with how many there were.
        if (type.isEmpty()) {
            ++m_empty;
            break;
        }
        keep(fields);
    }
}

void FIEBDC::reportUnread()
{
    for (auto it = m_unread.constBegin(); it != m_unread.constEnd(); ++it)
        qCDebug(lcBc3).noquote()
            << QStringLiteral("Unknown record type: \"%1\" in %2 records").arg(it.key()).arg(*it);
    if (m_empty > 0)
        qCDebug(lcBc3).noquote() << QStringLiteral("Records without a type: %1").arg(m_empty);
    m_unread.clear();
    m_empty = 0;
}

void FIEBDC::parseV(QStringList fields)
{
    // Only the format's version is required; the fields after it may be left out.
    const QString version = fields.value(2).trimmed();
    if (version.isEmpty()) {
        qCWarning(lcBc3) << "'V' record without the format's version:" << fields;
        return;
    }
    const QStringList parts = version.split(QLatin1Char('\\'));
    format = parts.at(0);
    qCDebug(lcBc3) << "File format set to:" << format;
    if (parts.size() > 1) {
        const QDate date = parseDate(parts.at(1));
        if (date.isValid())
            qCDebug(lcBc3) << "Parsed version date:" << date;
    }
}

QDate FIEBDC::parseDate(const QString &input)
{
    return dateFromDigits(QStringRef(&input));
}

namespace {
// DDMMYYYY, DDMMYY, MMYY or YY, with a leading zero left out; dates are built from numbers
// (parsing a date text through the date-time parser consults the time zone on every call).
QDate dateFromDigits(const QStringRef &input)
{
    if (input.isEmpty() || input.size() > 8)
        return QDate();
    for (const QChar c : input) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return QDate();
    }
    const int pad = input.size() % 2;
    const int size = input.size() + pad;
    auto digit = [&](int at) { return at < pad ? 0 : input.at(at - pad).unicode() - '0'; };
    auto two = [&](int at) { return digit(at) * 10 + digit(at + 1); };
    auto year = [&two](int at) {
        const int yy = two(at);
        return (yy > 79 ? 1900 : 2000) + yy;
    };
    auto date = [](int y, int m, int d) {
        return QDate::isValid(y, m, d) ? QDate(y, m, d) : QDate();
    };
    switch (size) {
    case 8:
        return date(two(4) * 100 + two(6), two(2), two(0));
    case 6:
        return date(year(4), two(2), two(0));
    case 4:
        return date(year(2), two(0), 1);
    case 2:
        return date(year(0), 1, 1);
    default:
        return QDate();
    }
}
} // namespace

bool FIEBDC::validateCode(const QString &code)
{
    const QRegularExpression valid("^[A-Z0-9]+$");
    return valid.match(code).hasMatch();
}

void FIEBDC::warn(const QString &message)
{
    if (budget)
        budget->warnings.append({m_record, message});
}

double FIEBDC::number(const QStringRef &text, const char *what)
{
    const QStringRef t = text.trimmed();
    if (t.isEmpty())
        return 0.0;
    // Plain decimals ("-12.345"), nearly every number of a file, are read from their bytes;
    // both ways give the nearest double. Anything else goes through Qt's reading.
    char bytes[32];
    const int n = t.size();
    bool plain = n < int(sizeof bytes);
    bool digits = false;
    bool point = false;
    for (int i = 0; plain && i < n; ++i) {
        const ushort c = t.at(i).unicode();
        if (c >= '0' && c <= '9')
            digits = true;
        else if (c == '.' && !point && digits)
            point = true;
        else if (!(c == '-' && i == 0))
            plain = false;
        bytes[i] = char(c);
    }
    if (plain && digits && bytes[n - 1] != '.') {
        double value = 0.0;
        const auto read = std::from_chars(bytes, bytes + n, value);
        if (read.ec == std::errc() && read.ptr == bytes + n)
            return value;
    }
    bool ok = false;
    const double value = t.toDouble(&ok);
    // "nan", "inf" and numbers past the largest double are no amounts.
    if (ok && std::isfinite(value))
        return value;
    warn(QStringLiteral("número no válido «%1» en %2; se toma 0")
             .arg(t.toString(), QString::fromLatin1(what)));
    return 0.0;
}

double FIEBDC::number(const QString &text, const char *what)
{
    return number(QStringRef(&text), what);
}

Budget::Concept &FIEBDC::concept(const QString &code)
{
    return bareConcept(bareCode(code.trimmed()));
}

Budget::Concept &FIEBDC::bareConcept(const QString &key)
{
    auto it = budget->concepts.find(key);
    if (it == budget->concepts.end()) {
        it = budget->concepts.insert(key, Budget::Concept());
        it->code = key;
    }
    return *it;
}

namespace {
template<typename List> QString field(const List &fields, int i)
{
    return i < fields.size() ? fields.at(i) : QString();
}

QStringList subfields(const QString &text)
{
    QStringList parts = text.split(QLatin1Char('\\'));
    for (QString &part : parts)
        part = part.trimmed();
    while (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    return parts;
}
} // namespace

void FIEBDC::parseHeader(const Fields &fields)
{
    if (!budget)
        return;
    Budget::Header &h = budget->header;
    h.owner = field(fields, 1).trimmed();
    const QStringList version = subfields(field(fields, 2));
    h.format = version.value(0);
    h.formatDate = parseDate(version.value(1));
    h.program = field(fields, 3).trimmed();
    h.labels = subfields(field(fields, 4));
    h.charset = field(fields, 5).trimmed();
    h.comment = field(fields, 6).trimmed();
    h.informationType = field(fields, 7).trimmed();
    h.certificationNumber = field(fields, 8).trimmed();
    h.certificationDate = parseDate(field(fields, 9).trimmed());
}

void FIEBDC::parseK(const Fields &fields)
{
    if (!budget)
        return;
    Budget::Settings &k = budget->settings;
    k.present = true;
    k.decimals = field(fields, 1).split(QLatin1Char('\\'));
    k.percentages = field(fields, 2).split(QLatin1Char('\\'));
    k.decimals2 = field(fields, 3).split(QLatin1Char('\\'));
}

void FIEBDC::parseC(const Fields &fields)
{
    if (!budget)
        return;
    // Most concepts have one code: no list of sub-fields for them.
    const QString first = field(fields, 1);
    const bool several = first.contains(QLatin1Char('\\'));
    const QStringList codes = several ? subfields(first) : QStringList();
    const QString main = several ? codes.value(0) : first.trimmed();
    if (main.isEmpty()) {
        warn(QStringLiteral("registro C sin código; se omite"));
        return;
    }
    Budget::Concept &c = concept(main);
    if (!c.defined)
        budget->order.append(c.code);
    c.defined = true;
    c.root = main.endsWith(QLatin1String("##"));
    c.chapter = !c.root && main.endsWith(QLatin1Char('#'));
    if (c.root)
        budget->root = c.code;
    c.aliases.clear();
    for (int i = 1; i < codes.size(); ++i) {
        if (!codes.at(i).isEmpty())
            c.aliases << bareCode(codes.at(i));
    }
    c.unit = field(fields, 2).trimmed();
    c.summary = field(fields, 3).trimmed();
    // Each of prices and dates is one value in most files: no list of views for those.
    auto eachSubfield = [](const QString &text, auto &&take) {
        if (!text.contains(QLatin1Char('\\'))) {
            take(QStringRef(&text));
            return;
        }
        for (const QStringRef &part : text.splitRef(QLatin1Char('\\')))
            take(part);
    };
    c.prices.clear();
    eachSubfield(field(fields, 4), [&](const QStringRef &price) {
        if (!price.trimmed().isEmpty())
            c.prices << number(price, "un precio");
    });
    c.dates.clear();
    eachSubfield(field(fields, 5), [&](const QStringRef &date) {
        const QStringRef trimmed = date.trimmed();
        if (!trimmed.isEmpty())
            c.dates << dateFromDigits(trimmed);
    });
    c.type = field(fields, 6).trimmed();
}

void FIEBDC::parseD(const Fields &fields, bool add)
{
    if (!budget)
        return;
    const QString parent = field(fields, 1).trimmed();
    if (bareCode(parent).isEmpty()) {
        warn(QStringLiteral("descomposición sin concepto padre; se omite"));
        return;
    }
    // The fuller field 3 (with percentage codes) when the file has it, else field 2.
    const bool withPercentages = !field(fields, 3).trimmed().isEmpty();
    // The sub-fields as views of the field, trimmed, without the empty ones at the end: a
    // string is made only for each line's code.
    const QString list = field(fields, withPercentages ? 3 : 2);
    QVector<QStringRef> parts = list.splitRef(QLatin1Char('\\'));
    for (QStringRef &part : parts)
        part = part.trimmed();
    while (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    const int group = withPercentages ? 4 : 3;
    auto part = [&parts](int i) { return i < parts.size() ? parts.at(i) : QStringRef(); };
    QVector<Budget::Decomposition> lines;
    lines.reserve((parts.size() + group - 1) / group);
    for (int i = 0; i < parts.size(); i += group) {
        Budget::Decomposition line;
        QStringRef code = parts.at(i);
        while (code.endsWith(QLatin1Char('#')))
            code.chop(1);
        line.code = code.toString();
        if (line.code.isEmpty())
            continue;
        const QStringRef factor = part(i + 1);
        const QStringRef yield = part(i + 2);
        line.factor = factor.isEmpty() ? 1.0 : number(factor, "un factor");
        line.yield = yield.isEmpty() ? 1.0 : number(yield, "un rendimiento");
        if (withPercentages)
            line.percentageCodes =
                part(i + 3).toString().split(QLatin1Char(';'), Qt::SkipEmptyParts);
        bareConcept(line.code).referenced = true;
        lines.append(std::move(line));
    }
    Budget::Concept &c = concept(parent);
    if (add)
        c.decomposition += lines;
    else
        c.decomposition = std::move(lines);
}

void FIEBDC::parseT(const Fields &fields)
{
    if (!budget)
        return;
    const QString code = field(fields, 1).trimmed();
    if (bareCode(code).isEmpty()) {
        warn(QStringLiteral("texto sin concepto; se omite"));
        return;
    }
    // The field's trailing blanks are already gone; other white space at its end goes too.
    const QString text = field(fields, 2);
    int length = text.size();
    while (length > 0 && text.at(length - 1).isSpace())
        --length;
    concept(code).text = length == text.size() ? text : text.left(length);
}

void FIEBDC::parseM(const Fields &fields, bool add)
{
    if (!budget)
        return;
    const QStringList codes = field(fields, 1).split(QLatin1Char('\\'));
    Budget::Measurement m;
    if (codes.size() >= 2) {
        m.parent = bareCode(codes.at(0).trimmed());
        m.child = bareCode(codes.at(1).trimmed());
    } else {
        m.child = bareCode(codes.value(0).trimmed());
    }
    if (m.child.isEmpty()) {
        warn(QStringLiteral("medición sin concepto; se omite"));
        return;
    }
    for (const QString &position : subfields(field(fields, 2)))
        m.position << position.toInt();
    m.total = number(field(fields, 3), "una medición total");
    m.record = m_record;
    // Six sub-fields a line: type, comment, units, length, width, height. The comment is kept
    // as it is (with a "#" and the BIM identifiers after it, when the file gives them). A
    // last line that leaves out its empty sub-fields is still a line; the empty text after
    // the closing backslash is none.
    const QStringList parts = field(fields, 4).split(QLatin1Char('\\'));
    auto part = [&parts](int i) { return i < parts.size() ? parts.at(i) : QString(); };
    for (int i = 0; i < parts.size(); i += 6) {
        if (i + 5 >= parts.size()) {
            bool empty = true;
            for (int k = i; k < parts.size() && empty; ++k)
                empty = parts.at(k).trimmed().isEmpty();
            if (empty)
                break;
        }
        m.lines.append({part(i).trimmed(), part(i + 1), part(i + 2).trimmed(),
                        part(i + 3).trimmed(), part(i + 4).trimmed(), part(i + 5).trimmed(),
                        m_record});
    }
    m.label = field(fields, 5).trimmed();
    if (add) {
        for (Budget::Measurement &existing : budget->measurements) {
            if (existing.parent == m.parent && existing.child == m.child &&
                existing.position == m.position) {
                existing.lines += m.lines;
                existing.total += m.total;
                return;
            }
        }
    }
    budget->measurements.append(m);
}

void FIEBDC::keep(const Fields &fields)
{
    // The records of one type share one text for their type.
    const QString type = field(fields, 0).trimmed();
    auto it = m_unread.find(type);
    if (it == m_unread.end())
        it = m_unread.insert(type, 0);
    ++*it;
    // A record with nothing after its type holds nothing to keep.
    bool empty = true;
    for (int i = 1; i < fields.size() && empty; ++i)
        empty = fields.at(i).isEmpty();
    if (budget && !empty)
        budget->others.append({m_record, it.key(), fields.list().mid(1)});
}

// Where the bytes come from: calls `block(data, size, offset, atEnd)` with the file's bytes
// from `offset` on; `block` answers how many of them it used up (the rest are handed to it
// again, followed by the next bytes) or -1 to stop. False when the bytes cannot be read.
using Block = std::function<qint64(const char *data, qint64 size, qint64 offset, bool atEnd)>;

struct BytesSource
{
    virtual ~BytesSource() = default;
    virtual qint64 size() const = 0;
    virtual bool blocks(const Block &block, QString *error) = 0;
};

namespace {
// Tells, over the bytes fed to it block by block, whether a text holds characters beyond
// ASCII and is valid UTF-8 throughout.
struct Utf8Scan
{
    int more = 0; // continuation bytes still expected
    bool valid = true;
    bool beyondAscii = false;

    void feed(const char *data, qint64 size)
    {
        const auto *p = reinterpret_cast<const unsigned char *>(data);
        const auto *end = p + size;
        while (p < end && valid) {
            if (more > 0) {
                if ((*p & 0xC0) != 0x80)
                    valid = false;
                --more;
                ++p;
                continue;
            }
            // Eight ASCII bytes at a time.
            while (end - p >= 8) {
                quint64 word;
                std::memcpy(&word, p, 8);
                if (word & 0x8080808080808080ULL)
                    break;
                p += 8;
            }
            if (p == end)
                break;
            const unsigned char c = *p++;
            if (c < 0x80)
                continue;
            beyondAscii = true;
            if ((c & 0xE0) == 0xC0 && c >= 0xC2)
                more = 1;
            else if ((c & 0xF0) == 0xE0)
                more = 2;
            else if ((c & 0xF8) == 0xF0 && c <= 0xF4)
                more = 3;
            else
                valid = false;
        }
    }
    bool isUtf8() const { return valid && more == 0 && beyondAscii; }
};

// The declared character set of a file: field 5 of its header record, read as ASCII.
QString declaredCharset(const QByteArray &bytes)
{
    const int start = bytes.indexOf("~V");
    if (start < 0)
        return QString();
    int end = bytes.indexOf('~', start + 1);
    if (end < 0)
        end = bytes.size();
    const QList<QByteArray> fields = bytes.mid(start + 1, qMin(end - start - 1, 4096)).split('|');
    return fields.size() > 5 ? QString::fromLatin1(fields.at(5)).trimmed() : QString();
}

// Blanks and line ends (and the padding bytes some writers leave) that the standard ignores
// before a record mark or a separator.
inline bool ignorable(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0' || c == '\x1a';
}

// Calls `record(count)` for each record after `field(begin, end)` for each of its fields,
// cut at "~" and "|". A field's trailing blanks and line ends are the ones that stand before
// the next mark or separator: leaving them out cleans the text as the two cleaning
// expressions do, without a pass of its own.
template<typename Field, typename Record>
bool forEachRecord(const char *data, qint64 size, Field field, Record record)
{
    const char *end = data + size;
    const char *mark = static_cast<const char *>(std::memchr(data, '~', size_t(size)));
    while (mark) {
        const char *begin = mark + 1;
        const char *next = static_cast<const char *>(std::memchr(begin, '~', size_t(end - begin)));
        const char *recordEnd = next ? next : end;
        const char *f = begin;
        while (true) {
            const char *bar = static_cast<const char *>(std::memchr(f, '|', size_t(recordEnd - f)));
            const char *fieldEnd = bar ? bar : recordEnd;
            const char *trimmed = fieldEnd;
            while (trimmed > f && ignorable(trimmed[-1]))
                --trimmed;
            field(f, trimmed);
            if (!bar)
                break;
            f = bar + 1;
        }
        if (!record(recordEnd - data))
            return false;
        mark = next;
    }
    return true;
}

struct MemorySource : BytesSource
{
    const char *data;
    qint64 length;
    MemorySource(const char *data, qint64 length) : data(data), length(length) {}
    qint64 size() const override { return length; }
    bool blocks(const Block &block, QString *) override
    {
        block(data, length, 0, true);
        return true;
    }
};

// A file read a block at a time into one buffer: the reading never holds the whole file.
struct FileSource : BytesSource
{
    QFile &file;
    qint64 blockSize;
    FileSource(QFile &file, qint64 blockSize) : file(file), blockSize(blockSize) {}
    qint64 size() const override { return file.size(); }
    bool blocks(const Block &block, QString *error) override
    {
        if (!file.seek(0))
            return fail(error);
        QByteArray buffer;
        qint64 kept = 0;
        qint64 offset = 0;
        while (true) {
            if (buffer.size() < kept + blockSize)
                buffer.resize(int(qMin<qint64>(kept + blockSize, INT_MAX)));
            const qint64 n = file.read(buffer.data() + kept, buffer.size() - kept);
            if (n < 0)
                return fail(error);
            const qint64 have = kept + n;
            const bool atEnd = n == 0 || file.atEnd();
            const qint64 used = block(buffer.constData(), have, offset, atEnd);
            if (used < 0 || atEnd)
                return true;
            if (have >= INT_MAX && used == 0)
                return fail(error);
            std::memmove(buffer.data(), buffer.constData() + used, size_t(have - used));
            kept = have - used;
            offset += used;
        }
    }
    bool fail(QString *error)
    {
        if (error)
            *error = QStringLiteral("No se puede leer «%1»: %2")
                         .arg(file.fileName(), file.errorString());
        return false;
    }
};
} // namespace

QVector<QStringList> FIEBDC::splitRecords(const QByteArray &latin1)
{
    QVector<QStringList> records;
    QStringList fields;
    forEachRecord(
        latin1.constData(), latin1.size(),
        [&](const char *b, const char *e) {
            QString text;
            for (const char *p = b; p < e; ++p) {
                if (*p != '\0' && *p != '\x1a')
                    text += QLatin1Char(*p);
            }
            fields << text;
        },
        [&](qint64) {
            records << fields;
            fields.clear();
            return true;
        });
    return records;
}

void FIEBDC::setBlockSize(qint64 bytes)
{
    m_blockSize = qMax<qint64>(bytes, 1);
}

QString FIEBDC::refusal(const QByteArray &head, bool whole)
{
    // Files taken for a BC3 by mistake, told by the bytes they start with.
    struct Signature
    {
        QByteArray start;
        const char *what;
    };
    static const Signature signatures[] = {
        {QByteArrayLiteral("\x89PNG\r\n\x1a\n"), "es una imagen PNG"},
        {QByteArrayLiteral("\xff\xd8\xff"), "es una imagen JPEG"},
        {QByteArrayLiteral("GIF8"), "es una imagen GIF"},
        {QByteArrayLiteral("%PDF-"), "es un documento PDF"},
        {QByteArrayLiteral("\x1f\x8b"), "está comprimido con gzip: descomprímalo antes (gunzip)"},
        {QByteArrayLiteral("PK\x03\x04"),
         "es un archivo ZIP (como lo son los documentos de Office y de LibreOffice): si trae un "
         "BC3 dentro, extráigalo antes"},
        {QByteArrayLiteral("\xfd"
                           "7zXZ"),
         "está comprimido con xz: descomprímalo antes (unxz)"},
        {QByteArrayLiteral("7z\xbc\xaf\x27\x1c"), "es un archivo 7z: extraiga de él el BC3 antes"},
        {QByteArrayLiteral("Rar!\x1a\x07"), "es un archivo RAR: extraiga de él el BC3 antes"},
        {QByteArrayLiteral("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1"),
         "es un documento de Office (Word, Excel)"},
        {QByteArrayLiteral("SQLite format 3"), "es una base de datos SQLite"},
        {QByteArrayLiteral("\x7f"
                           "ELF"),
         "es un programa"},
        {QByteArrayLiteral("\xff\xfe"), "está escrito en UTF-16: guárdelo en ANSI o en UTF-8"},
        {QByteArrayLiteral("\xfe\xff"), "está escrito en UTF-16: guárdelo en ANSI o en UTF-8"},
    };
    for (const Signature &s : signatures) {
        if (head.startsWith(s.start))
            return QString::fromUtf8(s.what);
    }
    // Text has no control characters but tabs, line and page ends, and the end mark (0x1A)
    // and padding (NUL) bytes some writers leave, which the reading skips: more than a few
    // others, or padding everywhere, is binary content.
    int control = 0;
    for (const char c : head) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\x1a')
            ++control;
    }
    if (qint64(control) * 20 > head.size())
        return QStringLiteral("tiene contenido binario, no es un archivo de texto");

    // What stands before the first record is ignored (a byte order mark, blanks); records
    // without a type ("~~") hold nothing.
    int at = head.startsWith("\xef\xbb\xbf") ? 3 : 0;
    while (at < head.size() && ignorable(head.at(at)))
        ++at;
    if (at == head.size())
        return QString(); // blank so far: a blank file is told as such
    for (int mark = head.indexOf('~', at); mark >= 0; mark = head.indexOf('~', mark + 1)) {
        int end = mark + 1;
        while (end < head.size() && head.at(end) != '|' && head.at(end) != '~')
            ++end;
        if (end == head.size() && !whole)
            return QString(); // the first record goes on past what was looked at
        QByteArray type = head.mid(mark + 1, end - mark - 1);
        type.replace('\0', QByteArray()).replace('\x1a', QByteArray());
        type = type.trimmed();
        if (type.isEmpty())
            continue;
        if (type == "V")
            return QString();
        QString shown = QString::fromLatin1(type.left(16)).simplified();
        if (type.size() > 16)
            shown += QChar(0x2026);
        return QStringLiteral("no empieza por el registro ~V, el de la propiedad y la versión del "
                              "archivo, sino por «~%1»")
            .arg(shown);
    }
    return whole ? QStringLiteral("no tiene registros")
                 : QStringLiteral("no tiene registros al principio");
}

FIEBDC::Result FIEBDC::read(QString *error)
{
    if (QFileInfo(fileName).isDir()) {
        if (error)
            *error = QStringLiteral("«%1» es una carpeta, no un archivo.").arg(fileName);
        return Result::Failed;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = QStringLiteral("No se puede abrir «%1»: %2").arg(fileName, file.errorString());
        return Result::Failed;
    }
    FileSource source(file, m_blockSize);
    return parse(source, error);
}

FIEBDC::Result FIEBDC::readBytes(QByteArray bytes, QString *error)
{
    MemorySource source(bytes.constData(), bytes.size());
    return parse(source, error);
}
namespace {
// What a first pass over the bytes learns before anything is decoded: whether the file is a
// BC3 file at all (told by what it starts with), whether it holds anything but blanks and
// records, how many concepts to make room for, the declared character set and whether the
// text is UTF-8 whatever the header says.
struct FirstLook
{
    QByteArray head; // the first 64 KB
    Utf8Scan scan;
    bool blank = true;
    bool marks = false;
    int concepts = 0;
    // Why what the file starts with is no BC3 file: one that is not is refused there, not
    // read to its end.
    QString refused;
    bool looked = false;

    // Takes the next bytes; -1 once the file is refused.
    qint64 feed(const char *data, qint64 size, bool atEnd, qint64 total)
    {
        if (head.size() < 65536)
            head += QByteArray(data, int(qMin<qint64>(size, 65536 - head.size())));
        if (!looked && (head.size() >= 65536 || atEnd)) {
            looked = true;
            refused = FIEBDC::refusal(head, head.size() >= total);
            if (!refused.isEmpty())
                return -1;
        }
        for (qint64 i = 0; i < size && blank; ++i)
            blank = ignorable(data[i]);
        // Concept records, counted to size the concept table once.
        const char *end = data + size;
        for (const char *m = data;
             (m = static_cast<const char *>(std::memchr(m, '~', size_t(end - m))));) {
            marks = true;
            if (++m < end && *m == 'C')
                ++concepts;
        }
        scan.feed(data, size);
        return size;
    }

    // Why the file is not read, in Spanish; empty when it is.
    QString failure() const
    {
        if (!refused.isEmpty())
            return QStringLiteral("El archivo no es un archivo FIEBDC-3 (BC3): %1.").arg(refused);
        if (blank)
            return QStringLiteral("El archivo está vacío.");
        if (!marks)
            return QStringLiteral(
                "El archivo no es un archivo FIEBDC-3 (BC3): no tiene registros.");
        return QString();
    }
};
} // namespace

// A field's bytes as text: UTF-8, or a single-byte character set through a table of its 256
// characters. The padding bytes some writers leave (NUL, 0x1A) go.
class FieldDecoder
{
public:
    FieldDecoder(bool utf8, const QString &codecName) : m_utf8(utf8)
    {
        if (utf8)
            return;
        QTextCodec *codec = QTextCodec::codecForName(codecName.toLatin1());
        if (!codec && codecName == "cp437")
            codec = QTextCodec::codecForName("IBM437");
        if (!codec)
            codec = QTextCodec::codecForName("IBM 850");
        QByteArray all(256, '\0');
        for (int i = 0; i < 256; ++i)
            all[i] = char(i);
        const QString decoded = codec ? codec->toUnicode(all) : QString::fromLatin1(all);
        for (int i = 0; i < 256; ++i) {
            m_table[size_t(i)] = i < decoded.size() ? decoded.at(i) : QChar(i);
            if (i < 128 && m_table[size_t(i)].unicode() != i)
                m_asciiAsIs = false;
        }
    }

    // Decodes into a string of the reused buffer: no allocation unless the string was kept.
    // Inlined into the reading of the records, as the reading of every field.
    Q_ALWAYS_INLINE void operator()(const char *p, const char *e, QString &s) const
    {
        if (m_utf8)
            fromUtf8(p, int(e - p), s);
        else
            fromTable(p, int(e - p), s);
    }

private:
    static void fromUtf8(const char *p, int n, QString &s)
    {
        s = QString::fromUtf8(p, n);
        if (std::memchr(p, '\0', size_t(n)) || std::memchr(p, '\x1a', size_t(n)))
            s.remove(QChar(0)).remove(QChar(0x1a));
        // U+0091 to U+0094 are control characters that writers which took Windows-1252
        // for Latin-1 left in place of its quotation marks: they are those marks.
        if (std::memchr(p, '\xc2', size_t(n))) {
            static const ushort quotes[] = {0x2018, 0x2019, 0x201C, 0x201D};
            for (QChar &c : s) {
                if (c.unicode() >= 0x91 && c.unicode() <= 0x94)
                    c = QChar(quotes[c.unicode() - 0x91]);
            }
        }
    }

    Q_ALWAYS_INLINE void fromTable(const char *p, int n, QString &s) const
    {
        // Fields that are kept keep their buffer: a fresh one of the exact size when the old
        // one is too small (growing would leave spare room) or much too large.
        if (s.capacity() < n || s.capacity() > 2 * n + 32 || !s.isDetached())
            s = QString(n, Qt::Uninitialized);
        else
            s.resize(n);
        auto *out = reinterpret_cast<ushort *>(s.data());
        int kept = 0;
        int i = 0;
        auto one = [&](char c) {
            if (c != '\0' && c != '\x1a')
                out[kept++] = m_table[static_cast<unsigned char>(c)].unicode();
        };
        if (m_asciiAsIs) {
            // Eight bytes at a time: ASCII without padding bytes is widened as it is, the
            // others go through the table one by one.
            constexpr quint64 high = 0x8080808080808080ULL;
            constexpr quint64 low = 0x0101010101010101ULL;
            for (; i + 8 <= n; i += 8) {
                quint64 w;
                std::memcpy(&w, p + i, 8);
                const quint64 sub = w ^ (0x1aULL * low);
                if ((w & high) || ((w - low) & ~w & high) || ((sub - low) & ~sub & high)) {
                    for (int k = 0; k < 8; ++k)
                        one(p[i + k]);
                    continue;
                }
                for (int k = 0; k < 8; ++k)
                    out[kept + k] = static_cast<unsigned char>(p[i + k]);
                kept += 8;
            }
        }
        for (; i < n; ++i)
            one(p[i]);
        if (kept != n)
            s.truncate(kept);
    }

    const bool m_utf8;
    std::array<QChar, 256> m_table{};
    bool m_asciiAsIs = true; // the character set keeps ASCII as it is
};

FIEBDC::Result FIEBDC::parse(BytesSource &source, QString *error)
{
    if (!budget) {
        if (error)
            *error = QStringLiteral("No hay dónde leer el archivo.");
        return Result::Failed;
    }
    const qint64 total = source.size();
    FirstLook look;
    if (!source.blocks([&](const char *data, qint64 size, qint64,
                           bool atEnd) { return look.feed(data, size, atEnd, total); },
                       error))
        return Result::Failed;
    const QString failure = look.failure();
    if (!failure.isEmpty()) {
        if (error)
            *error = failure;
        return Result::Failed;
    }
    budget->concepts.reserve(budget->concepts.size() + look.concepts);
    const QString declared = declaredCharset(look.head);
    if (!declared.isEmpty())
        charset = declared;

    // A file written as UTF-8 whatever its header says is read as UTF-8.
    const FieldDecoder decode(look.scan.isUtf8(), codecFor(charset));
    bool cut = false;
    bool stopped = false;
    const bool read = readRecords(source, decode, &cut, &stopped, error);
    reportUnread();
    if (!read)
        return Result::Failed;
    if (stopped)
        return Result::Cancelled;
    if (m_progress)
        m_progress(total, total);
    checkRead(cut);
    return Result::Read;
}

bool FIEBDC::readRecords(BytesSource &source, const FieldDecoder &decode, bool *cut, bool *stopped,
                         QString *error)
{
    const qint64 total = source.size();
    m_record = 0;
    QVector<QString> pool(16);
    int count = 0;
    return source.blocks(
        [&](const char *data, qint64 size, qint64 offset, bool atEnd) -> qint64 {
            // Whole records only: those before the last record mark, unless the file ends here.
            qint64 upto = size;
            if (!atEnd) {
                while (upto > 0 && data[upto - 1] != '~')
                    --upto;
                if (upto > 0)
                    --upto;
                else
                    return size; // no record starts here: nothing to keep
            }
            if (atEnd) {
                // Every record ends with a separator: a file whose last record does not was
                // cut short (a copy or a download that stopped).
                const char *last = data + size;
                while (last > data && ignorable(last[-1]))
                    --last;
                *cut = last > data && last[-1] != '|' && last[-1] != '~';
            }
            const bool whole = forEachRecord(
                data, upto,
                [&](const char *b, const char *e) {
                    if (count == pool.size())
                        pool.resize(pool.size() * 2);
                    decode(b, e, pool[count++]);
                },
                [&](qint64 done) {
                    if (cancelled) {
                        *stopped = true;
                        return false;
                    }
                    ++m_record;
                    dispatch({pool.constData(), count});
                    count = 0;
                    if (m_record % 2048 == 0 && m_progress)
                        m_progress(offset + done, total);
                    return true;
                });
            return whole ? upto : -1;
        },
        error);
}

void FIEBDC::checkRead(bool cut)
{
    if (cut) {
        budget->cutAtRecord = m_record;
        budget->warnings.append({m_record, QStringLiteral("el archivo parece cortado en este "
                                                          "registro, el último: le puede faltar "
                                                          "el final")});
    }

    // Codes named in decompositions must be defined somewhere in the file.
    for (const Budget::Concept &c : qAsConst(budget->concepts)) {
        if (!c.defined && c.referenced)
            budget->warnings.append(
                {0, QStringLiteral("el concepto «%1» se usa en una descomposición pero el archivo "
                                   "no lo define")
                        .arg(c.code)});
    }
}
