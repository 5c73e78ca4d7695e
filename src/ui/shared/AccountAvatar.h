#pragma once

#include <QString>
#include <QWidget>

namespace corvel {

// The account's initial on a rounded accent-tinted square of `size`: the first character of the
// e-mail address, upper-cased. Decorative: out of the accessibility tree (the address beside it is
// read). An empty address shows an empty tile. Main thread.
class AccountAvatar : public QWidget {
    Q_OBJECT

public:
    AccountAvatar(const QString& email, qreal size, QWidget* parent = nullptr);

    // The first user-perceived character of `email` (a whole grapheme: accented letters and emoji stay
    // whole), upper-cased; empty for an empty address.
    static QString initial(const QString& email);
    static qreal cornerRadius(qreal size) { return size * 0.28; }
    static qreal letterSize(qreal size) { return size * 0.4; }

    const QString& email() const { return email_; }
    void setEmail(const QString& email);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString email_;
    qreal size_;
};

} // namespace corvel
