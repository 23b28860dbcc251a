#include "tests/support/layout_check.h"

#include "platform/widgets/flow_layout.h"
#include "platform/widgets/reading_order.h"
#include "platform/widgets/text_view.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QFontMetricsF>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMetaEnum>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextOption>
#include <QToolButton>
#include <QWidget>

#include <algorithm>

namespace PLayoutCheck {

namespace {

// Less than this past an edge is the rounding of a fractional line position, not a cut.
constexpr qreal slack = 0.5;

QString rectText(const QRectF &rect)
{
    return QStringLiteral("(%1,%2 %3x%4)")
        .arg(rect.x(), 0, 'f', 1)
        .arg(rect.y(), 0, 'f', 1)
        .arg(rect.width(), 0, 'f', 1)
        .arg(rect.height(), 0, 'f', 1);
}

// "QLabel insightsSummaryCardText < insightsSummaryCard < aiInsightsPage "10 guests left…" at (x,y wxh)"
QString describeWidget(const QWidget *widget)
{
    QStringList names;
    for (const QWidget *w = widget; w && names.size() < 4; w = w->parentWidget()) {
        if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
            names.append(w->objectName());
    }
    QString text;
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        text = label->text();
    else if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        text = button->text();
    else if (const auto *view = qobject_cast<const PTextView *>(widget))
        text = view->text();
    text = text.simplified();
    if (text.size() > 40)
        text = text.left(39) + QChar(0x2026);
    const QRect inWindow(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
    QString result = QString::fromLatin1(widget->metaObject()->className());
    if (!names.isEmpty())
        result += QLatin1Char(' ') + names.join(QStringLiteral(" < "));
    if (!text.isEmpty())
        result += QStringLiteral(" \"") + text + QLatin1Char('"');
    return result + QStringLiteral(" at ") + rectText(inWindow);
}

// The scroll area whose viewport `widget` is, if it is one.
const QAbstractScrollArea *scrollAreaOfViewport(const QWidget *widget)
{
    const auto *area = qobject_cast<const QAbstractScrollArea *>(widget ? widget->parentWidget() : nullptr);
    return area && area->viewport() == widget ? area : nullptr;
}

// Where `part` (in `widget`'s coordinates) leaves what `widget`'s parents show: the first parent
// whose edge cuts it, or whose scroll area's content ends before it. Empty when it is all in reach.
QString outOfReach(const QWidget *widget, QRectF part, const QWidget *root)
{
    const QWidget *child = widget;
    while (child != root && child->parentWidget() && !child->isWindow()) {
        const QWidget *parent = child->parentWidget();
        part.translate(child->pos());
        QRectF shown = QRectF(parent->rect());
        const QAbstractScrollArea *area = scrollAreaOfViewport(parent);
        // A widget a scroll area scrolls from beside it (a list's header standing outside the
        // list) shows where the area does, and as far as its scrolling reaches.
        const QAbstractScrollArea *besideArea = PReadingOrder::scrolledBy(child);
        if (besideArea && besideArea->parentWidget() == parent && besideArea->isVisible()) {
            const QScrollBar *vertical = besideArea->verticalScrollBar();
            shown = QRectF(besideArea->geometry()).adjusted(0, -vertical->value(), 0, vertical->maximum() - vertical->value());
        }
        if (area) {
            // Inside a scroll area's viewport, all that scrolling can bring into view: in the
            // directions it has a scroll bar for (a range with the bar switched off is out of reach).
            const QScrollBar *vertical = area->verticalScrollBar();
            const QScrollBar *horizontal = area->horizontalScrollBar();
            if (area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
                shown.adjust(0, -vertical->value(), 0, vertical->maximum() - vertical->value());
            if (area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
                shown.adjust(-horizontal->value(), 0, horizontal->maximum() - horizontal->value(), 0);
        }
        if (part.top() < shown.top() - slack || part.bottom() > shown.bottom() + slack
            || part.left() < shown.left() - slack || part.right() > shown.right() + slack) {
            return QStringLiteral("lies at %1 in %2, which shows %3")
                .arg(rectText(part), area ? QStringLiteral("the scrollable content of ") + describeWidget(area) : describeWidget(parent),
                     rectText(shown));
        }
        // Past a viewport, what shows of the content is the viewport itself; past a widget
        // scrolled from beside, what shows of the area.
        if (area)
            part = QRectF(parent->rect());
        else if (besideArea && besideArea->parentWidget() == parent && besideArea->isVisible())
            part = part.intersected(QRectF(besideArea->geometry()));
        child = parent;
    }
    return {};
}

void checkWhole(const QWidget *widget, const QWidget *root, QStringList &problems)
{
    const QString reach = outOfReach(widget, QRectF(widget->rect()), root);
    if (!reach.isEmpty())
        problems.append(describeWidget(widget) + QStringLiteral(": ") + reach);
}

bool usesTextDocument(const QLabel *label)
{
    const bool rich = label->textFormat() == Qt::RichText
                      || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    return rich || (label->textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard));
}

// A text cut on purpose ends in an ellipsis and keeps the full text as its tool tip: a tool tip
// that is another text than the one cut is wrong.
void checkElision(const QWidget *widget, const QString &text, QStringList &problems)
{
    QString shown = text;
    if (shown.endsWith(QLatin1String("...")))
        shown.chop(3);
    else if (shown.endsWith(QChar(0x2026)))
        shown.chop(1);
    else
        return;
    if (widget->toolTip().isEmpty()) {
        problems.append(describeWidget(widget) + QStringLiteral(": its text is cut, and no tool tip holds the full text"));
        return;
    }
    // Line breaks may fall after a hyphen: compared without white space.
    static const QRegularExpression space(QStringLiteral("\\s+"));
    if (!widget->toolTip().remove(space).startsWith(shown.remove(space)))
        problems.append(describeWidget(widget) + QStringLiteral(": its text is cut, but its tool tip \"%1\" is not the full text")
                            .arg(widget->toolTip()));
}

// A wrapped line breaks between words (after a hyphen too), never inside one: a word longer
// than the line runs past the label's side.
void checkUnbreakableWords(const QLabel *label, const QRectF &area, QStringList &problems)
{
    const QString text = label->text();
    const QFontMetricsF metrics(label->font());
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    qsizetype start = 0;
    while (breaks.toNextBoundary() != -1) {
        const QString piece = text.mid(start, breaks.position() - start).trimmed();
        start = breaks.position();
        const qreal width = metrics.horizontalAdvance(piece);
        if (width > area.width() + slack) {
            problems.append(describeWidget(label) + QStringLiteral(": \"%1\" cannot be broken and needs %2 px, its line has %3")
                                .arg(piece)
                                .arg(width, 0, 'f', 1)
                                .arg(area.width(), 0, 'f', 1));
            return;
        }
    }
}

// A button's text (and icon) inside the room its style leaves within border and padding.
void checkButton(const QAbstractButton *button, const QWidget *root, QStringList &problems)
{
    checkElision(button, button->text(), problems);
    if (const auto *push = qobject_cast<const QPushButton *>(button); push && push->hasHeightForWidth()) {
        // A button that wraps its text over lines: as high as its lines at its width.
        const int needed = push->heightForWidth(push->width());
        if (!push->text().isEmpty() && push->height() < needed)
            problems.append(describeWidget(button) + QStringLiteral(": its wrapped text needs %1 px of height and has %2")
                                .arg(needed)
                                .arg(push->height()));
    } else if (push) {
        if (!push->text().isEmpty()) {
            QStyleOptionButton option;
            option.initFrom(push);
            option.text = push->text();
            option.icon = push->icon();
            option.iconSize = push->iconSize();
            option.features = push->isFlat() ? QStyleOptionButton::Flat : QStyleOptionButton::None;
            const QRect contents = push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push);
            const QFontMetrics metrics = push->fontMetrics();
            const int iconWidth = push->icon().isNull() ? 0 : push->iconSize().width() + 4;
            const int needed = iconWidth + metrics.horizontalAdvance(push->text());
            if (needed > contents.width())
                problems.append(describeWidget(button) + QStringLiteral(": its icon and text need %1 px of width and have %2")
                                    .arg(needed)
                                    .arg(contents.width()));
            else if (metrics.height() > contents.height())
                problems.append(describeWidget(button) + QStringLiteral(": its text needs %1 px of height and has %2")
                                    .arg(metrics.height())
                                    .arg(contents.height()));
        }
    } else if (qobject_cast<const QToolButton *>(button) && !button->text().isEmpty()) {
        // A tool button is often given a fixed square for a glyph: its text (and icon beside it)
        // within its size, whatever padding the style would have asked for.
        const auto *tool = static_cast<const QToolButton *>(button);
        const QFontMetrics metrics = button->fontMetrics();
        const bool iconBeside = !tool->icon().isNull() && tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon;
        const int needed = metrics.horizontalAdvance(button->text()) + (iconBeside ? tool->iconSize().width() + 4 : 0);
        if (needed > button->width() || metrics.height() > button->height())
            problems.append(describeWidget(button) + QStringLiteral(": its text needs %1x%2 px and it has %3x%4")
                                .arg(needed)
                                .arg(metrics.height())
                                .arg(button->width())
                                .arg(button->height()));
    } else if (!button->text().isEmpty()) {
        const QSize hint = button->sizeHint();
        if (hint.width() > button->width() || hint.height() > button->height())
            problems.append(describeWidget(button) + QStringLiteral(": it needs %1x%2 px and has %3x%4")
                                .arg(hint.width())
                                .arg(hint.height())
                                .arg(button->width())
                                .arg(button->height()));
    }
    checkWhole(button, root, problems);
}

void checkLabel(const QLabel *label, const QWidget *root, QStringList &problems)
{
    if (label->text().isEmpty() || !label->pixmap().isNull() || label->movie())
        return;
    checkElision(label, label->text(), problems);
    const QRectF area = labelTextRect(label);
    QRectF box;
    qreal documentWidth = 0;
    if (usesTextDocument(label)) {
        // Laid out by a text document as QLabel lays it out: wrapped at words only (a longer word
        // runs on past the side), or not at all; its height and widest line at the label's width.
        QTextDocument document;
        document.setDefaultFont(label->font());
        document.setDocumentMargin(0);
        QTextOption option = document.defaultTextOption();
        option.setAlignment(label->alignment());
        option.setWrapMode(label->wordWrap() ? QTextOption::WordWrap : QTextOption::ManualWrap);
        document.setDefaultTextOption(option);
        if (label->textFormat() == Qt::PlainText)
            document.setPlainText(label->text());
        else
            document.setHtml(label->text());
        document.setTextWidth(area.width());
        documentWidth = document.idealWidth();
        box = QRectF(area.topLeft(), document.size());
    } else {
        // Painted as QPainter::drawText paints it: the same line positions and alignment.
        const int flags = int(label->alignment()) | (label->wordWrap() ? int(Qt::TextWordWrap) : 0);
        box = QFontMetricsF(label->font()).boundingRect(area, flags, label->text());
    }
    if (box.height() > area.height() + slack) {
        problems.append(describeWidget(label) + QStringLiteral(": its text needs %1 px of height and has %2: lines are cut")
                            .arg(box.height(), 0, 'f', 1)
                            .arg(area.height(), 0, 'f', 1));
    } else if (!label->wordWrap() && !usesTextDocument(label)) {
        // A line that does not wrap may run past the side. Measured without the invisible
        // direction marks around outside text, which a fallback font may give a sliver of width.
        QString visible = label->text();
        visible.removeIf([](QChar c) { return c.category() == QChar::Other_Format; });
        const qreal width = QFontMetricsF(label->font()).boundingRect(area, int(label->alignment()), visible).width();
        if (width > area.width() + slack)
            problems.append(describeWidget(label) + QStringLiteral(": its text needs %1 px of width and has %2: it is cut at the side")
                                .arg(width, 0, 'f', 1)
                                .arg(area.width(), 0, 'f', 1));
    } else if (label->wordWrap() && !usesTextDocument(label)) {
        checkUnbreakableWords(label, area, problems);
    } else if (documentWidth > area.width() + slack) {
        // A rich or selectable text: a line, or a word of a wrapped one, wider than the label.
        problems.append(describeWidget(label) + QStringLiteral(": its text needs %1 px of width and has %2: it runs past its side")
                            .arg(documentWidth, 0, 'f', 1)
                            .arg(area.width(), 0, 'f', 1));
    }
    const QString reach = outOfReach(label, box.intersected(area), root);
    if (!reach.isEmpty())
        problems.append(describeWidget(label) + QStringLiteral(": its text ") + reach);
}

void checkTextView(const PTextView *view, const QWidget *root, QStringList &problems)
{
    if (view->isGrowing()) {
        const int needed = view->heightForWidth(view->width());
        if (view->height() < needed)
            problems.append(describeWidget(view) + QStringLiteral(": a growing text view %1 px high shows a text of %2 px")
                                .arg(view->height())
                                .arg(needed));
    }
    const QString reach = outOfReach(view, QRectF(view->rect()), root);
    if (!reach.isEmpty())
        problems.append(describeWidget(view) + QStringLiteral(": ") + reach);
}

void checkLayout(const QLayout *layout, const QWidget *root, QStringList &problems)
{
    for (int i = 0; i < layout->count(); ++i) {
        if (const QLayout *inner = layout->itemAt(i)->layout())
            checkLayout(inner, root, problems);
    }
    QList<const QWidget *> widgets;
    for (int i = 0; i < layout->count(); ++i) {
        const QWidget *widget = layout->itemAt(i)->widget();
        if (widget && widget->isVisible() && !widget->size().isEmpty())
            widgets.append(widget);
    }
    for (qsizetype i = 0; i < widgets.size(); ++i) {
        for (qsizetype j = i + 1; j < widgets.size(); ++j) {
            if (widgets[i]->geometry().intersects(widgets[j]->geometry()))
                problems.append(describeWidget(widgets[i]) + QStringLiteral(" and ") + describeWidget(widgets[j])
                                + QStringLiteral(" overlap in one layout"));
        }
    }
    const auto *flow = dynamic_cast<const PFlowLayout *>(layout);
    const QWidget *box = layout->parentWidget();
    if (!flow || !box || widgets.isEmpty())
        return;
    if (box->height() < flow->totalHeightForWidth(box->width()))
        problems.append(describeWidget(box) + QStringLiteral(": its rows need %1 px of height and it has %2")
                            .arg(flow->totalHeightForWidth(box->width()))
                            .arg(box->height()));
    for (const QWidget *widget : widgets)
        checkWhole(widget, root, problems);
}

// The part of `widget` on screen under `root`: its rectangle less what its parents cut off, in
// `root`'s coordinates.
QRect shownRect(const QWidget *widget, const QWidget *root)
{
    QRect shown(widget->mapTo(root, QPoint(0, 0)), widget->size());
    for (const QWidget *parent = widget->parentWidget(); parent && parent != root; parent = parent->parentWidget())
        shown &= QRect(parent->mapTo(root, QPoint(0, 0)), parent->size());
    return shown & root->rect();
}

// Two texts (labels, buttons) that share pixels where they show, wherever their layouts put
// them: one is painted over the other. A text inside another (a label on a button) is not.
void checkTextOverlaps(const QList<const QWidget *> &texts, const QWidget *root, QStringList &problems)
{
    QList<QRect> shown;
    for (const QWidget *text : texts)
        shown.append(shownRect(text, root));
    for (qsizetype i = 0; i < texts.size(); ++i) {
        for (qsizetype j = i + 1; j < texts.size(); ++j) {
            if (texts[i]->isAncestorOf(texts[j]) || texts[j]->isAncestorOf(texts[i]))
                continue;
            const QRect overlap = shown[i] & shown[j];
            if (!overlap.isEmpty())
                problems.append(describeWidget(texts[i]) + QStringLiteral(" and ") + describeWidget(texts[j])
                                + QStringLiteral(" overlap where they show, in ") + rectText(overlap));
        }
    }
}

// A widget a person works with: a button, a widget that takes the keyboard focus (a scroll area
// too: a stop without a name says nothing to a screen reader), or one that shows the pointing hand
// (it takes a click). A scroll area's viewport is that area's surface: the area is checked.
bool isControl(const QWidget *widget)
{
    if (scrollAreaOfViewport(widget))
        return false;
    return qobject_cast<const QAbstractButton *>(widget) || widget->focusPolicy() != Qt::NoFocus
           || (widget->testAttribute(Qt::WA_SetCursor) && widget->cursor().shape() == Qt::PointingHandCursor);
}




// The parts of an interface that have no widget of their own: what a control paints and shows to
// assistive technology itself (a segmented button's segments, a navigation bar's entries).
QList<QAccessibleInterface *> paintedParts(QAccessibleInterface *interface)
{
    QList<QAccessibleInterface *> parts;
    for (int i = 0; i < interface->childCount(); ++i) {
        QAccessibleInterface *child = interface->child(i);
        if (child && !child->object())
            parts.append(child);
    }
    return parts;
}

void checkAccessiblePart(const QWidget *widget, QAccessibleInterface *interface, const QString &what,
                         QStringList &problems)
{
    const QAccessible::Role role = interface->role();
    const QString name = interface->text(QAccessible::Name);
    const QList<QAccessibleInterface *> parts = paintedParts(interface);
    // A group of painted parts is a control through its parts, which are checked each.
    const bool group = role == QAccessible::Grouping && !parts.isEmpty();
    if (isContainerRole(role) && !group)
        problems.append(describeWidget(widget) + what + QStringLiteral(": a screen reader finds it as %1, not as a control")
                            .arg(roleName(role)));
    if (name.trimmed().isEmpty())
        problems.append(describeWidget(widget) + what + QStringLiteral(": a screen reader finds its %1 without a name").arg(roleName(role)));
    else if (!isSpokenName(name))
        problems.append(describeWidget(widget) + what
                        + QStringLiteral(": a screen reader finds its %1 named only \"%2\"").arg(roleName(role), name));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString partName = parts.at(i)->text(QAccessible::Name);
        checkAccessiblePart(widget, parts.at(i),
                            what + QStringLiteral(", its part %1 \"%2\"").arg(i).arg(partName), problems);
    }
}

// The mark in a text a screen reader is given that is only for the screen: one that keeps outside
// text apart (an isolate, an embedding, an override); empty when there is none.
QString screenOnlyMark(const QString &text)
{
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if ((unit >= 0x2066 && unit <= 0x2069) || (unit >= 0x202A && unit <= 0x202E))
            return QStringLiteral("U+") + QString::number(int(unit), 16).toUpper();
    }
    return {};
}

// Every name and description a screen reader finds on screen is said as it reads: no isolating
// marks (POutsideText::spoken), no rich tool tip handed on with its markup as the description
// (PSpokenText). Names of painted parts too.
void checkSpoken(const QWidget *widget, QAccessibleInterface *interface, const QString &what, int depth,
                 QStringList &problems)
{
    if (!interface || !interface->isValid())
        return;
    for (const auto type : {QAccessible::Name, QAccessible::Description}) {
        const QString text = interface->text(type);
        const QString mark = screenOnlyMark(text);
        if (!mark.isEmpty())
            problems.append(describeWidget(widget) + what
                            + QStringLiteral(": its %1 \"%2\" holds the mark %3, which is only for the screen")
                                  .arg(type == QAccessible::Name ? QStringLiteral("name") : QStringLiteral("description"), text, mark));
    }
    const QString description = interface->text(QAccessible::Description);
    if (depth == 0 && !description.isEmpty() && description == widget->toolTip() && Qt::mightBeRichText(description))
        problems.append(describeWidget(widget) + what
                        + QStringLiteral(": its description is its rich tool tip as written, markup and all: \"%1\"").arg(description));
    if (depth > 0)
        return;
    const QList<QAccessibleInterface *> parts = paintedParts(interface);
    for (qsizetype i = 0; i < parts.size(); ++i)
        checkSpoken(widget, parts.at(i), what + QStringLiteral(", its part %1").arg(i), depth + 1, problems);
}

// What a screen reader (any assistive technology) finds of a control: a role that says what it
// is and a name it can say, for its painted parts too.
void checkAccessible(const QWidget *widget, QStringList &problems)
{
    if (!isControl(widget) || widget->isWindow() || widget->size().isEmpty())
        return;
    problems.append(accessibilityProblems(widget));
}

// The scroll areas under `root` whose content is wider than they show.
QStringList sidewaysScrolling(const QWidget *root)
{
    QStringList found;
    for (const QAbstractScrollArea *area : root->findChildren<QAbstractScrollArea *>()) {
        if (!area->isVisible() || area->window() != root->window())
            continue;
        const int range = area->horizontalScrollBar()->maximum();
        if (range > 0 && area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
            found.append(describeWidget(area) + QStringLiteral(": it scrolls sideways by %1 px").arg(range));
        const auto *scroll = qobject_cast<const QScrollArea *>(area);
        if (scroll && scroll->widget() && scroll->widget()->width() > scroll->viewport()->width())
            found.append(describeWidget(area) + QStringLiteral(": its content is %1 px wide in %2 px, cut or scrolled at the side")
                             .arg(scroll->widget()->width())
                             .arg(scroll->viewport()->width()));
    }
    return found;
}

} // namespace

QString roleName(QAccessible::Role role)
{
    const char *key = QMetaEnum::fromType<QAccessible::Role>().valueToKey(role);
    return key ? QString::fromLatin1(key) : QString::number(role);
}

// Roles that say nothing of what a control does: a screen reader reads them as a filler, a panel
// or nothing at all.
bool isContainerRole(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::NoRole:
    case QAccessible::Client:
    case QAccessible::Pane:
    case QAccessible::Grouping:
    case QAccessible::Whitespace:
    case QAccessible::Border:
    case QAccessible::Separator:
    case QAccessible::Window:
        return true;
    default:
        return false;
    }
}

