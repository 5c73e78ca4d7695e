#pragma once

#include <QObject>
#include <QTimer>

namespace corvel {

// What the first showing of each page would otherwise pay inside its first frame, paid once per
// process on idle turns after the window has painted: the font engine of every text role and of the
// application font (the fontconfig match and fallback list), its shaper, and the glyphs of the
// characters the pages show, rasterised into the glyph cache the window's own paints read. One face
// per turn, so no turn holds the loop for long. What it keeps (about 1.9 MB, mostly per face) is what
// the pages in those faces would take at their first showing anyway.
class FirstUseWarmUp final : public QObject {
    Q_OBJECT

public:
    explicit FirstUseWarmUp(QObject* parent = nullptr);

    // Starts the steps, one per event-loop turn; a second call does nothing.
    void start();
    bool isFinished() const { return next_ >= stepCount(); }

    // The steps, each a face at a size.
    static int stepCount();
    static void runStep(int index);

Q_SIGNALS:
    void finished();

private:
    void step();

    QTimer timer_;
    int next_ = 0;
    bool started_ = false;
};

} // namespace corvel
