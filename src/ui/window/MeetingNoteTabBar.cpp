#include "ui/window/MeetingNoteTabBar.h"

#include "foundation/Text.h"
#include "meetingnotes/MeetingNotesViewModel.h"
#include "ui/design/AppLanguageFollowing.h"
#include "ui/detail/MeetingDetailInlineAction.h"
#include "ui/window/MeetingNotesView.h"
#include "ui/window/MeetingNotesWindowPages.h"

#include <QHBoxLayout>

namespace corvel {

MeetingNoteTabBar::MeetingNoteTabBar(MeetingNotesView& view, QWidget* parent)
    : QWidget(parent)
    , view_(view)
    , switch_(MeetingNotesWindowPages::detailTabSwitch(view, this)) {
    setObjectName(QStringLiteral("MeetingNotesDetailTabBar"));
    const MeetingNotesWindowEnvironment& environment = view.environment();
    // The summary as it is when the action runs; the action confirms the copy itself.
    copy_ = new MeetingDetailInlineAction(
        QString(), QStringLiteral("doc.on.doc"), true,
        [this] {
            const std::optional<MeetingNoteDetail>& detail = view_.notesModel().selectedDetail();
            view_.notesModel().copySummary(detail ? detail->summary.value_or(QString()) : QString());
        },
        *environment.clock, environment.announcer, *environment.defaults, environment.reduceMotion, this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(switch_);
    layout->addStretch(1);
    layout->addWidget(copy_);
    copy_->setObjectName(QStringLiteral("copySummary"));
    retranslate();
    followAppLanguage(*environment.defaults, this, [this] { retranslate(); });
}

void MeetingNoteTabBar::retranslate() {
    copy_->setText(view_.localized("copy"));
    copy_->setAccessibleName(view_.localized("meeting_notes_copy_summary"));
}

void MeetingNoteTabBar::refresh() {
    const MeetingNotesViewModel& model = view_.notesModel();
    setVisible(model.selectedTab() == MeetingNoteDetailTab::Summary);
    switch_->setVisible(model.availableTabs(view_.hasAIEnhancement()).size() >= 2);
    const std::optional<MeetingNoteDetail>& detail = model.selectedDetail();
    copy_->setVisible(model.selectedTab() == MeetingNoteDetailTab::Summary && detail &&
                      !text::isBlank(detail->summary));
}

} // namespace corvel
