#pragma once

#include "api/APIConnectorDestination.h"

#include <QHashFunctions>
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

// Over every field, as equality compares them.
inline size_t qHash(const ConnectorDestination& destination, size_t seed = 0) noexcept {
    return qHashMulti(seed, destination.id, destination.name, static_cast<int>(destination.kind));
}

} // namespace corvel
