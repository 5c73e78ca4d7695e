#pragma once

#include <QAbstractButton>

namespace corvel {

// A text link as a button: its title in the accent colour, the pointing hand over it. Main thread.
class CorvelLinkButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit CorvelLinkButton(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace corvel
