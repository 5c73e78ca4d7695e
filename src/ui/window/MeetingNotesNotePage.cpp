#include "ui/window/MeetingNotesNotePage.h"

#include "meetingnotes/MeetingNotesWindowSession.h"
#include "ui/shared/MeetingNotesReadingColumn.h"
#include "ui/window/MeetingNoteTabBar.h"

#include <QVBoxLayout>

namespace corvel {

MeetingNotesNotePage::MeetingNotesNotePage(const MeetingNotesWindowSession& session, const Pieces& pieces,
                                           QWidget* parent)
    : QWidget(parent)
    , session_(session) {
    auto* bodyLayout = new QVBoxLayout(this);
    bodyLayout->setContentsMargins(0, 14, 0, 14);
    bodyLayout->setSpacing(12);
    auto* headerBlock = new QWidget();
    auto* headerLayout = new QVBoxLayout(headerBlock);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(12);
    headerLayout->addWidget(pieces.header(headerBlock));
    aiBanner_ = pieces.aiBanner(headerBlock);
    headerLayout->addWidget(aiBanner_);
    tabBar_ = pieces.tabBar(headerBlock);
    headerLayout->addWidget(tabBar_);
    auto* headerColumn = MeetingNotesReadingColumn::readingColumn(headerBlock, this);
    headerColumn->setObjectName(QStringLiteral("MeetingNotesNoteHeaderColumn"));
    bodyLayout->addWidget(headerColumn);
    bodyLayout->addWidget(pieces.content(this), 1);
}

void MeetingNotesNotePage::refreshRows() {
    aiBanner_->setVisible(!session_.hasAIEnhancement());
    tabBar_->refresh();
}

} // namespace corvel
