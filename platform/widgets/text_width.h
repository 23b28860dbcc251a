#pragma once

class QFont;
class QString;

namespace PTextWidth {

// The width a text layout needs to keep each line of `text` ("\n" starts one) unbroken in `font`:
// the widest line's advance plus whatever ink of its last letter reaches past it. A box exactly
// as wide as the advance alone breaks such a line before its last letter.
qreal natural(const QString &text, const QFont &font);

} // namespace PTextWidth
