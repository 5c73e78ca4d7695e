#pragma once

#include <QString>

namespace corvel::test {

// Where a child copy of this test program runs one test: on the offscreen platform or on the test
// services' X server (no window manager). Either way it gets a session bus of its own, so the app's
// bus name, a fake notification server or a fake tray watcher meet no other test's.
enum class AppChildScreen { offscreen, x11 };

// True inside such a child.
bool inAppChild();

// Runs the current test again in a child and checks that it passed; skips without a test X server
// when `screen` asks for one.
void runCurrentTestInAppChild(AppChildScreen screen);

} // namespace corvel::test
