// libFuzzer target: any bytes given to the BC3 reader, and what it reads from them given to
// the price computation and the budget tree of an import, must neither crash nor hang them.
// Built and run by scripts/fuzz (clang, with the address and undefined-behaviour sanitizers,
// on the seed corpus in fuzz/corpus); not part of the normal build.
#include "core/fiebdc/bc3import.h"
#include "core/fiebdc/fiebdc.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

namespace {
void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool installed = (qInstallMessageHandler(quiet), true);
    Q_UNUSED(installed);
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    // Whatever the bytes start with, and the same bytes as the records of a file that is a
    // BC3 (the reader refuses most random starts before it reads a record).
    {
        Budget refused;
        FIEBDC(QStringLiteral("fuzz.bc3"), &refused).readBytes(bytes);
    }
    Budget budget;
    FIEBDC reader(QStringLiteral("fuzz.bc3"), &budget);
    reader.readBytes("~V||FIEBDC-3/2020|||ANSI|\r\n" + bytes);
    // Prices and the budget tree of whatever was read: cycles and depths of any kind.
    BC3Prices prices(budget);
    for (auto it = budget.concepts.constBegin(); it != budget.concepts.constEnd(); ++it)
        prices.price(it.key());
    BC3Import(budget).budgetLines();
    // The cleaning expressions must also take whatever text there is.
    if (size < 4096)
        reader.eraseControlCharacters(
            QString::fromLatin1(reinterpret_cast<const char *>(data), int(size)));
    return 0;
}
