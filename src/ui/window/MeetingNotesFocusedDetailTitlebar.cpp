/*
 * Lays out a fixed-height row with the sidebar button first and the back button after it, and
 * turns their clicks into the bar's own two signals. The sidebar button handles its own texts and
 * visibility; the back button's texts are set here and renewed when the app language changes.
 */
#include "ui/window/MeetingNotesFocusedDetailTitlebar.h"

#include "foundation/LocalizationSupport.h"
#include "ui/design/AppLanguageFollowing.h"
#include "ui/shared/MeetingNotesBackButton.h"
#include "ui/window/MeetingNotesExpandSidebarButton.h"

#include <QHBoxLayout>

namespace corvel {

namespace {

constexpr int kTitleBarHeight = 38;

} // namespace

MeetingNotesFocusedDetailTitlebar::MeetingNotesFocusedDetailTitlebar(const UserDefaults& defaults,
                                                                     const AppPreferencesModel* preferences,
                                                                     const DesktopReduceMotion* reduceMotion,
                                                                     QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("MeetingNotesFocusedDetailTitlebar"));
    setFixedHeight(kTitleBarHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 14, 0);
    layout->setSpacing(8);
    auto* expand = new MeetingNotesExpandSidebarButton(defaults, preferences, this);
    connect(expand, &QAbstractButton::clicked, this,
            &MeetingNotesFocusedDetailTitlebar::expandSidebarRequested);
    layout->addWidget(expand);
    const auto localized = [&defaults](const char* key) {
        return LocalizationSupport::localizedString(QString::fromLatin1(key), defaults);
    };
    auto* back = new MeetingNotesBackButton(localized("meeting_notes_all_meetings"),
                                            localized("meeting_notes_back_home"), this);
    back->setObjectName(QStringLiteral("MeetingNotesBackButton"));
    back->setMotion(reduceMotion);
    connect(back, &QAbstractButton::clicked, this, &MeetingNotesFocusedDetailTitlebar::backRequested);
    // The lambda outlives this constructor, so it holds its own copy of localized; that copy still
    // refers to the caller's defaults.
    followAppLanguage(defaults, back, [back, localized] {
        back->setTitle(localized("meeting_notes_all_meetings"));
        back->setAccessibilityLabel(localized("meeting_notes_back_home"));
    });
    back_ = back;
    layout->addWidget(back);
    // Takes the spare width, which keeps both buttons at the left. While the sidebar button is
    // hidden the layout gives it no room, and the back button moves to the left margin.
    layout->addStretch(1);
}

} // namespace corvel
