/*
 * Stacks the header, the AI banner and the tab bar in one reading column above the note's content.
 * The page keeps pointers to the banner and the tab bar, the two parts that refreshRows updates.
 */
#include "ui/window/MeetingNotesNotePage.h"

#include "ui/shared/MeetingNotesReadingColumn.h"
#include "ui/window/MeetingNoteTabBar.h"
#include "ui/window/MeetingNotesView.h"
#include "ui/window/MeetingNotesWindowPages.h"

#include <QVBoxLayout>

namespace corvel {

MeetingNotesNotePage::MeetingNotesNotePage(MeetingNotesView& view, QWidget* parent)
    : QWidget(parent)
    , view_(view) {
    auto* bodyLayout = new QVBoxLayout(this);
    bodyLayout->setContentsMargins(0, 14, 0, 14);
    bodyLayout->setSpacing(12);
    auto* headerBlock = new QWidget();
    auto* headerLayout = new QVBoxLayout(headerBlock);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(12);
    headerLayout->addWidget(MeetingNotesWindowPages::noteHeader(view, headerBlock));
    aiBanner_ = MeetingNotesWindowPages::aiUnavailableBanner(view, headerBlock);
    headerLayout->addWidget(aiBanner_);
    tabBar_ = new MeetingNoteTabBar(view, headerBlock);
    headerLayout->addWidget(tabBar_);
    auto* headerColumn = MeetingNotesReadingColumn::readingColumn(headerBlock, this);
    headerColumn->setObjectName(QStringLiteral("MeetingNotesNoteHeaderColumn"));
    bodyLayout->addWidget(headerColumn);
    // The stretch of 1 gives the content the spare height, while the header column stays at its
    // own size.
    bodyLayout->addWidget(MeetingNotesWindowPages::noteContent(view, this), 1);
}

// The constructor does not call this, so the owner must, first after building and again when the
// view changes. A hidden banner takes no room in the layout.
void MeetingNotesNotePage::refreshRows() {
    aiBanner_->setVisible(!view_.hasAIEnhancement());
    tabBar_->refresh();
}

} // namespace corvel
