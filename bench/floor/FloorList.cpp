// The floor the app's start is measured against: the least a Qt Widgets program does to show one
// window with a list of 5,000 rows. bench_app_start runs it beside the app, started the same way (same
// environment, same display), and reports the app's figures as ratios to it. It writes the app's two
// start marks (see src/app/StartMarks.h) in the same form, taken as the window's first paint event is
// delivered, and runs until it is terminated.
#include <QApplication>
#include <QEvent>
#include <QListWidget>
#include <QStringList>

#include <chrono>
#include <cstdio>

namespace {

constexpr int kRows = 5000;

class FirstPaint final : public QObject {
public:
    explicit FirstPaint(QWidget* window)
        : window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!marked_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == window_) {
            marked_ = true;
            const long long now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                      std::chrono::steady_clock::now().time_since_epoch())
                                      .count();
            std::fprintf(stderr, "corvel-mark first_paint mono_ns=%lld\n", now);
            std::fprintf(stderr, "corvel-mark first_populated_paint mono_ns=%lld shows=notes notes=%d\n", now,
                         kRows);
            std::fflush(stderr);
        }
        return false;
    }

private:
    QWidget* window_;
    bool marked_ = false;
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QListWidget list;
    QStringList rows;
    rows.reserve(kRows);
    for (int row = 0; row < kRows; ++row) {
        rows.append(QStringLiteral("Meeting note %1").arg(row + 1));
    }
    list.addItems(rows);
    list.resize(1000, 700);
    FirstPaint marks(&list);
    app.installEventFilter(&marks);
    list.show();
    return QApplication::exec();
}
