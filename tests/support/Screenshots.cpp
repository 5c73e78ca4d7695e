/*
 * Turns a widget or image into a named PNG file and reports the outcome as a gtest result. The
 * widget overload grabs the widget and passes the image to the other overload, which joins
 * folder() and fileName() and writes the file.
 */
#include "support/Screenshots.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QWidget>

namespace corvel::test {

QString Screenshots::folder(const QString& table) {
    const QString configured = qEnvironmentVariable("CORVEL_SCREENSHOT_DIR");
    // Test programs live in <build>/tests/<folder>.
    const QString base =
        configured.isEmpty()
            ? QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../../screenshots"))
            : configured;
    const QString path = QDir(base).filePath(table);
    // mkpath also succeeds when the folder already exists; if it cannot be made, the failure shows
    // up later, when save() cannot write.
    QDir().mkpath(path);
    return QDir(path).absolutePath();
}

QString Screenshots::fileName(const QString& name, bool dark, qreal pixelRatio) {
    QString file = name + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"));
    // A dark "home" at ratio 2 on xcb becomes "home-dark@2x-xvfb.png"; at ratio 1 the "@" part is
    // left out.
    if (!qFuzzyCompare(pixelRatio, 1.0)) {
        file += QLatin1Char('@') + QString::number(pixelRatio) + QLatin1Char('x');
    }
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        file += QStringLiteral("-xvfb");
    }
    return file + QStringLiteral(".png");
}

::testing::AssertionResult Screenshots::save(QWidget& widget, const QString& table, const QString& name,
                                             bool dark) {
    return save(widget.grab().toImage(), table, name, dark);
}

::testing::AssertionResult Screenshots::save(const QImage& image, const QString& table, const QString& name,
                                             bool dark) {
    // The path is built before the null check so that both failure messages can name the file.
    const QString file = QDir(folder(table)).filePath(fileName(name, dark, image.devicePixelRatio()));
    if (image.isNull()) {
        return ::testing::AssertionFailure() << "no picture to save as " << file.toStdString();
    }
    if (!image.save(file)) {
        return ::testing::AssertionFailure() << "could not write " << file.toStdString();
    }
    return ::testing::AssertionSuccess();
}

} // namespace corvel::test
