#include "ui/assistant/AssistantSidecarSkeleton.h"

#include "foundation/LocalizationSupport.h"
#include "ui/assistant/AssistantSidecarHeader.h"
#include "ui/shared/SkeletonBar.h"
#include "ui/shared/SkeletonPulse.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace corvel {

AssistantSidecarSkeleton::AssistantSidecarSkeleton(std::function<void()> onCollapse,
                                                   const UserDefaults& defaults,
                                                   const DesktopReduceMotion* motion, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("AssistantSidecarSkeleton"));
    const auto text = [&defaults](const char* key) {
        return LocalizationSupport::localizedString(QString::fromLatin1(key), defaults);
    };
    setAccessibleName(text("meeting_notes_loading"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    root->addWidget(new AssistantSidecarHeader(std::move(onCollapse), defaults, this));

    auto* titleBlock = new QWidget(this);
    auto* titleBars = new QVBoxLayout(titleBlock);
    titleBars->setContentsMargins(16, 12, 16, 0);
    titleBars->setSpacing(10);
    titleBars->addWidget(new SkeletonBar(168, 10, titleBlock));
    titleBars->addWidget(new SkeletonBar(112, 10, titleBlock));
    skeletonPulse(titleBlock, motion);
    root->addWidget(titleBlock, 0, Qt::AlignLeft);
    root->addStretch(1);

    auto* bottom = new QWidget(this);
    auto* bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(16, 6, 16, 14);
    bottomLayout->setSpacing(10);
    auto* chips = new QWidget(bottom);
    auto* chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(6);
    for (const int width : {96, 104, 112}) {
        chipRow->addWidget(new SkeletonBar(width, 26, 13, chips));
    }
    chipRow->addStretch(1);
    skeletonPulse(chips, motion);
    bottomLayout->addWidget(chips);
    auto* input = new QFrame(bottom);
    input->setFrameShape(QFrame::StyledPanel);
    input->setFixedHeight(46);
    bottomLayout->addWidget(input);
    root->addWidget(bottom);
}

} // namespace corvel
