#pragma once

#include <QImage>
#include <QString>

#include <gtest/gtest.h>

class QWidget;

namespace corvel::test {

// Where window tests leave their pictures: the build folder's screenshots/<table>/, one folder per
// text table ("menubar", "window", "home", "settings"...), so each window's pictures stay together.
// A picture is named "<name>-<light|dark>[@<ratio>x][-xvfb].png": the look it was taken in, its pixel
// ratio when not 1, and "-xvfb" when taken on the test X server rather than offscreen, so the runs of
// one test never overwrite each other's pictures. Put the language in `name` when a test shoots more
// than one ("empty-id"). CORVEL_SCREENSHOT_DIR, when set, stands in for the build folder's screenshots/.
class Screenshots {
public:
    Screenshots() = delete;

    // The table's folder, made when missing.
    static QString folder(const QString& table);
    // The file name (no folder) of a picture of `name` in a look, taken at `pixelRatio` on this
    // process's platform.
    static QString fileName(const QString& name, bool dark, qreal pixelRatio);

    // Grabs `widget` as it shows now (at its screen's pixel ratio) and saves it. Fails naming the file
    // when it cannot be written.
    static ::testing::AssertionResult save(QWidget& widget, const QString& table, const QString& name,
                                           bool dark);
    static ::testing::AssertionResult save(const QImage& image, const QString& table, const QString& name,
                                           bool dark);
};

} // namespace corvel::test
