#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>

#include <memory>

class QLockFile;

// What the autosave keeps of the open documents with unsaved changes, so that a program that
// dies loses no more than the last moments of work: one file per document in a folder of the
// running program's own (a session) inside the company's recovery folder. The session's lock
// file is held while the program runs; the system lets go of it when the process dies, and
// then the next program to open the company finds the session's files left over.
//
// A lock is stale only when its process is gone (stale time 0: a running program may leave it
// untouched for days; on Linux its flock also keeps a live one from being taken), and it is
// taken before the session's folder is made. A server company's folder is named from its
// database's name with anything but ASCII letters, digits, "-" and "_" replaced and a hash
// added, so no name leads out of it. Left-over sessions are taken over, their locks held, while
// they are offered, oldest file first, so two programs starting together do not both offer
// them; a session whose files nobody dealt with stays, to be offered again.
namespace Recovery {

// One document's autosave.
struct Snapshot
{
    QString kind;      // which form keeps it ("presupuesto", "elemento", ...)
    QString name;      // the document as its tab named it
    QDateTime savedAt; // when it was written
    QByteArray state;  // what the form needs to show it again (recoverystates.h)
};

// The file's name ending: what a session folder holds besides a write under way.
inline constexpr char fileSuffix[] = ".cxr";

// Writes `snapshot` to `path` whole or not at all (QSaveFile); false with `why` in Spanish.
bool write(const QString &path, const Snapshot &snapshot, QString *why);
// Reads a file `write` wrote; false with `why` in Spanish for one that is not such a file, is
// damaged or comes from a later version of the program.
bool read(const QString &path, Snapshot *snapshot, QString *why);

// The recovery folder of the company `dbName`: "recuperacion" in the folder of its database
// for a company in the data folder (`databasePath` is its file), or, for a company on a
// server (`onServer`), a folder of its own under the data folder's "recuperacion-servidor".
QString folderOf(const QString &dbName, const QString &databasePath, bool onServer,
                 const QString &dataFolder);

// This program's autosaves in one company's recovery folder.
class Session
{
public:
    Session();
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Starts a session in `folder` (made when missing): its lock file first, then its own
    // folder. False with `why` in Spanish when the folder cannot be written.
    bool begin(const QString &folder, QString *why);
    bool isActive() const { return m_lock != nullptr; }
    // The recovery folder it was begun in, and its own folder there.
    QString recoveryFolder() const { return m_root; }
    QString folder() const { return m_folder; }

    // Writes `snapshot` as the session's file `name` (a name `fileName` gave).
    bool write(const QString &name, const Snapshot &snapshot, QString *why);
    void remove(const QString &name);
    // A file name for the document numbered `number` of the kind `kind`.
    static QString fileName(const QString &kind, int number);

    // Ends the session: its files, its folder and its lock go.
    void end();

private:
    std::unique_ptr<QLockFile> m_lock;
    QString m_root;
    QString m_folder;
};

// What the sessions no program holds any more left in a recovery folder: they are taken over
// (their locks held) while this lives, so that no other program offers them too.
class LeftOvers
{
public:
    struct File
    {
        QString path;
        Snapshot snapshot;
        bool readable = false;
        QString why; // when not readable
    };

    // Looks in `folder`, leaving out the session `own` (a folder name) and any a running
    // program holds.
    explicit LeftOvers(const QString &folder, const QString &own = QString());
    ~LeftOvers();
    LeftOvers(const LeftOvers &) = delete;
    LeftOvers &operator=(const LeftOvers &) = delete;

    // Oldest first.
    const QVector<File> &files() const { return m_files; }
    // The file is dealt with (recovered or declined): it goes.
    void discard(const File &file);
    // The file is kept aside, in the folder "apartados" of the recovery folder, where no
    // program offers it again; its new path, empty when it could not be moved.
    QString keepAside(const File &file);

private:
    QString m_folder;
    QVector<File> m_files;
    QVector<std::shared_ptr<QLockFile>> m_locks;
    QStringList m_sessions; // the folders taken over
};

} // namespace Recovery
