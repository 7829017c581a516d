/*
 * Keeps snapshots of documents in per-session folders and finds those that an ended process left
 * behind. A snapshot is a binary stream with a mark and a layout number in front, which are
 * checked before the rest is read. Each session folder has a lock file beside it, and holding that
 * lock is what gives the right to write, offer or delete the folder's contents. A session
 * therefore locks before it makes its folder and deletes the folder before it unlocks, while the
 * scan for leftovers touches only folders whose lock it can take.
 */
#include "recovery.h"

#include "core/base/log.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

#include <algorithm>

namespace Recovery {
namespace {
// What starts the file, and the layout of what follows.
constexpr quint32 magic = 0x43585246; // "CXRF"
// Reading refuses a file with a higher number than this, and reads the same sequence of fields for
// this one and lower ones.
constexpr quint16 layout = 1;
// This folder sits among the session folders, so the scan for leftovers has to skip it by name.
const char asideFolder[] = "apartados";

QString tr(const char *text)
{
    return QCoreApplication::translate("Recovery", text);
}

// The lock lies next to the session's folder and not inside it, so it can be taken before the
// folder exists and outlives its removal.
QString lockPath(const QString &folder, const QString &session)
{
    return QDir(folder).filePath(session + QStringLiteral(".lock"));
}

// A lock that only its process's end makes stale: a running program may leave its lock file
// untouched for days.
std::unique_ptr<QLockFile> lockOf(const QString &path)
{
    auto lock = std::make_unique<QLockFile>(path);
    lock->setStaleLockTime(0);
    return lock;
}
} // namespace

// The text in `why` is set only on failure, and the pointer must not be null.
bool write(const QString &path, const Snapshot &snapshot, QString *why)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *why = tr("No se puede escribir «%1»: %2").arg(path, file.errorString());
        return false;
    }
    QDataStream out(&file);
    // Pins the encoding of the date and the other fields whatever Qt the program runs on; reading
    // must set the same version.
    out.setVersion(QDataStream::Qt_5_15);
    out << magic << layout << snapshot.kind << snapshot.name << snapshot.savedAt << snapshot.state;
    // The commit is what puts the new file in place. When the stream has failed it is not reached,
    // and an earlier snapshot at this path remains.
    if (out.status() != QDataStream::Ok || !file.commit()) {
        *why = tr("No se ha podido escribir «%1»: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool read(const QString &path, Snapshot *snapshot, QString *why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = tr("No se puede leer «%1»: %2").arg(path, file.errorString());
        return false;
    }
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_5_15);
    quint32 mark = 0;
    quint16 version = 0;
    in >> mark >> version;
    if (in.status() != QDataStream::Ok || mark != magic) {
        *why = tr("«%1» no es una copia de recuperación de cuadrix.").arg(path);
        return false;
    }
    if (version > layout) {
        *why = tr("«%1» la escribió una versión más nueva de cuadrix.").arg(path);
        return false;
    }
    // Filled apart and copied out at the end, so the caller's snapshot is unchanged when reading
    // fails.
    Snapshot s;
    in >> s.kind >> s.name >> s.savedAt >> s.state;
    // Bytes left after the last field count as damage, just as missing ones do.
    if (in.status() != QDataStream::Ok || !in.atEnd()) {
        *why = tr("La copia de recuperación «%1» está dañada.").arg(path);
        return false;
    }
    *snapshot = s;
    return true;
}

QString folderOf(const QString &dbName, const QString &databasePath, bool onServer,
                 const QString &dataFolder)
{
    if (!onServer)
        return QDir(QFileInfo(databasePath).absolutePath())
            .filePath(QStringLiteral("recuperacion"));
    // A folder name made of the database's name: nothing in it leaves the folder, and two
    // names that become the same text keep apart by their hash.
    QString safe;
    for (const QChar c : dbName)
        safe += (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('-') ||
                        c == QLatin1Char('_')
                    ? c
                    : QLatin1Char('_');
    // The hash is added only when the text was changed or is empty: "obra-1" stays as it is, while
    // "año 1" becomes "a_o_1-" and 12 hexadecimal digits.
    if (safe != dbName || safe.isEmpty())
        safe +=
            QLatin1Char('-') +
            QString::fromLatin1(QCryptographicHash::hash(dbName.toUtf8(), QCryptographicHash::Sha1)
                                    .toHex()
                                    .left(12));
    return QDir(dataFolder).filePath(QStringLiteral("recuperacion-servidor/") + safe);
}

Session::Session() = default;

Session::~Session()
{
    end();
}

bool Session::begin(const QString &folder, QString *why)
{
    // A session still open is ended first, and its files go with it, even if the new one then
    // fails to start.
    end();
    if (!QDir().mkpath(folder)) {
        *why = tr("No se puede crear la carpeta de recuperación «%1».").arg(folder);
        return false;
    }
    const QString base =
        QStringLiteral("%1-%2")
            .arg(QCoreApplication::applicationPid())
            .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmsszzz")));
    // The first name is the process number and the UTC time to the millisecond; if its lock is
    // taken, the suffixes -1 to -99 are tried.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name =
            attempt == 0 ? base : base + QLatin1Char('-') + QString::number(attempt);
        // The lock before the folder: a folder seen without its lock held is left over.
        std::unique_ptr<QLockFile> lock = lockOf(lockPath(folder, name));
        if (!lock->tryLock(0)) {
            // Only a lock held by another is worth a new name; other errors, such as a folder
            // without write permission, would come back with each one.
            if (lock->error() == QLockFile::LockFailedError)
                continue;
            *why = tr("No se puede escribir en la carpeta de recuperación «%1».").arg(folder);
            return false;
        }
        const QString own = QDir(folder).filePath(name);
        if (!QDir().mkpath(own)) {
            *why = tr("No se puede crear la carpeta de recuperación «%1».").arg(own);
            return false;
        }
        // The members are set only once both lock and folder exist, so an active session has valid
        // paths. On the earlier returns the local lock is released as it is destroyed.
        m_lock = std::move(lock);
        m_root = folder;
        m_folder = own;
        return true;
    }
    *why = tr("No se puede empezar una sesión en la carpeta de recuperación «%1».").arg(folder);
    return false;
}

