#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;

namespace corvel {

// An answer's code block: the language as written above it when there is one, then the code as
// written in a 12 monospaced face, never wrapped, selectable, scrolling sideways, on a rounded code
// surface with a border. Looks the same in both presentation styles. Main thread.
class RichMarkdownCodeBlock : public QWidget {
    Q_OBJECT

public:
    explicit RichMarkdownCodeBlock(QWidget* parent = nullptr);

    void setCode(const std::optional<QString>& language, const QString& text);

    // Absent without a language.
    QLabel* caption() const { return caption_; }
    QLabel* codeLabel() const { return code_; }
    QScrollArea* scrollArea() const { return scroll_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();

    QLabel* caption_ = nullptr;
    QScrollArea* scroll_;
    QLabel* code_;
};

} // namespace corvel
