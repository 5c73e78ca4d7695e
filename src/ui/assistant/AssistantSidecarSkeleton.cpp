#include "ui/assistant/AssistantSidecarSkeleton.h"

#include "foundation/LocalizationSupport.h"
#include "ui/assistant/AssistantSidecarHeader.h"
#include "ui/design/CorvelTheme.h"
#include "ui/shared/SkeletonBar.h"
#include "ui/shared/SkeletonPulse.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace corvel {

namespace {

constexpr int kInputHeight = 46;
constexpr qreal kInputRadius = 12;

// Where the composer will be: a rounded field in the surface colour with a hairline border drawn
// inside its edge. It holds still while the shapes above it pulse.
class AssistantSkeletonInputPlaceholder : public QWidget {
public:
    explicit AssistantSkeletonInputPlaceholder(QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("AssistantSkeletonInputPlaceholder"));
        setFixedHeight(kInputHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The 1 px pen straddles its path: half a pixel in keeps the whole border inside the shape.
        const QRectF border = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setBrush(CorvelTheme::color(CorvelTheme::Role::surface, palette()));
        painter.setPen(QPen(CorvelTheme::color(CorvelTheme::Role::border, palette()), 1));
        painter.drawRoundedRect(border, kInputRadius - 0.5, kInputRadius - 0.5);
    }
};

} // namespace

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
    bottomLayout->addWidget(new AssistantSkeletonInputPlaceholder(bottom));
    root->addWidget(bottom);
}

} // namespace corvel
