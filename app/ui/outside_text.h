#pragma once

#include <QString>

// Text that comes from outside the application (a guest's comment, an AI answer, the names and
// labels the backend holds) as the screens show it. Such text is always shown as plain text (never
// read as markup), bounded in length (a screen lays out only what it can show at once, whatever the
// backend sends), and isolated (its own directional marks, such as U+202E, end where it ends and
// never reorder the owner's text beside it).
namespace POutsideText {

// A name or a label (a table, a saved filter, a topic, a category, a headline): at most this many
// characters.
inline constexpr qsizetype nameLimit = 200;
// A name shown on several lines wraps onto at most this many.
inline constexpr int nameLineLimit = 8;
// A passage shown whole in its section (a comment, a summary, a piece of evidence): at most this
// many characters and lines; the rest is one click away (PLongText).
inline constexpr qsizetype passageLimit = 2000;
inline constexpr int passageLineLimit = 40;
// A tool tip: at most this many characters and lines, in rows at most this many pixels wide.
inline constexpr qsizetype toolTipLimit = 600;
inline constexpr int toolTipLineLimit = 12;
inline constexpr int toolTipWidth = 480;

// The last boundary between two characters as they show (an emoji with its skin tone, a letter
// with its accents) at or before `position`, clamped to the text. Only the few dozen units around
// it are looked at, so a cut of a long text costs the same as one of a short text; a cluster longer
// than that (a pile of combining marks) is cut between code points, never inside a surrogate pair.
qsizetype boundaryAtOrBefore(const QString &text, qsizetype position);
// Whether excerpt() cuts the text.
bool exceeds(const QString &text, qsizetype limit, int lineLimit = -1);
// The text cut to at most `limit` UTF-16 units and, with a line limit, `lineLimit` lines: the cut
// falls on a character boundary (never inside a surrogate pair or before a combining mark), before
// a word cut in two when a space is near, and the cut text ends with "…". A text within the limits
// is returned unchanged.
QString excerpt(const QString &text, qsizetype limit, int lineLimit = -1);
// How much of the text excerpt() keeps before its "…": the text's size when it is within the
// limits.
qsizetype excerptLength(const QString &text, qsizetype limit, int lineLimit = -1);

// Each line of the text between FIRST STRONG ISOLATE (U+2068) and POP DIRECTIONAL ISOLATE
// (U+2069), so that the embeddings and overrides it opens end with it; closers of isolates that
// the text did not open itself are dropped, so that it cannot end the isolate early. An empty
// text stays empty.
QString isolated(const QString &text);

// What a screen reader is to say of a shown text: without the marks that keep outside text apart
// on screen (isolates, embeddings: nothing to say), its white space folded to single spaces (a
// no-break space too).
QString spoken(QString text);

// What a label shows of an outside name: cut to nameLimit on one line, isolated.
QString name(const QString &text);
// A tool tip showing the text literally: Qt reads a tool tip that looks like markup as rich text,
// so the bounded, isolated text is written out as escaped markup, broken into rows of at most
// toolTipWidth pixels (anywhere in a word wider than that).
QString toolTip(const QString &text);

} // namespace POutsideText
