/*
 * Checks QR codes in two ways: outside tools decode a picture or render a PDF page, and
 * findFinderPatterns scans the pixels itself. The tools run as child processes, each waited for up
 * to 60 seconds. The scan first collects the places where a single row looks like a finder
 * pattern, then merges those of neighbouring rows and drops the groups with too few rows.
 */
#include "qrscan.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QVector>

#include <algorithm>
#include <cmath>

namespace cuadrix::test {

QStringList decodeQrCodes(const QString &pictureFile, bool *ran)
{
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"),
               {QStringLiteral("--xml"), QStringLiteral("-q"), QStringLiteral("-Sdisable"),
                QStringLiteral("-Sqrcode.enable"), pictureFile});
    const bool finished = zbar.waitForFinished(60000);
    // 0: found something; 4: ran and found nothing.
    if (ran)
        *ran = finished && zbar.exitStatus() == QProcess::NormalExit &&
               (zbar.exitCode() == 0 || zbar.exitCode() == 4);
    const QString xml = QString::fromUtf8(zbar.readAllStandardOutput());
    // The lazy group stops at the first end of CDATA, so two symbols do not run into one match,
    // and the dot matches line breaks because a code's text may hold them.
    static const QRegularExpression symbol(
        QStringLiteral("<symbol type='QR-Code'[^>]*><data><!\\[CDATA\\[(.*?)\\]\\]></data>"),
        QRegularExpression::DotMatchesEverythingOption);
    QStringList texts;
    for (auto m = symbol.globalMatch(xml); m.hasNext();)
        texts << m.next().captured(1);
    return texts;
}

QImage renderFirstPage(const QString &pdfFile, int dpi)
{
    // The folder and the picture in it are deleted on return, after the image has been loaded into
    // memory.
    QTemporaryDir folder;
    const QString prefix = QDir(folder.path()).filePath(QStringLiteral("page"));
    QProcess render;
    render.start(QStringLiteral("pdftoppm"),
                 {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
                  QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                  QStringLiteral("-singlefile"), QStringLiteral("-gray"), QStringLiteral("-png"),
                  pdfFile, prefix});
    if (!render.waitForFinished(60000) || render.exitCode() != 0)
        return QImage();
    return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_Grayscale8);
}

namespace {
// Five runs on one row that fit the proportions of a finder pattern.
struct Hit
{
    int y;
    int left;
    int right; // one past the last pixel
    double module;
};

// Allows half a module either way: with modules of 4 pixels, the centre run may be 10 to 14 long.
bool near(double value, double expected, double module)
{
    return std::abs(value - expected) <= module * 0.5;
}
} // namespace

FinderPatterns findFinderPatterns(const QImage &picture, int minModule)
{
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    QVector<Hit> hits;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *row = grey.constScanLine(y);
        // Runs of one colour along the row: where each starts, and whether it is dark.
        QVector<int> starts;
        QVector<bool> dark;
        for (int x = 0; x < grey.width(); ++x) {
            const bool d = row[x] < 128;
            if (dark.isEmpty() || dark.last() != d) {
                starts << x;
                dark << d;
            }
        }
        // The width closes the last run, so the length of run i is starts[i + 1] - starts[i]. It
        // also makes starts one longer than dark, which keeps dark.at(i) in range in the loop
        // below.
        starts << grey.width();
        for (int i = 0; i + 5 < starts.size(); ++i) {
            if (!dark.at(i))
                continue;
            int runs[5];
            for (int k = 0; k < 5; ++k)
                runs[k] = starts.at(i + k + 1) - starts.at(i + k);
            // 1 + 1 + 3 + 1 + 1 is seven modules: runs of 4, 4, 12, 4 and 4 pixels span 28, so a
            // module is 4.
            const double module = (starts.at(i + 5) - starts.at(i)) / 7.0;
            if (module < minModule)
                continue;
            if (near(runs[0], module, module) && near(runs[1], module, module) &&
                near(runs[2], 3 * module, module) && near(runs[3], module, module) &&
                near(runs[4], module, module))
                hits.append({y, starts.at(i), starts.at(i + 5), module});
        }
    }
    // Hits on neighbouring rows at the same place are one pattern; a pattern is crossed so on
    // its three middle rows of modules, so fewer rows than two modules are not one.
    struct Pattern
    {
        int top, bottom, left, right;
        double module;
        int rows;
    };
    QVector<Pattern> patterns;
    for (const Hit &h : hits) {
        // Hits come in row order, so comparing with the last row of a pattern is enough. A
        // difference of 2 lets one spoiled row pass without splitting the pattern.
        auto same = std::find_if(patterns.begin(), patterns.end(), [&](const Pattern &p) {
            return h.y - p.bottom <= 2 && std::abs(h.left - p.left) <= p.module &&
                   std::abs(h.right - p.right) <= p.module;
        });
        if (same == patterns.end()) {
            patterns.append({h.y, h.y, h.left, h.right, h.module, 1});
        } else {
            same->bottom = h.y;
            same->left = std::min(same->left, h.left);
            same->right = std::max(same->right, h.right);
            ++same->rows;
        }
    }
    FinderPatterns found;
    for (const Pattern &p : patterns) {
        // With modules of 4 pixels a clean pattern gives 12 rows, and 8 are enough; chance matches
        // among the data are usually shorter.
        if (p.rows < 2 * p.module)
            continue;
        // The pattern is seven modules high around the rows that crossed its middle.
        const int middle = (p.top + p.bottom) / 2;
        // Hits on rows 100 to 111 with modules of 4 give a middle of 105 and a box from 91 to 119.
        // QRect includes both corners, hence the right edge less one.
        const QRect box(QPoint(p.left, int(middle - 3.5 * p.module)),
                        QPoint(p.right - 1, int(middle + 3.5 * p.module)));
        found.symbol = found.count == 0 ? box : found.symbol.united(box);
        ++found.count;
    }
    return found;
}

} // namespace cuadrix::test
