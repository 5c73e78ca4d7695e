// corvel-uiroad-grab: saves the X server's whole screen (the root window: every window and the tray
// panel as a user sees them) to the PNG file named on the command line.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: corvel-uiroad-grab <file.png>\n");
        return 2;
    }
    QScreen* const screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        std::fprintf(stderr, "corvel-uiroad-grab: no screen\n");
        return 1;
    }
    const QPixmap shot = screen->grabWindow(0);
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "corvel-uiroad-grab: cannot grab or save %s\n", argv[1]);
        return 1;
    }
    return 0;
}
