#include "ui/onboarding/OnboardingPermissionRow.h"

#include <gtest/gtest.h>

namespace corvel {
namespace {

// What a screen reader reads for a permission row: title, description and state, with one full stop
// between the description and the state whatever the description ends with.
TEST(OnboardingPermissionSummaryTest, OneFullStopBetweenTheDescriptionAndTheState) {
    const struct {
        QString description;
        bool granted;
        QString expected;
    } cases[] = {
        {QStringLiteral("Records your voice."), true,
         QStringLiteral("Microphone: Records your voice. Ready")},
        {QStringLiteral("Records your voice"), true, QStringLiteral("Microphone: Records your voice. Ready")},
        {QStringLiteral("Records your voice.  "), false,
         QStringLiteral("Microphone: Records your voice. Not available")},
        {QStringLiteral("Ready to record?"), true, QStringLiteral("Microphone: Ready to record? Ready")},
        {QStringLiteral("Listens\u2026"), true, QStringLiteral("Microphone: Listens\u2026 Ready")},
        {QString(), true, QStringLiteral("Microphone: . Ready")},
    };
    for (const auto& row : cases) {
        OnboardingPermissionRow::Texts texts;
        texts.title = QStringLiteral("Microphone");
        texts.description = row.description;
        texts.granted = QStringLiteral("Ready");
        texts.notGranted = QStringLiteral("Not available");
        EXPECT_EQ(OnboardingPermissionRow::accessibleSummary(texts, row.granted), row.expected)
            << row.description.toStdString();
    }
}

} // namespace
} // namespace corvel
