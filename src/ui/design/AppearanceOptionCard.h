#pragma once

#include "notices/AppAppearance.h"
#include "ui/design/CorvelTextRole.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>

#include <cstdint>

namespace corvel {

class UserDefaults;

// One card of the appearance choice (system, light, dark): a swatch previewing the look above its
// name, regular or compact. Clicking anywhere in the card runs the caller's action; the card never
// changes its own selection: the caller sets it after changing the setting. The cards sharing a parent
// are one group of radio buttons to assistive technologies, the selected one checked; Tab stops at
// one card of the group and the arrow keys move between them, choosing as they go from the chosen
// one. Main thread.
class AppearanceOptionCard : public QAbstractButton {
    Q_OBJECT

public:
    enum class Size : std::uint8_t { regular, compact };

    struct Measures {
        int spacing;
        int verticalPadding;
        int horizontalPadding;
        qreal cardRadius;
        int swatchWidth;
        int swatchHeight;
        qreal swatchRadius;
        CorvelTextRole nameRole;
        CorvelTextRole selectedNameRole;
    };

    // `defaults` is not owned; the composition root keeps it alive longer than this view.
    AppearanceOptionCard(AppAppearance appearance, bool isSelected, Size size, const UserDefaults& defaults,
                         QWidget* parent = nullptr);

    static Measures measures(Size size);

    AppAppearance appearance() const { return appearance_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);

    QColor fillColor() const;
    QColor borderColor() const;
    qreal borderWidth() const { return selected_ ? 1.5 : 1.0; }
    QColor nameColor() const;
    QRectF swatchRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;
    bool hitButton(const QPoint& position) const override { return rect().contains(position); }

private:
    void retranslate();
    QList<AppearanceOptionCard*> siblings() const;
    AppearanceOptionCard* checkedSibling() const;
    void showSelection();
    QFont nameFont() const;

    AppAppearance appearance_;
    bool selected_;
    Size size_;
    const UserDefaults& defaults_;
};

} // namespace corvel
