#pragma once

#include "assistant/StandaloneSummaryEvidenceLink.h"

#include <QFont>
#include <QTextDocument>
#include <QWidget>

#include <memory>

namespace corvel {

// A line that is one evidence link, drawn as a link label: its label's inline marks in the body
// colour, the pointing hand over it, underlined while the pointer is over it in the active window.
// A release inside after a press on it activates it; a press dragged off and released outside does
// not. Accessible as a link whose press action activates it. Main thread.
class PointingHandLinkInteraction : public QWidget {
    Q_OBJECT

public:
    explicit PointingHandLinkInteraction(QWidget* parent = nullptr);

    void setLink(const StandaloneSummaryEvidenceLink& link);
    const StandaloneSummaryEvidenceLink& link() const { return link_; }
    // The label's visible text.
    QString labelText() const;
    bool isHovering() const { return hovering_; }

    void activate();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void activated(const QUrl& url);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setHovering(bool hovering);
    void rebuild();

    StandaloneSummaryEvidenceLink link_;
    QTextDocument document_;
    // The drawn document's copy that sizes are measured on.
    std::unique_ptr<QTextDocument> measure_;
    bool hovering_ = false;
    bool pressed_ = false;
};

} // namespace corvel
