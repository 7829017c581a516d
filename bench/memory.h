#pragma once

// The process's resident memory and its peak, as the kernel counts them (/proc/self/status),
// for benchmarks that report what an operation needs: the BC3 import (bench_bc3import: the
// price database, imported again over its codes, files nested 10 000 and 100 000 levels deep,
// and the write phase's floor), the reader on degenerate files and on the price database
// beside its floor (bench_fiebdc), choosing a logo against the whole decode (bench_picture),
// and the budget form (bench_budgetform).

#include <QByteArray>
#include <QFile>
#include <QString>

#include <malloc.h>
#include <sys/resource.h>

namespace BenchMemory {
// A "VmXXX:   1234 kB" line of /proc/self/status, in bytes; -1 when it cannot be read.
inline qint64 statusBytes(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// Lowers the peak resident memory the kernel keeps for the process to what is resident now,
// so the next peak is the peak of what follows. False where the kernel does not allow it.
// Freed memory the allocator still holds goes back first, or a second import would seem to
// need nothing more than the first left behind; each import then starts on a fresh heap, as
// the first one of a session does (reusing the heap of an earlier import is faster).
inline bool resetPeakMemory()
{
    malloc_trim(0);
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

// The peak resident memory since the last reset (since the start where no reset is possible).
inline qint64 peakMemory()
{
    const qint64 hwm = statusBytes("VmHWM");
    if (hwm >= 0)
        return hwm;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

} // namespace BenchMemory
