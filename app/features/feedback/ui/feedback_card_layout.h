#pragma once

#include "app/features/feedback/domain/feedback_model.h"
#include "app/features/feedback/ui/feedback_texts.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

class QPainter;
class QWidget;

// Fonts and colours of the feed cards, taken from the theme of the widget that shows them.
struct PFeedbackCardStyle
{
    QFont pillFont;
    QFont tableFont;
    QFont commentFont;
    QFont ageFont;
    QColor surface;
    QColor primary;
    QColor border;
    QColor panelSurface;
    QColor text;
    QColor secondaryText;

    static PFeedbackCardStyle of(const QWidget *context);
};

// What one card shows and the widths it measured, independent of the card's width: a width change
// re-lays the cards out by arithmetic, without measuring text again.
struct PFeedbackCardContent
{
    QList<PFeedbackTexts::CardPill> pills;
    QList<qreal> pillWidths;
    std::optional<QString> tableLabel; // bounded and isolated
    qreal tableWidth = 0;
    QString comment; // cut to 120 characters and isolated; empty without comment
    qreal commentWidth = 0; // on one line
    bool commentBreaks = false; // holds a line break
    // The comment's lines as last painted, and the width they were broken for: scrolling paints
    // them again without breaking the text anew.
    mutable QStringList commentLines;
    mutable qreal commentLinesWidth = -1;
    mutable int commentLinesCount = 0;

    static PFeedbackCardContent of(const QObject *context, const FeedbackModel &feedback,
                                   const std::optional<QString> &tableLabel, const PFeedbackCardStyle &style);
};

// The one layout of a feed card, used to size, paint and hit-test it: a row with the five stars,
// up to three pills that wrap (6 px apart) and the table label; the comment on at most two lines;
// the age. Corner radius 16, 16 px inside; cards stand 12 px apart.
namespace PFeedbackCardLayout {

inline constexpr int padding = 16;
inline constexpr int spacing = 12; // between cards
inline constexpr qreal starSize = 18;
inline constexpr qreal starGap = 2;
inline constexpr qreal pillGap = 6;
inline constexpr qreal radius = 16;

struct Geometry
{
    QRectF card;
    QList<QRectF> stars;
    QList<QRectF> pills;
    QRectF table;
    QRectF comment;
    int commentLines = 0;
    QRectF age;
};

// How a card is marked besides what it shows.
struct Marks
{
    bool selected = false; // the selected feedback: a thin outline in the primary colour
    bool hovered = false; // under the pointer: a faint wash
    bool focused = false; // the keyboard's card in a list that has the focus: a 2 px ring inside its edge
};

int height(const PFeedbackCardContent &content, int width, const PFeedbackCardStyle &style);
Geometry place(const PFeedbackCardContent &content, const QRectF &card, const PFeedbackCardStyle &style);
void paint(QPainter &painter, const FeedbackModel &feedback, const PFeedbackCardContent &content,
           const Geometry &geometry, Marks marks, const QString &age, const PFeedbackCardStyle &style);
// A five-pointed star in `box`, filled or outlined.
void paintStar(QPainter &painter, const QRectF &box, bool filled, const QColor &color);

} // namespace PFeedbackCardLayout
