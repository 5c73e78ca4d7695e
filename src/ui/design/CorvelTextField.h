#pragma once

#include <QWidget>

#include <cstdint>

class QLineEdit;

namespace corvel {

// A single-line text field: a frameless line edit inside a painted rounded frame, regular (32 high,
// radius 8) or large (46 high, radius 12). While it holds the focus, by key or click, the keyboard
// focus ring outlines it. No hover or disabled look of its own. Main thread.
class CorvelTextField : public QWidget {
    Q_OBJECT

public:
    enum class Size : std::uint8_t { regular, large };

    explicit CorvelTextField(Size size = Size::regular, QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return edit_; }
    Size fieldSize() const { return size_; }
    qreal radius() const { return size_ == Size::large ? 12 : 8; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int padding() const { return size_ == Size::large ? 16 : 10; }
    int minimumHeight() const { return size_ == Size::large ? 46 : 32; }

    Size size_;
    QLineEdit* edit_;
};

} // namespace corvel
