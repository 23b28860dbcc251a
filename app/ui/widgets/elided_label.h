#pragma once

#include <QHash>
#include <QLabel>
#include <QString>
#include <QStringList>

class QFont;

// A label for outside text that shows at most `maxLines` lines at its current width (fewer when its
// height holds fewer), the last one ending in "…" when text is left over; it follows its size and
// font. It lays out only the
// beginning of the text (POutsideText), so any length shows at once, and shows it plain and
// isolated. text() is what it shows; fullText() what it was given. A screen reader finds the text
// (the part it lays out, also where the label shows less) and its tool tip in the spoken form, the
// isolating marks and a tool tip's markup left out.
class PElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit PElidedLabel(int maxLines, QWidget *parent = nullptr);

    void setFullText(const QString &text);
    const QString &fullText() const { return m_fullText; }
    void setMaxLines(int maxLines);
    int maxLines() const { return m_maxLines; }
    // Whether the shown text leaves some of the text out.
    bool isElided() const { return m_elided; }

    // `text` broken into at most `maxLines` lines of `width` pixels in `font`, at word boundaries
    // (anywhere in a word wider than a line); "\n" starts a new line. The last line ends in "…"
    // when text is left over.
    static QStringList lines(const QString &text, const QFont &font, int width, int maxLines, bool *elided = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The lines for the current width, font and margins.
    void relayout();
    // relayout() where the width, font or margins are not those of the lines shown.
    void relayoutIfChanged();
    // What the lines and heights depend on besides the text and the width: the font and margins.
    QString look() const;
    // The look changed (or may have): the heights of this look are kept, and those of the one
    // before kept aside; a theme change styles the label anew, from its font through the default
    // one and back, and the lines are made again once it is over, when they have to be.
    void lookChanged();
    void forgetHeights();
    int textWidth(int width) const;
    // The height QLabel paints `shown` in at `width`.
    static qreal paintedHeight(const QStringList &shown, const QFont &font, int width);

    // The text's height at a width, as layouts ask for it again and again, in one look.
    struct Heights
    {
        QString look;
        QHash<int, int> byWidth;
    };

    QString m_fullText;
    QString m_bounded;
    mutable Heights m_heights;
    Heights m_heightsBefore;
    int m_maxLines;
    QSize m_laidOutSize;
    QString m_laidOutLook;
    bool m_relayoutPosted = false;
    bool m_elided = false;
};
