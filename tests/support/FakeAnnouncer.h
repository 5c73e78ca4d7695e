#pragma once

#include "recording/Announcer.h"

#include <QString>
#include <QStringList>

namespace corvel::test {

// An announcer that keeps what it was asked to speak, in order.
class FakeAnnouncer final : public Announcer {
public:
    void announce(const QString& text) override { spoken.append(text); }
    QStringList spoken;
};

} // namespace corvel::test
