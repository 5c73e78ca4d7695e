#pragma once

#include <QString>
#include <QUrl>

namespace corvel {

// A line that holds one evidence link and nothing else: its label as written and its destination.
struct StandaloneSummaryEvidenceLink {
    QString label;
    QUrl url;

    friend bool operator==(const StandaloneSummaryEvidenceLink&,
                           const StandaloneSummaryEvidenceLink&) = default;
};

} // namespace corvel