// A name a screen reader can say: some letter or digit, not a lone symbol such as "⋮" or "×".
bool isSpokenName(const QString &name)
{
    const QList<uint> characters = name.toUcs4();
    return std::any_of(characters.begin(), characters.end(), [](uint c) { return QChar::isLetterOrNumber(char32_t(c)); });
}

QStringList accessibilityProblems(const QWidget *control)
{
    QStringList found;
    QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(const_cast<QWidget *>(control));
    if (!interface)
        found.append(describeWidget(control) + QStringLiteral(": a screen reader does not find it"));
    else
        checkAccessiblePart(control, interface, QString(), found);
    return found;
}

QString describe(const QWidget *widget)
{
    return describeWidget(widget);
}

QStringList problems(const QWidget *root)
{
    QStringList found;
    if (!root || !root->isVisible())
        return {QStringLiteral("nothing to check: the root is not shown")};
    QList<const QWidget *> widgets{root};
    QList<const QWidget *> texts;
    for (const QWidget *child : root->findChildren<QWidget *>())
        widgets.append(child);
    for (const QWidget *widget : widgets) {
        // Other windows (dialogs, menus) are screens of their own.
        if (!widget->isVisible() || widget->window() != root->window())
            continue;
        if (const auto *label = qobject_cast<const QLabel *>(widget)) {
            checkLabel(label, root, found);
            if (!label->text().trimmed().isEmpty() && !widget->size().isEmpty())
                texts.append(widget);
        } else if (const auto *view = qobject_cast<const PTextView *>(widget)) {
            checkTextView(view, root, found);
        } else if (const auto *button = qobject_cast<const QAbstractButton *>(widget)) {
            checkButton(button, root, found);
            if (!button->text().trimmed().isEmpty() && !widget->size().isEmpty())
                texts.append(widget);
        } else if (qobject_cast<const QLineEdit *>(widget)) {
            checkWhole(widget, root, found);
        }
        checkAccessible(widget, found);
        if (!widget->size().isEmpty())
            checkSpoken(widget, QAccessible::queryAccessibleInterface(const_cast<QWidget *>(widget)), QString(), 0, found);
        if (const QLayout *layout = widget->layout())
            checkLayout(layout, root, found);
    }
    checkTextOverlaps(texts, root, found);
    found.append(sidewaysScrolling(root));
    found.removeDuplicates();
    return found;
}


QRect labelTextRect(const QLabel *label)
{
    QRect rect = label->contentsRect();
    const int margin = label->margin();
    rect.adjust(margin, margin, -margin, -margin);
    const Qt::Alignment align = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
    int indent = label->indent();
    if (indent < 0 && label->frameWidth() > 0)
        indent = label->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - margin;
    if (indent > 0) {
        if (align & Qt::AlignLeft)
            rect.setLeft(rect.left() + indent);
        if (align & Qt::AlignRight)
            rect.setRight(rect.right() - indent);
        if (align & Qt::AlignTop)
            rect.setTop(rect.top() + indent);
        if (align & Qt::AlignBottom)
            rect.setBottom(rect.bottom() - indent);
    }
    return rect;
}

void addWidthAndLanguageRows()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("language");
    for (int width : {1280, 400})
        for (const QString &language : {QStringLiteral("en-US"), QStringLiteral("de-DE")})
            QTest::newRow(qPrintable(QStringLiteral("%1-%2").arg(width).arg(language))) << width << language;
}

} // namespace PLayoutCheck
