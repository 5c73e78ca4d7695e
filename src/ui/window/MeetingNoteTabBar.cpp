/*
 * Places a tab switch on the left and a copy action on the right, and sets the visibility of both
 * and of the whole row from the session's notes model. Nothing here listens to that model and the
 * constructor does not call refresh, so the owner must call it after building the row and after
 * each relevant change. The language is followed without the owner's help, through retranslate.
 */
#include "ui/window/MeetingNoteTabBar.h"

#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"
#include "meetingnotes/MeetingNotesViewModel.h"
#include "meetingnotes/MeetingNotesWindowSession.h"
#include "ui/design/AppLanguageFollowing.h"
#include "ui/detail/MeetingDetailInlineAction.h"

#include <QHBoxLayout>

namespace corvel {

// makeTabSwitch runs in the initialiser list, when the QWidget base exists but copy_ and the
// layout do not. It may use the row as a parent and nothing more.
MeetingNoteTabBar::MeetingNoteTabBar(MeetingNotesWindowSession& session,
                                     const MeetingNoteDetailEnvironment& environment,
                                     const std::function<QWidget*(QWidget* parent)>& makeTabSwitch,
                                     QWidget* parent)
    : QWidget(parent)
    , session_(session)
    , defaults_(*environment.defaults)
    , switch_(makeTabSwitch(this)) {
    setObjectName(QStringLiteral("MeetingNotesDetailTabBar"));
    // The summary as it is when the action runs; the action confirms the copy itself.
    copy_ = new MeetingDetailInlineAction(
        QString(), QStringLiteral("doc.on.doc"), true,
        [this] {
            // Looked up at the click, not when the row is built, so a change of note needs no new
            // action. Without a detail or a summary an empty string is passed on.
            const std::optional<MeetingNoteDetail>& detail = session_.notesModel().selectedDetail();
            session_.notesModel().copySummary(detail ? detail->summary.value_or(QString()) : QString());
        },
        *environment.clock, environment.announcer, *environment.defaults, environment.reduceMotion, this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(switch_);
    layout->addStretch(1);
    layout->addWidget(copy_);
    copy_->setObjectName(QStringLiteral("copySummary"));
    // The action was created with an empty text, so this call gives it its first label.
    retranslate();
    followAppLanguage(*environment.defaults, this, [this] { retranslate(); });
}

void MeetingNoteTabBar::retranslate() {
    copy_->setText(LocalizationSupport::localizedString(QStringLiteral("copy"), defaults_));
    copy_->setAccessibleName(
        LocalizationSupport::localizedString(QStringLiteral("meeting_notes_copy_summary"), defaults_));
}

void MeetingNoteTabBar::refresh() {
    const MeetingNotesViewModel& model = session_.notesModel();
    // Hides the switch too on any other tab, since it is a child of this row.
    setVisible(model.selectedTab() == MeetingNoteDetailTab::Summary);
    switch_->setVisible(model.availableTabs(session_.hasAIEnhancement()).size() >= 2);
    const std::optional<MeetingNoteDetail>& detail = model.selectedDetail();
    // The detail is tested before its summary is read, because reading through an empty optional
    // is undefined.
    copy_->setVisible(model.selectedTab() == MeetingNoteDetailTab::Summary && detail &&
                      !text::isBlank(detail->summary));
}

} // namespace corvel
