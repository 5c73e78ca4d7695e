/*
 * Builds a painter path from path text in one pass. The Scanner holds the only position in the
 * text; parse() takes a command letter from it, or repeats the previous command when a number
 * follows, and runSegment() reads that command's numbers and appends one segment. ParseState
 * carries the points that later segments are measured from. Fitting is a separate step, so a
 * caller can keep the parsed path and map it into many rectangles, while path() does both at once.
 */
#include "ui/design/VectorPath.h"

#include <QTransform>

#include <array>
#include <charconv>
#include <cmath>

namespace corvel {

namespace {

bool isSeparator(QChar character) {
    const char16_t code = character.unicode();
    return code == u' ' || code == u',' || code == u'\n' || code == u'\t';
}

// What one segment leaves for the next. It starts at (0, 0), so a relative command at the very
// beginning is measured from the origin. lastControl means something only while afterCurve is
// true, so each segment that is not a curve clears that flag.
struct ParseState {
    QPointF current;
    QPointF subpathStart;
    QPointF lastControl;
    bool afterCurve = false;
};

// Reads `count` numbers; nothing when one of them cannot be read (its characters stay consumed).
template <std::size_t N>
std::optional<std::array<double, N>> readNumbers(VectorPath::Scanner& scanner) {
    std::array<double, N> numbers{};
    for (double& number : numbers) {
        const std::optional<double> read = scanner.scanNumber();
        // One missing number drops the whole group, so the caller leaves both the state and the
        // path as they were and parsing goes on after the characters already read.
        if (!read) {
            return std::nullopt;
        }
        number = *read;
    }
    return numbers;
}

// Runs one segment of `command`; false when the letter is not one of the seven commands.
bool runSegment(QChar command, VectorPath::Scanner& scanner, ParseState& state, QPainterPath& path,
                QChar& currentCommand) {
    const bool relative = command.isLower();
    // Copied before the state changes, so all points of one relative segment are measured from
    // where that segment began: from (10, 10), "c 1 1 2 2 3 3" ends at (13, 13).
    const QPointF origin = relative ? state.current : QPointF();
    const auto point = [&origin](double x, double y) { return origin + QPointF(x, y); };
    switch (command.toLower().unicode()) {
    case u'm':
        if (const auto n = readNumbers<2>(scanner)) {
            state.current = state.subpathStart = point((*n)[0], (*n)[1]);
            path.moveTo(state.current);
            state.afterCurve = false;
            // Further pairs after a move are lines: "M0 0 10 5" moves to (0, 0) and then draws to
            // (10, 5). The case of the letter is kept, so pairs after "m" stay relative.
            currentCommand = relative ? QChar(u'l') : QChar(u'L');
        }
        return true;
    case u'l':
        if (const auto n = readNumbers<2>(scanner)) {
            state.current = point((*n)[0], (*n)[1]);
            path.lineTo(state.current);
            state.afterCurve = false;
        }
        return true;
    case u'h':
        if (const auto n = readNumbers<1>(scanner)) {
            state.current.setX(relative ? state.current.x() + (*n)[0] : (*n)[0]);
            path.lineTo(state.current);
            state.afterCurve = false;
        }
        return true;
    case u'v':
        if (const auto n = readNumbers<1>(scanner)) {
            state.current.setY(relative ? state.current.y() + (*n)[0] : (*n)[0]);
            path.lineTo(state.current);
            state.afterCurve = false;
        }
        return true;
    case u'c':
        if (const auto n = readNumbers<6>(scanner)) {
            const QPointF first = point((*n)[0], (*n)[1]);
            state.lastControl = point((*n)[2], (*n)[3]);
            state.current = point((*n)[4], (*n)[5]);
            path.cubicTo(first, state.lastControl, state.current);
            state.afterCurve = true;
        }
        return true;
    case u's':
        if (const auto n = readNumbers<4>(scanner)) {
            // The first control point mirrors the last one through the current point: at (10, 10)
            // with the last control at (8, 6) it is (12, 14). After anything but a curve it falls
            // on the current point.
            const QPointF first = state.afterCurve ? 2 * state.current - state.lastControl : state.current;
            state.lastControl = point((*n)[0], (*n)[1]);
            state.current = point((*n)[2], (*n)[3]);
            path.cubicTo(first, state.lastControl, state.current);
            state.afterCurve = true;
        }
        return true;
    case u'z':
        path.closeSubpath();
        // A relative command after the close is measured from the start of the closed subpath, not
        // from its last drawn point.
        state.current = state.subpathStart;
        state.afterCurve = false;
        return true;
    default:
        return false;
    }
}

} // namespace

void VectorPath::Scanner::skipSeparators() {
    while (index_ < text_.size() && isSeparator(text_[index_])) {
        ++index_;
    }
}

// Looks ahead without moving the index, so asking does not disturb a scan in progress.
bool VectorPath::Scanner::isAtEnd() const {
    for (qsizetype position = index_; position < text_.size(); ++position) {
        if (!isSeparator(text_[position])) {
            return false;
        }
    }
    return true;
}

std::optional<QChar> VectorPath::Scanner::peekCommand() {
    skipSeparators();
    if (index_ >= text_.size()) {
        return std::nullopt;
    }
    return text_[index_];
}

// Stops at the first character that cannot continue the number, so numbers may touch: "10-5" reads
// as 10 and -5, and "1.5.5" as 1.5 and .5.
std::optional<double> VectorPath::Scanner::scanNumber() {
    skipSeparators();
    if (index_ >= text_.size()) {
        return std::nullopt;
    }
    QString taken;
    if (text_[index_] == u'-' || text_[index_] == u'+') {
        taken.append(text_[index_]);
        ++index_;
    }
    bool sawPoint = false;
    while (index_ < text_.size()) {
        const QChar character = text_[index_];
        if (character == u'.') {
            if (sawPoint) {
                break;
            }
            sawPoint = true;
        } else if (!character.isNumber()) {
            break;
        }
        taken.append(character);
        ++index_;
    }
    // from_chars refuses a leading plus; numeric characters other than 0-9 make the text non-Latin-1
    // or leave part of it unconverted, so the number is refused below.
    if (taken.startsWith(u'+')) {
        taken.remove(0, 1);
    }
    const QByteArray latin = taken.toLatin1();
    if (latin.isEmpty() || latin.size() != taken.size()) {
        return std::nullopt;
    }
    // A superscript two counts as a numeric character and survives the Latin-1 conversion, and a
    // character outside Latin-1 may come back as a question mark; both are refused here.
    for (const char character : latin) {
        if (character != '.' && character != '-' && (character < '0' || character > '9')) {
            return std::nullopt;
        }
    }
    double value = 0;
    const char* begin = latin.constData();
    const char* end = begin + latin.size();
    const auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::fixed);
    // Refuses a lone sign or point, and a value out of the range of double.
    if (error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

QPainterPath VectorPath::parse(QStringView data) {
    QPainterPath path;
    Scanner scanner(data);
    ParseState state;
    std::optional<QChar> command;
    while (true) {
        // Taken before peekCommand() skips separators, so skipped separators count as progress and
        // the check at the end of the turn may let one more turn pass before it stops.
        const qsizetype turnStart = scanner.index();
        const std::optional<QChar> next = scanner.peekCommand();
        if (!next) {
            return path;
        }
        if (next->isLetter()) {
            command = *next;
            scanner.setIndex(scanner.index() + 1);
        } else if (!command) {
            // Numbers before the first command have nothing to apply to, so the result is empty.
            return path;
        }
        QChar current = *command;
        // A letter without a case in runSegment(), such as Q or A, ends parsing and keeps the
        // segments before it.
        if (!runSegment(current, scanner, state, path, current)) {
            return path;
        }
        command = current;
        // A turn that consumed nothing would repeat forever (a carriage return or semicolon where a
        // number is due, numbers after Z): the path so far is the answer.
        if (scanner.index() == turnStart) {
            return path;
        }
    }
}

QTransform VectorPath::fit(const QSizeF& viewBox, const QRectF& rect) {
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // sizes, before the divisions below.
    if (!(viewBox.width() > 0) || !(viewBox.height() > 0)) {
        return QTransform::fromScale(0, 0);
    }
    // The smaller ratio keeps the whole view box inside. A 24 by 24 box in a 48 by 24 rectangle at
    // (0, 0) gets scale 1 and offsets 12 and 0.
    const double scale = std::min(rect.width() / viewBox.width(), rect.height() / viewBox.height());
    const double offsetX = rect.x() + (rect.width() - viewBox.width() * scale) * 0.5;
    const double offsetY = rect.y() + (rect.height() - viewBox.height() * scale) * 0.5;
    return QTransform(scale, 0, 0, scale, offsetX, offsetY);
}

QPainterPath VectorPath::path(QStringView data, const QSizeF& viewBox, const QRectF& rect) {
    // Gives an empty path here, where mapping through fit() would leave every segment squeezed
    // onto one point.
    if (!(viewBox.width() > 0) || !(viewBox.height() > 0)) {
        return {};
    }
    return fit(viewBox, rect).map(parse(data));
}

} // namespace corvel
