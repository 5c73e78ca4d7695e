#pragma once

#include <QAbstractButton>

#include <functional>

namespace corvel {

class CopyConfirmation;
class CopyConfirmationIcon;
struct AssistantPanelServices;

// The small glyph button of the panel's bubbles and cards (copy, cancel): a 20 × 20 square whose
// name is its tool tip, the text of `labelKey` in the app language of the moment. A copy button runs its
// action, then shows a checkmark and says "copied"; each further copy keeps the checkmark until 1.5 s after
// it. The keyboard focus ring marks it when the keys bring it the focus. Main thread.
class AssistantIconButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kSide = 20;

    AssistantIconButton(const QString& symbolName, const char* labelKey, bool confirmsCopy,
                        std::function<void()> action, const AssistantPanelServices& services,
                        QWidget* parent = nullptr);

    void setLabel(const QString& label);
    bool isConfirmingCopy() const;
    // A concealed button keeps its place and its place in the focus chain but draws nothing and
    // lets clicks through; keyboard focus shows it again.
    void setRevealed(bool revealed);
    bool isRevealed() const { return revealed_; }
    QSize sizeHint() const override { return {kSide, kSide}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void perform();

    std::function<void()> action_;
    CopyConfirmationIcon* icon_ = nullptr;
    CopyConfirmation* confirmation_ = nullptr;
    bool revealed_ = true;
};

} // namespace corvel
