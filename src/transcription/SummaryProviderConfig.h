#pragma once

#include <QUuid>

namespace corvel {

// A configured summary provider. Of these records only the identifier is read today.
struct SummaryProviderConfig {
    QUuid id;

    friend bool operator==(const SummaryProviderConfig&, const SummaryProviderConfig&) = default;
};

} // namespace corvel
