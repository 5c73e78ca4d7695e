/*
 * Maps the summary state to and from its wire text through one shared table, so both directions
 * stay in step.
 */
#include "api/APISummaryStatus.h"

#include "api/APIEnumTable.h"

namespace corvel {

namespace {

const APIEnumTable<APISummaryStatus, 5> kTable("APISummaryStatus",
                                               {{{APISummaryStatus::none, "none"},
                                                 {APISummaryStatus::generating, "generating"},
                                                 {APISummaryStatus::ready, "ready"},
                                                 {APISummaryStatus::failed, "failed"},
                                                 {APISummaryStatus::unknown, "unknown"}}});

} // namespace

QString apiSummaryStatusRawValue(APISummaryStatus status) {
    return kTable.rawValue(status);
}

// An unlisted text such as "queued" gives `unknown`, and its raw value is then "unknown", not
// "queued". `none` is a listed state of its own and does not stand for a missing value.
APISummaryStatus decodeAPISummaryStatus(const QJsonValue& json, const QString& path) {
    return kTable.decodeLenient(json, path, APISummaryStatus::unknown);
}

} // namespace corvel
