#pragma once

#include <QAbstractButton>

class QLabel;

namespace corvel {

// One example question of the empty history: an arrow and the question, brighter with a raised fill
// under the pointer and an accent ring under keyboard focus; its whole row is the click target. Its
// text wraps and is never cut. Main thread.
class AssistantExampleQuestion : public QAbstractButton {
    Q_OBJECT

public:
    explicit AssistantExampleQuestion(const QString& text, QWidget* parent = nullptr);

    bool isHovered() const { return hovered_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColors();

    QLabel* label_;
    bool hovered_ = false;
};

} // namespace corvel
