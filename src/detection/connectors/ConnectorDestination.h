#pragma once

#include "api/APIConnectorDestination.h"

#include <QString>

namespace corvel {

// A place a linked connector can send something to (a channel, a person, a page, a project). A
// plain value.
struct ConnectorDestination {
    enum class Kind { channel, person, page, project, other };

    QString id;
    QString name;
    Kind kind = Kind::other;

    // The service's kind text, compared exactly; anything unlisted (empty too) is `other`.
    static Kind kindOf(const QString& serviceKind);
    static ConnectorDestination from(const APIConnectorDestination& destination);

    friend bool operator==(const ConnectorDestination&, const ConnectorDestination&) = default;
};

} // namespace corvel
