/*
 * Holds the fixed table of known apps and matches process identifiers against it. Each row is
 * built with its exact identifiers, plus a prefix for browsers; a second, lower-cased copy is
 * derived from the table on first lookup. Lists for callers come from the original table, while
 * matching uses the folded copy and returns the app in its original spelling.
 */
#include "detection/MeetingDetectionCatalog.h"

#include <algorithm>

namespace corvel {

namespace {

// `exact` must list `bundleID` itself: it is not added here, and a lookup by the canonical
// identifier would otherwise find nothing.
MeetingDetectionAppDefinition row(const char* bundleID, const char* displayName, MeetingDetectionAppKind kind,
                                  std::initializer_list<const char*> exact) {
    MeetingDetectionAppDefinition definition;
    definition.app = {QString::fromLatin1(bundleID), QString::fromLatin1(displayName), kind};
    for (const char* identifier : exact) {
        definition.exactBundleIDs.insert(QString::fromLatin1(identifier));
    }
    if (kind == MeetingDetectionAppKind::browser) {
        // Helper processes of a browser carry its identifier followed by a dot and more.
        definition.bundleIDPrefixes << definition.app.bundleID + QLatin1Char('.');
    }
    return definition;
}

// The table lower-cased once, so a lookup only lower-cases its argument.
struct FoldedDefinition {
    // Kept in its original case, since this is what a lookup hands back.
    MeetingDetectionApp app;
    QStringList exact;
    QStringList prefixes;
};

QList<FoldedDefinition> fold(const QList<MeetingDetectionAppDefinition>& definitions) {
    QList<FoldedDefinition> folded;
    for (const MeetingDetectionAppDefinition& definition : definitions) {
        FoldedDefinition entry{definition.app, {}, {}};
        for (const QString& identifier : definition.exactBundleIDs) {
            entry.exact << identifier.toLower();
        }
        for (const QString& prefix : definition.bundleIDPrefixes) {
            entry.prefixes << prefix.toLower();
        }
        folded << entry;
    }
    return folded;
}

const QList<FoldedDefinition>& foldedDefinitions() {
    // A function-local static is initialized once even when several threads arrive together. It
    // calls `definitions()`, so that table is complete before it is folded.
    static const QList<FoldedDefinition> folded = fold(MeetingDetectionCatalog::definitions());
    return folded;
}

// No kind means every row; catalogue order is kept.
QList<MeetingDetectionApp> appsOfKind(std::optional<MeetingDetectionAppKind> kind) {
    QList<MeetingDetectionApp> apps;
    for (const MeetingDetectionAppDefinition& definition : MeetingDetectionCatalog::definitions()) {
        if (!kind || definition.app.kind == *kind) {
            apps << definition.app;
        }
    }
    return apps;
}

} // namespace

// Row order matters to lookups, where the first match wins, and to the app lists. A new identifier
// should therefore not also match an earlier row.
const QList<MeetingDetectionAppDefinition>& MeetingDetectionCatalog::definitions() {
    using Kind = MeetingDetectionAppKind;
    // Linux identifiers: the executable name a client reports as its binary, and its Flatpak id.
    static const QList<MeetingDetectionAppDefinition> table{
        row("us.zoom.xos", "Zoom", Kind::meeting, {"us.zoom.xos", "us.zoom.Zoom", "zoom"}),
        row("com.microsoft.teams", "Teams", Kind::meeting, {"com.microsoft.teams", "com.microsoft.teams2"}),
        row("com.tinyspeck.slackmacgap", "Slack", Kind::meeting,
            {"com.tinyspeck.slackmacgap", "slack", "com.slack.Slack"}),
        row("com.apple.FaceTime", "FaceTime", Kind::meeting, {"com.apple.FaceTime"}),
        row("net.whatsapp.WhatsApp", "WhatsApp", Kind::meeting, {"net.whatsapp.WhatsApp"}),
        row("com.google.Chrome", "Chrome", Kind::browser, {"com.google.Chrome", "chrome"}),
        row("com.apple.Safari", "Safari", Kind::browser,
            {"com.apple.Safari", "com.apple.SafariTechnologyPreview"}),
        row("company.thebrowser.Browser", "Arc", Kind::browser, {"company.thebrowser.Browser"}),
        row("com.microsoft.edgemac", "Edge", Kind::browser,
            {"com.microsoft.edgemac", "msedge", "com.microsoft.Edge"}),
    };
    return table;
}

QList<MeetingDetectionApp> MeetingDetectionCatalog::apps() {
    return appsOfKind(std::nullopt);
}

QList<MeetingDetectionApp> MeetingDetectionCatalog::meetingApps() {
    return appsOfKind(MeetingDetectionAppKind::meeting);
}

QList<MeetingDetectionApp> MeetingDetectionCatalog::browserApps() {
    return appsOfKind(MeetingDetectionAppKind::browser);
}

QStringList MeetingDetectionCatalog::defaultSelectedBundleIDs() {
    QStringList identifiers;
    for (const MeetingDetectionApp& app : apps()) {
        identifiers << app.bundleID;
    }
    std::sort(identifiers.begin(), identifiers.end());
    return identifiers;
}

// "com.google.Chrome.helper" folds to "com.google.chrome.helper" and matches Chrome by the prefix
// "com.google.chrome.", while "com.google.chromecanary" lacks the dot and matches nothing. Meeting
// apps have no prefixes, which is why "com.microsoft.teams2" needs its own exact entry.
std::optional<MeetingDetectionApp> MeetingDetectionCatalog::app(const QString& bundleID) {
    const QString folded = bundleID.toLower();
    if (folded.isEmpty()) {
        return std::nullopt;
    }
    for (const FoldedDefinition& definition : foldedDefinitions()) {
        if (definition.exact.contains(folded)) {
            return definition.app;
        }
        for (const QString& prefix : definition.prefixes) {
            if (folded.startsWith(prefix)) {
                return definition.app;
            }
        }
    }
    return std::nullopt;
}

} // namespace corvel
