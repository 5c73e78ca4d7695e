#pragma once

#include <QAbstractButton>

namespace corvel {

// The small capsule button at the end of the microphone meter: its title in Inter SemiBold 10, muted
// grey on the muted fill, or in the error colour on the error surface while the microphone is muted.
// The pointing hand shows over it. Main thread.
class MicrophoneMutePill : public QAbstractButton {
    Q_OBJECT

public:
    explicit MicrophoneMutePill(QWidget* parent = nullptr);

    bool isMutedLook() const { return muted_; }
    void setMutedLook(bool muted);
    QColor fillColor() const;
    QColor labelColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool muted_ = false;
};

} // namespace corvel
