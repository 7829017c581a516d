/*
 * Reads and writes the chapter trees stored in CATALOGUECHAPTER and CATALOGUECHAPTERELEMENT.
 * Reading goes one query at a time through shared helpers that turn rows into chapters or items,
 * and the drag payload walks the same level reads down to the leaves and is parsed back from
 * tab-separated lines. Writing has a fixed order: begin clears the old tree and chooses the ids,
 * chapters and elements are added under ids already given out, and finish flushes the batches. Ids
 * run without gaps from the root's, so a chapter's id less the root's is its index in the position
 * counters.
 */
#include "cataloguetree.h"

#include "changes.h"
#include "connections.h"
#include "statement.h"

namespace CatalogueTree {
namespace {
const char label[] = "CatalogueTree error:";

// Reads by column number, so the order here must stay that of chapterColumns.
Chapter chapterOf(const Statement &s)
{
    Chapter c;
    c.id = s.value(0).toInt();
    c.rootId = s.value(1).toInt();
    c.code = s.value(2).toString();
    c.title = s.value(3).toString();
    c.parentId = s.value(4).toInt();
    c.position = s.value(5).toInt();
    return c;
}

// An invalid `value` means the SQL has no placeholder and nothing is bound. A failed query gives
// an empty list, the same as a query without rows.
QVector<Chapter> chapters(const QString &sql, const QVariant &value)
{
    QVector<Chapter> found;
    Statement s(Connections::company(), sql, label);
    if (value.isValid())
        s.bindAt(0, value);
    if (!s.exec())
        return found;
    while (s.next())
        found << chapterOf(s);
    return found;
}

// Binds up to two values, each only when valid, in the order of the placeholders. The SELECT must
// give code, title, unit and price in that order. chapterId stays 0, which is what marks the item
// as an element.
QVector<Item> elements(const QString &sql, const QVariant &value,
                       const QVariant &second = QVariant())
{
    QVector<Item> found;
    Statement s(Connections::company(), sql, label);
    if (value.isValid())
        s.bindAt(0, value);
    if (second.isValid())
        s.bindAt(1, second);
    if (!s.exec())
        return found;
    while (s.next()) {
        Item item;
        item.code = s.value(0).toString();
        item.title = s.value(1).toString();
        item.unit = s.value(2).toString();
        item.price = s.value(3).toDouble();
        found << item;
    }
    return found;
}

// Every query that uses these must name the table C.
const QString chapterColumns =
    QStringLiteral("C.ID, C.ROOT_ID, C.CODE, C.TITLE, C.PARENT_ID, C.POSITION");
} // namespace

QVector<Chapter> roots()
{
    return chapters(QStringLiteral("SELECT %1 FROM CATALOGUECHAPTER C WHERE C.PARENT_ID = 0 "
                                   "ORDER BY C.ID")
                        .arg(chapterColumns),
                    QVariant());
}

// Two queries, because sub-chapters and elements are numbered apart: both can have a position 1 in
// the same chapter, and one ordering by position would mix them. Unit and price stay at their
// defaults for a sub-chapter.
QVector<Item> children(int chapterId)
{
    QVector<Item> found;
    for (const Chapter &c :
         chapters(QStringLiteral("SELECT %1 FROM CATALOGUECHAPTER C WHERE C.PARENT_ID = ? "
                                 "ORDER BY C.POSITION")
                      .arg(chapterColumns),
                  chapterId)) {
        Item item;
        item.chapterId = c.id;
        item.code = c.code;
        item.title = c.title;
        found << item;
    }
    // The join leaves out a place whose code has no row in ELEMENT.
    found += elements(QStringLiteral("SELECT E.CODE, E.TITLE, E.UNIT_ID, E.PURCHASE_PRICE FROM "
                                     "CATALOGUECHAPTERELEMENT H JOIN ELEMENT E ON E.CODE = "
                                     "H.ELEMENT_CODE WHERE H.CHAPTER_ID = ? ORDER BY H.POSITION"),
                      chapterId);
    return found;
}

QVector<Chapter> chaptersOf(const QString &elementCode)
{
    return chapters(QStringLiteral("SELECT %1 FROM CATALOGUECHAPTER C WHERE C.ID IN (SELECT "
                                   "H.CHAPTER_ID FROM CATALOGUECHAPTERELEMENT H WHERE "
                                   "H.ELEMENT_CODE = ?) ORDER BY C.ID")
                        .arg(chapterColumns),
                    elementCode);
}

QVector<Item> withoutChapter(const QString &after, int limit)
{
    const QString all = QStringLiteral("SELECT E.CODE, E.TITLE, E.UNIT_ID, E.PURCHASE_PRICE FROM "
                                       "ELEMENT E WHERE NOT EXISTS (SELECT 1 FROM "
                                       "CATALOGUECHAPTERELEMENT H WHERE H.ELEMENT_CODE = E.CODE)");
    // A negative limit gives the whole list and ignores `after`. Otherwise the page is found by
    // code, not by offset: with A1 to A5 in the list, after A2 and limit 2 it holds A3 and A4, and
    // the next call passes A4.
    if (limit < 0)
        return elements(all + QStringLiteral(" ORDER BY E.CODE"), QVariant());
    // An empty text, not a null one: every code comes after it.
    return elements(all + QStringLiteral(" AND E.CODE > ? ORDER BY E.CODE LIMIT ?"), notNull(after),
                    limit);
}

int countWithoutChapter()
{
    Statement s(Connections::company(),
                QStringLiteral("SELECT COUNT(*) FROM ELEMENT E WHERE NOT EXISTS (SELECT 1 FROM "
                               "CATALOGUECHAPTERELEMENT H WHERE H.ELEMENT_CODE = E.CODE)"),
                label);
    // A failure counts as 0 too.
    return s.exec() && s.next() ? s.value(0).toInt() : 0;
}

namespace {
// Tabs separate the fields of a payload line and newlines the lines, so either one inside a code
// or title would break the four fields readPayload expects.
QString field(QString text)
{
    return text.replace(QLatin1Char('\t'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
}

// Writes a chapter's line and then everything under it before its next sibling, so depth alone is
// enough to rebuild the tree. Code and title go into one arg call: in separate calls, a code
// containing "%4" would be taken as the title's placeholder.
void appendLines(int chapterId, int depth, QByteArray *out)
{
    for (const Item &item : children(chapterId)) {
        *out += QStringLiteral("%1\t%2\t%3\t%4\n")
                    .arg(depth)
                    .arg(item.isChapter() ? QLatin1Char('C') : QLatin1Char('E'))
                    .arg(field(item.code), field(item.title))
                    .toUtf8();
        if (item.isChapter())
            appendLines(item.chapterId, depth + 1, out);
    }
}
} // namespace

QByteArray chapterPayload(int chapterId)
{
    Statement s(Connections::company(),
                QStringLiteral("SELECT CODE, TITLE FROM CATALOGUECHAPTER WHERE ID = ?"), label);
    // A chapter that does not exist gives an empty payload, as a failed read does.
    if (!s.bindAt(0, chapterId).exec() || !s.next())
        return QByteArray();
    QByteArray out = QStringLiteral("0\tC\t%1\t%2\n")
                         .arg(field(s.value(0).toString()), field(s.value(1).toString()))
                         .toUtf8();
    appendLines(chapterId, 1, &out);
    return out;
}

// Keeps the lines that have exactly four fields and a depth of 0 or more, and skips the rest. The
// newline that ends a payload leaves an empty last text, which is dropped here in the same way.
QVector<DraggedLine> readPayload(const QByteArray &payload)
{
    QVector<DraggedLine> lines;
    for (const QString &text : QString::fromUtf8(payload).split(QLatin1Char('\n'))) {
        const QStringList fields = text.split(QLatin1Char('\t'));
        bool ok = false;
        DraggedLine line;
        line.depth = fields.value(0).toInt(&ok);
        if (fields.size() != 4 || !ok || line.depth < 0)
            continue;
        line.chapter = fields.at(1) == QLatin1String("C");
        line.code = fields.at(2);
        line.title = fields.at(3);
        lines << line;
    }
    return lines;
}

Writer::Writer(QSqlDatabase db) : m_db(std::move(db)) {}

// Defined here because the header only declares RowBatch, and unique_ptr needs the whole type to
// destroy it.
Writer::~Writer() = default;

int Writer::begin(const QString &code, const QString &title)
{
    // Stays set until the batches are ready, so after an early return addChapter, addElement and
    // finish all refuse.
    m_failed = true;
    // The tree the database had goes, its elements' places first.
    {
        Statement old(m_db,
                      QStringLiteral("SELECT ID FROM CATALOGUECHAPTER WHERE PARENT_ID = 0 AND "
                                     "CODE = ?"),
                      label);
        if (!old.bindAt(0, code).exec()) {
            m_error = old.errorText();
            return 0;
        }
        // The ids are all read before anything is deleted from the table they come from.
        QVector<int> rootIds;
        while (old.next())
            rootIds << old.value(0).toInt();
        for (int rootId : rootIds) {
            // The places are found through the chapters' rows: with the chapters deleted first,
            // this subquery would match nothing and the places would stay behind.
            Statement places(m_db,
                             QStringLiteral("DELETE FROM CATALOGUECHAPTERELEMENT WHERE CHAPTER_ID "
                                            "IN (SELECT ID FROM CATALOGUECHAPTER WHERE ROOT_ID = "
                                            "?)"),
                             label);
            Statement tree(m_db, QStringLiteral("DELETE FROM CATALOGUECHAPTER WHERE ROOT_ID = ?"),
                           label);
            if (!places.bindAt(0, rootId).exec()) {
                m_error = places.errorText();
                return 0;
            }
            if (!tree.bindAt(0, rootId).exec()) {
                m_error = tree.errorText();
                return 0;
            }
        }
    }
    // Read after the deletion. On an empty table MAX gives a null, read as 0, so the first root
    // gets id 1.
    Statement last(m_db, QStringLiteral("SELECT MAX(ID) FROM CATALOGUECHAPTER"), label);
    if (!last.exec() || !last.next()) {
        m_error = last.errorText();
        return 0;
    }
    m_rootId = last.value(0).toInt() + 1;
    m_nextId = m_rootId;
    m_positions.clear();
    m_elementPositions.clear();
    m_chapters = std::make_unique<RowBatch>(
        m_db, QStringLiteral("CATALOGUECHAPTER"),
        QStringList{QStringLiteral("ID"), QStringLiteral("ROOT_ID"), QStringLiteral("CODE"),
                    QStringLiteral("TITLE"), QStringLiteral("PARENT_ID"),
                    QStringLiteral("POSITION")},
        label);
    m_elements = std::make_unique<RowBatch>(m_db, QStringLiteral("CATALOGUECHAPTERELEMENT"),
                                            QStringList{QStringLiteral("CHAPTER_ID"),
                                                        QStringLiteral("ELEMENT_CODE"),
                                                        QStringLiteral("POSITION")},
                                            label);
    m_failed = false;
    const int id = m_nextId++;
    // Both lists grow with each id given out. With root 41, chapter 43 uses index 2.
    m_positions << 0;
    m_elementPositions << 0;
    // Parent 0 is what roots() looks for. Titles are cut to 100 characters, here and in
    // addChapter.
    if (!m_chapters->add({id, m_rootId, notNull(code), notNull(title.left(100)), 0, 0})) {
        m_error = m_chapters->errorText();
        m_failed = true;
        return 0;
    }
    return id;
}

int Writer::addChapter(int parentId, const QString &code, const QString &title)
{
    // A parent this writer has not given out, from another tree for example, is refused with 0
    // without marking the writer as failed.
    const int parent = parentId - m_rootId;
    if (m_failed || parent < 0 || parent >= m_positions.size())
        return 0;
    const int id = m_nextId++;
    m_positions << 0;
    m_elementPositions << 0;
    // Raised before use, so the first sub-chapter gets position 1.
    if (!m_chapters->add({id, m_rootId, notNull(code), notNull(title.left(100)), parentId,
                          ++m_positions[parent]})) {
        m_error = m_chapters->errorText();
        m_failed = true;
        return 0;
    }
    return id;
}

bool Writer::addElement(int chapterId, const QString &code)
{
    const int chapter = chapterId - m_rootId;
    if (m_failed || chapter < 0 || chapter >= m_elementPositions.size())
        return false;
    // Counts elements only: the first element is at 1 even in a chapter with sub-chapters.
    if (!m_elements->add({chapterId, code, ++m_elementPositions[chapter]})) {
        m_error = m_elements->errorText();
        m_failed = true;
        return false;
    }
    return true;
}

// Writes what the batches still hold, the chapters before the places that refer to them. Without a
// begin there are no batches and it returns false.
bool Writer::finish()
{
    if (m_failed || !m_chapters)
        return false;
    if (!m_chapters->flush()) {
        m_error = m_chapters->errorText();
        return false;
    }
    if (!m_elements->flush()) {
        m_error = m_elements->errorText();
        return false;
    }
    // The tree is part of the catalogue: those showing it read it again once committed.
    Changes::announce(Changes::Elements);
    return true;
}

} // namespace CatalogueTree
