#include "ui/window/MeetingNotesFocusedDetailTitlebar.h"

#include "foundation/LocalizationSupport.h"
#include "ui/design/AppLanguageFollowing.h"
#include "ui/design/CorvelButton.h"
#include "ui/window/MeetingNotesExpandSidebarButton.h"

#include <QHBoxLayout>

namespace corvel {

namespace {

constexpr int kTitleBarHeight = 38;

} // namespace

MeetingNotesFocusedDetailTitlebar::MeetingNotesFocusedDetailTitlebar(const UserDefaults& defaults,
                                                                     const AppPreferencesModel* preferences,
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
    auto* back =
        new CorvelButton(localized("meeting_notes_all_meetings"), CorvelButtonVariant::ghost, true, this);
    back->setObjectName(QStringLiteral("MeetingNotesBackButton"));
    back->setAccessibleName(localized("meeting_notes_back_home"));
    connect(back, &QAbstractButton::clicked, this, &MeetingNotesFocusedDetailTitlebar::backRequested);
    followAppLanguage(defaults, back, [back, localized] {
        back->setText(localized("meeting_notes_all_meetings"));
        back->setAccessibleName(localized("meeting_notes_back_home"));
    });
    back_ = back;
    layout->addWidget(back);
    layout->addStretch(1);
}

} // namespace corvel
