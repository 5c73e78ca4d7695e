#include "ui/assistant/AssistantSidecarSkeleton.h"

#include "foundation/LocalizationSupport.h"
#include "ui/assistant/AssistantSidecarHeader.h"
#include "ui/design/AppLanguageFollowing.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/RoundedBox.h"
#include "ui/shared/SkeletonBar.h"
#include "ui/shared/SkeletonPulse.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace corvel {

namespace {

constexpr int kInputHeight = 46;
constexpr qreal kInputRadius = 12;
constexpr int kChipHeight = 26;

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

// A chip's place: a capsule in the muted colour that takes its full width when the row has room
// and gives way, like the others, when it does not.
class AssistantSkeletonChip : public QWidget {
public:
    AssistantSkeletonChip(int maximumWidth, QWidget* parent)
        : QWidget(parent)
        , maximumWidth_(maximumWidth) {
        setObjectName(QStringLiteral("AssistantSkeletonChip"));
        setFixedHeight(kChipHeight);
        setMaximumWidth(maximumWidth);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {maximumWidth_, kChipHeight}; }
    QSize minimumSizeHint() const override { return {0, kChipHeight}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRectF shape(rect());
        RoundedBox{shape, RoundedBox::capsuleRadius(shape),
                   CorvelTheme::color(CorvelTheme::Role::muted, palette()), Qt::transparent, 0}
            .paint(painter);
    }

private:
    int maximumWidth_;
};

} // namespace

AssistantSidecarSkeleton::AssistantSidecarSkeleton(std::function<void()> onCollapse,
                                                   const UserDefaults& defaults,
                                                   const DesktopReduceMotion* motion, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("AssistantSidecarSkeleton"));
    const auto retranslate = [this, &defaults] {
        setAccessibleName(
            LocalizationSupport::localizedString(QStringLiteral("meeting_notes_loading"), defaults));
    };
    retranslate();
    followAppLanguage(defaults, this, retranslate);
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
    for (const int width : kChipWidths) {
        chipRow->addWidget(new AssistantSkeletonChip(width, chips));
    }
    chipRow->addStretch(1);
    skeletonPulse(chips, motion);
    bottomLayout->addWidget(chips);
    bottomLayout->addWidget(new AssistantSkeletonInputPlaceholder(bottom));
    root->addWidget(bottom);
}

void AssistantSidecarSkeleton::paintEvent(QPaintEvent*) {
    // Painted, not set in the palette, so it follows a change of look.
    QPainter painter(this);
    painter.fillRect(rect(), CorvelTheme::color(CorvelTheme::Role::canvas, palette()));
}

} // namespace corvel
