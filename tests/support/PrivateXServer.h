#pragma once

#include <QProcess>
#include <QString>

#include <memory>

namespace corvel::test {

// An Xvfb of the test program's own. Test programs ran their windows on the one X server of the
// test services, side by side: a capture of the screen then caught whatever another program's window
// showed at that spot. Each program (or a test's child) on a server of its own sees only its windows.
// The server ends with this object, or with the test program if that dies without unwinding.
class PrivateXServer {
public:
    PrivateXServer() = default;
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // Starts a 1280x800 screen on a display the server picks itself; false when Xvfb is missing or
    // did not come up.
    bool start();
    // ":<number>", empty before a successful start.
    QString display() const { return display_; }
    // What the server said, for a failure message.
    QString log() const;

private:
    std::unique_ptr<QProcess> server_;
    QString display_;
};

} // namespace corvel::test
