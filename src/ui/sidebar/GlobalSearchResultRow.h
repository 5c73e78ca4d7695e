#pragma once

#include <QAbstractButton>
#include <QFont>
#include <QStaticText>

namespace corvel {

// One 44 px result of the global search: an icon tile, a title and a subtitle line, a trailing mark.
// Texts are data and drawn as plain text. It takes the keys (a list item to assistive technology, see
// GlobalSearchResultList). Main thread.
class GlobalSearchResultRow : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kHeight = 44;

    GlobalSearchResultRow(const QString& symbol, bool accentTile, const QString& title,
                          const QString& subtitle, const QString& trailingSymbol, QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    const QString& subtitle() const { return subtitle_; }
    QSize sizeHint() const override { return {400, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override { return rect().contains(position); }

private:
    // Lays the two lines out for `available` pixels once, cut at the tail when too long; a repaint at
    // the same width draws them again without shaping them anew.
    void prepareTexts(int available);

    QString symbol_;
    bool accentTile_;
    QString title_;
    QString subtitle_;
    QString trailingSymbol_;
    QFont titleFont_;
    QFont subtitleFont_;
    QStaticText titleText_;
    QStaticText subtitleText_;
    int preparedWidth_ = -1;
};

} // namespace corvel
