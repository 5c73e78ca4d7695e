#pragma once

#include <QString>
#include <QWidget>

namespace corvel {

// One painted level meter, 8 pixels high: a capsule track in the border colour and, over it, a capsule
// fill as wide and tinted as the level says. Read by assistive technology as one progress bar named
// by its label whose value is the spoken percentage. Main thread.
class LevelMeterBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 8;

    explicit LevelMeterBar(QWidget* parent = nullptr);

    float level() const { return level_; }
    // Repaints only; the meter's size never depends on its level.
    void setLevel(float level);
    // The text of "%lld percent" with the spoken percentage, in the app language.
    QString valueText() const { return valueText_; }
    void setValueText(const QString& text) { valueText_ = text; }
    qreal fillWidth() const;
    QColor fillColor() const;

    QSize sizeHint() const override { return {120, kHeight}; }
    QSize minimumSizeHint() const override { return {24, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    float level_ = 0.0F;
    QString valueText_;
};

} // namespace corvel