bool Session::write(const QString &name, const Snapshot &snapshot, QString *why)
{
    if (!isActive()) {
        *why = tr("No hay una carpeta de recuperación abierta.");
        return false;
    }
    // The qualification is needed: inside the class, the plain name finds this method and not the
    // free function.
    return Recovery::write(QDir(m_folder).filePath(name), snapshot, why);
}

void Session::remove(const QString &name)
{
    if (isActive())
        QFile::remove(QDir(m_folder).filePath(name));
}

// Kind "elemento" and number 2 give "elemento-2.cxr". The scan for leftovers finds files by that
// ending.
QString Session::fileName(const QString &kind, int number)
{
    return QStringLiteral("%1-%2").arg(kind).arg(number) + QLatin1String(fileSuffix);
}

void Session::end()
{
    if (!m_lock)
        return;
    // Deleted while the lock is still held, so another program's scan cannot take over a folder
    // that is half gone.
    QDir(m_folder).removeRecursively();
    m_lock->unlock();
    m_lock.reset();
    m_folder.clear();
    m_root.clear();
}

LeftOvers::LeftOvers(const QString &folder, const QString &own) : m_folder(folder)
{
    const QDir root(folder);
    if (!root.exists())
        return;
    const QStringList sessions =
        root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QString &session : sessions) {
        if (session == own || session == QLatin1String(asideFolder))
            continue;
        std::shared_ptr<QLockFile> lock = lockOf(lockPath(folder, session));
        // Held: a program running now (this one in another window, or another) has it.
        if (!lock->tryLock(0))
            continue;
        // Locks and sessions are appended together and share their positions, which the destructor
        // relies on to pair them.
        m_locks.append(lock);
        m_sessions.append(session);
        const QDir dir(root.filePath(session));
        const QStringList names = dir.entryList({QStringLiteral("*") + QLatin1String(fileSuffix)},
                                                QDir::Files, QDir::Name);
        for (const QString &name : names) {
            File file;
            file.path = dir.filePath(name);
            file.readable = read(file.path, &file.snapshot, &file.why);
            if (!file.readable) {
                // An unreadable file is still listed, with its reason; the file's modification
                // time stands in for the saved one so that it sorts among the others.
                file.snapshot.savedAt = QFileInfo(file.path).lastModified();
                qCWarning(lcRecovery).noquote() << "Recovery::LeftOvers error:" << file.why;
            }
            m_files.append(file);
        }
    }
    // Files with equal times keep the order of the scan, by session name and then by file name.
    std::stable_sort(m_files.begin(), m_files.end(), [](const File &a, const File &b) {
        return a.snapshot.savedAt < b.snapshot.savedAt;
    });
}

LeftOvers::~LeftOvers()
{
    // A session with nothing left to offer goes; one whose files were not dealt with stays,
    // to be offered again.
    const QDir root(m_folder);
    for (int i = 0; i < m_sessions.size(); ++i) {
        const QDir dir(root.filePath(m_sessions.at(i)));
        // Only files with the snapshot ending count, so the temporary file of an interrupted write
        // does not keep a folder alive.
        if (dir.entryList({QStringLiteral("*") + QLatin1String(fileSuffix)}, QDir::Files).isEmpty())
            QDir(dir).removeRecursively();
        m_locks.at(i)->unlock();
    }
}

// The entry stays in files(); only the file on disk goes, which lets the destructor find the
// session empty.
void LeftOvers::discard(const File &file)
{
    QFile::remove(file.path);
}

QString LeftOvers::keepAside(const File &file)
{
    const QDir root(m_folder);
    if (!root.mkpath(QLatin1String(asideFolder)))
        return QString();
    const QFileInfo info(file.path);
    // The session's name goes in front because two sessions may hold equal file names:
    // "elemento-2.cxr" from session S becomes "S-elemento-2.cxr".
    const QString target = root.filePath(QLatin1String(asideFolder) + QLatin1Char('/') +
                                         info.dir().dirName() + QLatin1Char('-') + info.fileName());
    // A rename does not overwrite an existing target; when it fails, the file normally stays in
    // its session and is offered again.
    return QFile::rename(file.path, target) ? target : QString();
}

} // namespace Recovery
