#pragma once

#include "assistant/AssistantSkillColor.h"

#include <QAbstractButton>
#include <QDateTime>

#include <optional>

namespace corvel {

// One chip of the prompt strip: an icon (or a spinner while its prompt runs) and a short title on a
// tinted rounded fill, 26 px high. Muted colours while dimmed without a spinner. The add chip has no
// title and is a 26 × 26 square in the muted text colour. A skill's chip keeps room at its end for
// the management button laid over it. Drawn at 70 % while pressed; the keyboard focus ring lies on its
// edge. The spinner is a ring with a gap turned to the angle its strip sets on each step of the
// panel's clock. Main thread.
class AssistantSkillPill : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kHeight = 26;
    static constexpr int kMaximumTitleWidth = 160;

    // `tint` absent: the muted text colour (the add chip).
    AssistantSkillPill(const QString& systemImage, const QString& title,
                       std::optional<AssistantSkillColor> tint, bool reservesManagementSpace,
                       QWidget* parent = nullptr);

    void setShowsSpinner(bool showsSpinner);
    void setDimmed(bool dimmed);
    // Where the spinner's gap points, in degrees clockwise.
    void setSpinnerAngle(int degrees);
    int spinnerAngle() const { return spinnerAngle_; }
    // The spinner's angle at `now`: a turn a second in twelve steps of 30 degrees (the nearest); at rest (0)
    // under reduce motion.
    static int spinnerAngle(const QDateTime& now, bool reduceMotion);
    static constexpr int kSpinnerStepsPerTurn = 12;
    bool showsSpinner() const { return showsSpinner_; }
    bool isDimmed() const { return dimmed_; }
    // Dimmed and not spinning: drawn in the muted colours.
    bool isMuted() const { return dimmed_ && !showsSpinner_; }
    // The chip's title as drawn: one line, cut with an ellipsis past 160 px.
    QString shownTitle() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    int titleWidth() const;

    QString systemImage_;
    QString title_;
    std::optional<AssistantSkillColor> tint_;
    bool reservesManagementSpace_;
    bool showsSpinner_ = false;
    bool dimmed_ = false;
    int spinnerAngle_ = 0;
};

} // namespace corvel
