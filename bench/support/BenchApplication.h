#pragma once

#include <QApplication>

namespace corvel::bench {

// The program's one QApplication, made on first use, on the offscreen platform unless
// QT_QPA_PLATFORM names another. The entry point destroys it after the last benchmark: a
// function-local static would be destroyed after Qt's own statics (the font database) and crash
// the program at exit, so a benchmark never keeps a QApplication of its own.
QApplication& application();

// Destroys the application made by `application()`, if any.
void releaseApplication();

} // namespace corvel::bench
