#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVector>

#include <memory>

class RowBatch;

// The chapter tree of the price databases in the catalogue (CATALOGUECHAPTER and
// CATALOGUECHAPTERELEMENT): a root per database, its chapters, and the elements each chapter
// holds, in their order. Read a level at a time, as a tree on screen opens; an element's
// title, unit and price come from its ELEMENT row. An element may be in several chapters, and
// one in none is listed apart (withoutChapter, by pages). The BC3 import writes a database's
// tree with a Writer (two RowBatches, inside the import's transaction), so a second import of
// the same database replaces its tree. A dragged chapter travels as text, one line per row:
// depth, "C" or "E", code and title, separated by tabs.
namespace CatalogueTree {

struct Chapter
{
    int id = 0;
    int rootId = 0;
    QString code;
    QString title;
    int parentId = 0; // 0 for a root
    int position = 0;
};

// One child of a chapter: a sub-chapter (chapterId set) or an element (chapterId 0).
struct Item
{
    int chapterId = 0;
    QString code;
    QString title;
    QString unit;
    double price = 0.0; // an element's cost in the catalogue
    bool isChapter() const { return chapterId != 0; }
};

// The roots, in the order their databases were first imported; empty on a failure.
QVector<Chapter> roots();
// The sub-chapters of a chapter, in order, then its elements, in order.
QVector<Item> children(int chapterId);
// The chapters that hold an element, in the order of their ids.
QVector<Chapter> chaptersOf(const QString &elementCode);
// The elements of the catalogue no chapter holds, by code; with a `limit`, at most that many
// of those after the code `after` (a page of them, the next one starting after its last).
QVector<Item> withoutChapter(const QString &after = QString(), int limit = -1);

// How many elements of the catalogue no chapter holds.
int countWithoutChapter();

// A chapter dragged out of the tree: its lines in tree order, each with its depth (0 the
// chapter itself), written as the drag's payload and read back by where it is dropped.
struct DraggedLine
{
    int depth = 0;
    bool chapter = false;
    QString code;
    QString title;
};
// The MIME type of that payload.
inline constexpr char chapterMimeType[] = "application/x-cuadrix-catalogue-chapter";
// The chapter `chapterId` and everything under it, as a payload; empty on a failure.
QByteArray chapterPayload(int chapterId);
QVector<DraggedLine> readPayload(const QByteArray &payload);

// Writes the tree of one database inside the caller's transaction. `begin` removes whatever
// tree the database had (the root of the same code) and starts its new root; chapters and
// their elements follow, each with its parent. Nothing is kept unless `finish` succeeds
// and the caller's transaction commits.
class Writer
{
public:
    explicit Writer(QSqlDatabase db);
    ~Writer();
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    // The new root's id; 0 on a failure.
    int begin(const QString &code, const QString &title);
    // A chapter under `parentId` (the root or a chapter written before), at the next position
    // there; its id.
    int addChapter(int parentId, const QString &code, const QString &title);
    // An element held by `chapterId`, at the next position among its elements.
    bool addElement(int chapterId, const QString &code);
    bool finish();
    QString errorText() const { return m_error; }

private:
    QSqlDatabase m_db;
    int m_rootId = 0;
    int m_nextId = 0;
    QVector<int> m_positions; // the next position in each chapter written, by id - root id
    QVector<int> m_elementPositions;
    std::unique_ptr<RowBatch> m_chapters;
    std::unique_ptr<RowBatch> m_elements;
    QString m_error;
    bool m_failed = false;
};

} // namespace CatalogueTree
