#include "app/ui/outside_text.h"

#include "app/ui/line_breaks.h"

#include <QStringList>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QToolTip>

namespace {

constexpr QChar ellipsis(0x2026);
constexpr QChar leftToRightIsolate(0x2066);
constexpr QChar rightToLeftIsolate(0x2067);
constexpr QChar firstStrongIsolate(0x2068);
constexpr QChar popDirectionalIsolate(0x2069);

// Where the text's first `lineLimit` lines end (before the line break); the text's size when it
// has no more lines than that.
qsizetype endOfLines(const QString &text, int lineLimit)
{
    if (lineLimit < 0)
        return text.size();
    qsizetype position = -1;
    for (int line = 0; line < lineLimit; ++line) {
        position = text.indexOf(QLatin1Char('\n'), position + 1);
        if (position < 0)
            return text.size();
    }
    return position;
}

} // namespace

namespace POutsideText {

qsizetype boundaryAtOrBefore(const QString &text, qsizetype position)
{
    if (position <= 0 || position >= text.size())
        return std::clamp<qsizetype>(position, 0, text.size());
    constexpr qsizetype window = 32;
    const qsizetype start = std::max<qsizetype>(0, position - window);
    const QString around = text.mid(start, position - start + window);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, around);
    finder.setPosition(position - start);
    if (!finder.isAtBoundary())
        finder.toPreviousBoundary();
    const qsizetype found = finder.position();
    // A cluster longer than the window (a pile of combining marks): at least never split a pair.
    if (found <= 0 && start > 0) {
        qsizetype cut = position;
        if (text.at(cut - 1).isHighSurrogate() && text.at(cut).isLowSurrogate())
            --cut;
        return cut;
    }
    return start + std::max<qsizetype>(found, 0);
}

bool exceeds(const QString &text, qsizetype limit, int lineLimit)
{
    return text.size() > limit || endOfLines(text, lineLimit) < text.size();
}

qsizetype excerptLength(const QString &text, qsizetype limit, int lineLimit)
{
    if (!exceeds(text, limit, lineLimit))
        return text.size();
    // Room for the ellipsis within the limit.
    const qsizetype end = std::min(endOfLines(text, lineLimit), std::max<qsizetype>(limit - 1, 0));
    qsizetype at = boundaryAtOrBefore(text, end);
    // Inside a word, the cut moves back to the space before it when there is one close by.
    if (at > 0 && at < text.size() && text.at(at).isLetterOrNumber() && text.at(at - 1).isLetterOrNumber()) {
        const qsizetype space = QStringView(text).left(at).lastIndexOf(QLatin1Char(' '));
        if (space > 0 && at - space <= 40)
            at = space;
    }
    while (at > 0 && text.at(at - 1).isSpace())
        --at;
    return at;
}

QString excerpt(const QString &text, qsizetype limit, int lineLimit)
{
    // Only a text within the limits is kept whole.
    const qsizetype length = excerptLength(text, limit, lineLimit);
    return length == text.size() ? text : text.left(length) + ellipsis;
}

QString isolated(const QString &text)
{
    if (text.isEmpty())
        return {};
    QString result;
    result.reserve(text.size() + 8);
    int open = 0;
    result.append(firstStrongIsolate);
    for (const QChar c : text) {
        if (c == QLatin1Char('\n') || c == QChar::ParagraphSeparator) {
            // A new paragraph closes everything anyway; each line is isolated on its own.
            result.append(QString(open + 1, popDirectionalIsolate));
            result.append(c);
            result.append(firstStrongIsolate);
            open = 0;
            continue;
        }
        if (c == leftToRightIsolate || c == rightToLeftIsolate || c == firstStrongIsolate) {
            ++open;
        } else if (c == popDirectionalIsolate) {
            if (open == 0)
                continue; // would close ours
            --open;
        }
        result.append(c);
    }
    result.append(QString(open + 1, popDirectionalIsolate));
    return result;
}

QString spoken(QString text)
{
    // Only the isolates and embeddings (what isolated() adds, and what outside text brings to
    // reorder itself): the other format characters belong to the text, a joiner inside an emoji
    // sequence or the non-joiner of a Persian or Hindi name.
    text.removeIf([](QChar c) {
        const char16_t unit = c.unicode();
        return (unit >= 0x2066 && unit <= 0x2069) || (unit >= 0x202A && unit <= 0x202E);
    });
    return text.simplified();
}

QString name(const QString &text)
{
    return isolated(excerpt(text, nameLimit, 1));
}

QString toolTip(const QString &text)
{
    if (text.isEmpty())
        return {};
    // Broken into rows a tool tip holds, for display: a tool tip wraps between words only, and a
    // run without a space would make it as wide as the run.
    bool leftOver = false;
    const QStringList rows = PLineBreaks::lines(excerpt(text, toolTipLimit, toolTipLineLimit), QToolTip::font(), toolTipWidth,
                                                int(toolTipLimit), &leftOver);
    return Qt::convertFromPlainText(isolated(rows.join(QLatin1Char('\n'))), Qt::WhiteSpaceNormal);
}

} // namespace POutsideText
