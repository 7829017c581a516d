// Choosing a logo: AvatarWidget::setAvatarPath on a picture file, as the third-party form and
// the new-company dialog do, and resizing the widget that shows it. The files are generated
// once into the temporary folder: a JPEG of 8000 × 8000 pixels, a PNG of 4000 × 4000, and a
// PNG whose header says 20 000 × 20 000 (its pixels are those of a small one: what matters is
// what the reader does before it decodes anything).
//
// BM_ChooseLogo reads as the widget does; BM_DecodeWhole is the reference, the same file read
// whole into a pixmap and scaled to the widget, as pictures were read before. peak_MB is the
// peak resident memory of one read over what was resident before it.
#include "benchmain.h"

#include "bc3files.h"
#include "fakepicture.h"
#include "memory.h"
#include "offscreenapplication.h"
#include "ui/widgets/avatarwidget.h"

#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QSaveFile>

#include <algorithm>

namespace {
QString pictureFile(int kind)
{
    const char *names[] = {"logo-8000.jpg", "logo-4000.png", "logo-20000.png"};
    const QString path = BenchFiles::benchFolder() + QLatin1Char('/') + names[kind];
    if (QFile::exists(path))
        return path;
    if (kind < 2) {
        const int side = kind == 0 ? 8000 : 4000;
        QImage image(side, side, QImage::Format_RGB32);
        for (int y = 0; y < side; ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < side; ++x)
                line[x] = qRgb(x % 256, y % 256, (x + y) % 256);
        }
        QSaveFile file(path);
        file.open(QIODevice::WriteOnly);
        image.save(&file, kind == 0 ? "JPEG" : "PNG");
        file.commit();
        return path;
    }
    QSaveFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(cuadrix::test::pngClaiming(20000, 20000));
    file.commit();
    return path;
}

template<typename Read> void readEach(benchmark::State &state, Read read)
{
    const QString path = pictureFile(int(state.range(0)));
    qint64 growth = 0;
    bool shown = false;
    for (auto _ : state) {
        state.PauseTiming();
        BenchMemory::resetPeakMemory();
        const qint64 before = BenchMemory::statusBytes("VmRSS");
        state.ResumeTiming();
        shown = read(path);
        state.PauseTiming();
        growth = std::max(growth, BenchMemory::peakMemory() - before);
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = double(growth) / 1e6;
    state.counters["shown"] = shown ? 1 : 0;
}

void BM_ChooseLogo(benchmark::State &state)
{
    readEach(state, [](const QString &path) {
        AvatarWidget avatar;
        avatar.resize(130, 130);
        return avatar.setAvatarPath(path);
    });
}

void BM_DecodeWhole(benchmark::State &state)
{
    readEach(state, [](const QString &path) {
        QPixmap loaded;
        loaded.load(path);
        return !loaded.scaled(130, 130, Qt::KeepAspectRatio, Qt::FastTransformation).isNull();
    });
}

// Twenty resizes of a widget showing the 8000 × 8000 logo.
void BM_ResizeShownLogo(benchmark::State &state)
{
    AvatarWidget avatar;
    avatar.resize(130, 130);
    avatar.show();
    if (!avatar.setAvatarPath(pictureFile(0))) {
        state.SkipWithError("the logo cannot be read");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i)
            avatar.resize(100 + i * 5, 100 + i * 5);
    }
}
} // namespace

BENCHMARK(BM_ChooseLogo)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK(BM_DecodeWhole)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK(BM_ResizeShownLogo)->Unit(benchmark::kMillisecond)->Repetitions(3);

CUADRIX_BENCHMARK_MAIN(OffscreenApplication)
