// libFuzzer target: any bytes given to the BC3 reader must neither crash nor hang it.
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
    Budget budget;
    FIEBDC reader(QStringLiteral("fuzz.bc3"), &budget);
    reader.readBytes(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    // The cleaning expressions must also take whatever text there is.
    if (size < 4096)
        reader.eraseControlCharacters(QString::fromLatin1(reinterpret_cast<const char *>(data),
                                                          int(size)));
    return 0;
}
