#pragma once

#include <QWidget>

class QLabel;

namespace corvel {

class CorvelBrandMark;
class UserDefaults;

// The mark in the accent colour beside the wordmark, both sized from the mark's height: spacing
// max(6, 0.3 h), wordmark Inter SemiBold at max(12, 0.7 h) with -0.35 tracking. One accessible
// element labelled with "Corvel"; the texts follow the app language. Main thread.
class CorvelBrandLockup : public QWidget {
    Q_OBJECT

public:
    // `defaults` is not owned; the composition root keeps it alive longer than this view.
    CorvelBrandLockup(qreal markHeight, const UserDefaults& defaults, QWidget* parent = nullptr);

    QLabel* wordmark() const { return wordmark_; }
    CorvelBrandMark* mark() const { return mark_; }
    static qreal spacing(qreal markHeight) { return qMax<qreal>(6, 0.3 * markHeight); }
    static qreal wordmarkSize(qreal markHeight) { return qMax<qreal>(12, 0.7 * markHeight); }

private:
    void retranslate();

    const UserDefaults& defaults_;
    CorvelBrandMark* mark_;
    QLabel* wordmark_;
};

} // namespace corvel
