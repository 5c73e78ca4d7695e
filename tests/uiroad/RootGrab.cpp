// corvel-uiroad-grab: saves the X server's whole screen (the root window: every window and the tray
// panel as a user sees them) to the file named on the command line, PNG or PPM by its suffix.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: corvel-uiroad-grab <file.png|file.ppm>\n");
        return 2;
    }
    QScreen* const screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        std::fprintf(stderr, "corvel-uiroad-grab: no screen\n");
        return 1;
    }
    const QPixmap shot = screen->grabWindow(0);
    // The format follows the name: PNG for the record, PPM for the driver to compare pixels itself.
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "corvel-uiroad-grab: cannot grab or save %s\n", argv[1]);
        return 1;
    }
    return 0;
}
