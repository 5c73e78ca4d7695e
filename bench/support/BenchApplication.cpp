/*
 * Creates and destroys the program's QApplication through one shared owning pointer; application()
 * after a release builds a new one.
 */
#include "BenchApplication.h"

#include <memory>

namespace corvel::bench {

namespace {

std::unique_ptr<QApplication>& instance() {
    static std::unique_ptr<QApplication> app;
    return app;
}

} // namespace

QApplication& application() {
    // QApplication keeps referring to argc and argv, so they must outlive it.
    static int argc = 1;
    static char name[] = "corvel_bench";
    static char* argv[] = {name, nullptr};
    std::unique_ptr<QApplication>& app = instance();
    if (!app) {
        // Must precede construction, which reads the variable; empty counts as unset.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        app = std::make_unique<QApplication>(argc, argv);
    }
    return *app;
}

void releaseApplication() {
    instance().reset();
}

} // namespace corvel::bench
