#pragma once

#include <QWidget>

namespace corvel {

// The dimmed layer over the window that holds the global-search panel centred in it. A press outside
// the panel asks for the search to close (`dismissRequested`); the window decides. Main thread.
class MeetingNotesGlobalSearchLayer : public QWidget {
    Q_OBJECT

public:
    explicit MeetingNotesGlobalSearchLayer(QWidget* parent);

    // The panel, a child of this layer, kept centred at its size hint.
    void setPanel(QWidget* panel);
    QWidget* panel() const { return panel_; }

Q_SIGNALS:
    void dismissRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* panel_ = nullptr;
};

} // namespace corvel
