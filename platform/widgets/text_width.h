#pragma once

#include <QTextOption>

class QFont;
class QString;
class QTextLayout;

namespace PTextWidth {

// Gives `layout` the lines of `text` in `font`, wrapped as `wrap` says: each "\n" starts a line (it
// becomes a line separator, which a text layout breaks at; a plain "\n" it takes for a space).
void setLines(QTextLayout &layout, const QString &text, const QFont &font, QTextOption::WrapMode wrap);

// The width a text layout needs to keep each line of `text` ("\n" starts one) unbroken in `font`:
// the widest line's advance plus whatever ink of its last letter reaches past it. A box exactly
// as wide as the advance alone breaks such a line before its last letter.
qreal natural(const QString &text, const QFont &font);

} // namespace PTextWidth
