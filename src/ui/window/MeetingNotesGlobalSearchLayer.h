#pragma once

#include <QWidget>

namespace corvel {

// The dimmed layer over the window that holds the global-search panel centred in it. A press outside
// the panel asks for the search to close (`dismissRequested`); the window decides. While the layer shows
// it holds the window's keys: nothing behind it takes the focus (a focus that lands there is brought
// back to the panel) or a key (the window's own shortcuts wait, all but Ctrl+K), and Escape pressed
// anywhere in the window asks for the search to close. Main thread.
class MeetingNotesGlobalSearchLayer : public QWidget {
    Q_OBJECT

public:
    explicit MeetingNotesGlobalSearchLayer(QWidget* parent);
    ~MeetingNotesGlobalSearchLayer() override;

    // The panel, a child of this layer, kept centred at its size hint.
    void setPanel(QWidget* panel);
    QWidget* panel() const { return panel_; }

Q_SIGNALS:
    void dismissRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Whether `widget` lies in this layer's window but outside the layer: behind the scrim.
    bool isBehind(const QWidget& widget) const;
    void takeFocusBack();

    QWidget* panel_ = nullptr;
    bool holdingKeys_ = false;
};

} // namespace corvel
