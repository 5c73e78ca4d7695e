#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace corvel {

// The computer's name as people know it: the pretty host name of systemd-hostnamed on the
// system bus, else the kernel's host name, else empty. Asked asynchronously, never blocking.
class DeviceHostName {
public:
    static QCoro::Task<QString> lookup();
    // The pretty name alone; empty when hostnamed does not answer or has none.
    static QCoro::Task<QString> prettyHostName();
};

} // namespace corvel
