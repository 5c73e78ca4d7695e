#pragma once

#include "ui/design/CorvelTextRole.h"

#include <QString>
#include <QWidget>

namespace corvel {

// Wrapped plain text in a text role, laid out line by line so the role's line spacing applies (a QLabel
// has none). Its height follows its width, never wider than its maximum width, so a layout that offers
// more still reserves every line. Lines start at the left or are centred. Main thread.
class CorvelBodyText : public QWidget {
    Q_OBJECT

public:
    explicit CorvelBodyText(const QString& text = {}, CorvelTextRole role = CorvelTextRole::body,
                            QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    CorvelTextRole role() const { return role_; }
    void setRole(CorvelTextRole role);
    Qt::Alignment alignment() const { return alignment_; }
    // Qt::AlignHCenter centres each line; anything else starts it at the left.
    void setAlignment(Qt::Alignment alignment);

    // Top of each laid-out line at `width`, for layout checks.
    QList<qreal> lineTops(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Lays out the text at `width`; calls `line` with each line and its top.
    template <typename LineFn>
    qreal layOut(int width, LineFn&& line) const;

    QString text_;
    CorvelTextRole role_;
    Qt::Alignment alignment_ = Qt::AlignLeft;
};

} // namespace corvel
