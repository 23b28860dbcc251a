#pragma once

#include <QString>
#include <QStringList>

class QFont;

// Screen text broken into lines, as the elided label and the feedback card lay out a comment.
namespace PLineBreaks {

// `text` broken into at most `maxLines` lines of `width` pixels in `font`, at word boundaries
// (anywhere in a word wider than a line); "\n" starts a new line. Each line is trimmed. When text
// is left over after the last line, that line is the whole rest instead (its line breaks turned
// into spaces), for the caller to shorten, and `*leftOver` is set.
QStringList lines(const QString &text, const QFont &font, qreal width, int maxLines, bool *leftOver);

} // namespace PLineBreaks
