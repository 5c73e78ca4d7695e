/*
 * Turns a request's phase into a symbol name and a title by visiting the phase's variant.
 * Rate-limit and failure titles are the phase's own messages, while the others are looked up in
 * the given language. Both fields are filled during construction, so a new phase or language needs
 * a new object.
 */
#include "ui/assistant/AssistantPhasePresentation.h"

#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"

#include <climits>
#include <cmath>
#include <variant>

namespace corvel {

namespace {

// Joins several lambdas into one visitor, and std::visit picks the one that fits the held type. A
// phase type that no lambda accepts stops the build.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

} // namespace

int AssistantPhasePresentation::wholeSecondsUp(double seconds) {
    // NaN needs its own test, since NaN <= 0 is false and converting NaN to int is undefined.
    if (std::isnan(seconds) || seconds <= 0) {
        return 0;
    }
    const double up = std::ceil(seconds);
    // The bound is checked while the value is still a double, because converting one beyond int's
    // range is undefined. Infinity ends here too.
    if (up >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    // Rounding up turns 2.1 into 3 and 0.2 into 1, so a wait that has not run out never reads as 0
    // seconds.
    return static_cast<int>(up);
}

bool AssistantPhasePresentation::isInProgress(const PendingNuvraPhase& phase) {
    return phase.isActive();
}

AssistantPhasePresentation::AssistantPhasePresentation(const PendingNuvraPhase& phase, AppLanguage language) {
    const auto text = [language](const char* key) {
        return LocalizationSupport::localizedString(QString::fromLatin1(key), language);
    };
    using Simple = PendingNuvraPhase::Simple;
    std::visit(Overloaded{
                   [&](const PendingNuvraPhase::Retrying& retrying) {
                       systemImage = QStringLiteral("arrow.clockwise");
                       // Before :: only namespaces and types are looked up, so text:: still means
                       // the namespace although the local lambda has the same name.
                       title = text::fillPlaceholders(text("nuvra_status_retrying_format"),
                                                      {qint64{wholeSecondsUp(retrying.after)}});
                   },
                   [&](const PendingNuvraPhase::RateLimited& limited) {
                       systemImage = QStringLiteral("exclamationmark.triangle");
                       title = limited.message;
                   },
                   [&](const PendingNuvraPhase::Failed& failed) {
                       systemImage = QStringLiteral("exclamationmark.circle");
                       title = failed.message;
                   },
                   [&](Simple simple) {
                       // There is no default case, so compilers can warn about a new enumerator;
                       // one without a case would leave the symbol and title empty.
                       switch (simple) {
                       case Simple::queued:
                           systemImage = QStringLiteral("clock");
                           title = text("nuvra_status_queued");
                           break;
                       case Simple::buildingContext:
                           systemImage = QStringLiteral("doc.text.magnifyingglass");
                           title = text("nuvra_status_building_context");
                           break;
                       case Simple::connecting:
                           systemImage = QStringLiteral("antenna.radiowaves.left.and.right");
                           title = text("nuvra_status_connecting");
                           break;
                       case Simple::streaming:
                           systemImage = QStringLiteral("ellipsis.message");
                           title = text("nuvra_status_responding");
                           break;
                       case Simple::cancelled:
                           systemImage = QStringLiteral("xmark.circle");
                           title = text("nuvra_status_cancelled");
                           break;
                       }
                   },
               },
               phase.value());
}

} // namespace corvel
