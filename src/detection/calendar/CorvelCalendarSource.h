#pragma once

#include "detection/calendar/CalendarSource.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace corvel {

class CorvelAPIClient;

// Calendar events through the account's calendar connector at the service. The service has no
// events endpoint, so this source is unavailable and lists nothing; it keeps what it would need.
class CorvelCalendarSource final : public CalendarSource {
public:
    using TokenProvider = std::function<QCoro::Task<std::optional<QString>>()>;

    CorvelCalendarSource(std::shared_ptr<const CorvelAPIClient> client, TokenProvider tokenProvider,
                         QString provider);

    QCoro::Task<CalendarAccess> access() override;
    QCoro::Task<CalendarAccess> requestAccess() override;
    QCoro::Task<QList<CalendarEvent>> events(QDateTime from, QDateTime to) override;

    const QString& provider() const { return provider_; }

private:
    std::shared_ptr<const CorvelAPIClient> client_;
    TokenProvider tokenProvider_;
    QString provider_;
};

} // namespace corvel
