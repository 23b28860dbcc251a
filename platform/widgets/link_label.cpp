#include "platform/widgets/link_label.h"

#include "platform/widgets/accessible_factory.h"
#include "platform/widgets/accessible_parts.h"

#include <QFocusEvent>
#include <QTextBlock>
#include <QTextDocument>

namespace {

// The text, and its links as links of it.
class LinkLabelAccessible : public PAccessibleParts
{
public:
    explicit LinkLabelAccessible(PLinkLabel *label)
        : PAccessibleParts(label, QAccessible::StaticText, QAccessible::Link)
    {
    }

    int partCount() const override { return int(label()->links().size()); }
    QString partName(int index) const override { return label()->links().value(index).text.simplified(); }
    // Qt tells no link's place: each is where the text is.
    QRect partRect(int) const override { return label()->rect(); }
    bool isPartCurrent(int) const override { return false; }
    int focusedPart() const override { return label()->focusedLink(); }
    void pressPart(int index) override { label()->openLink(index); }

    QString text(QAccessible::Text type) const override
    {
        if (type == QAccessible::Name && label()->accessibleName().isEmpty()) {
            QTextDocument document;
            document.setHtml(label()->text());
            return document.toPlainText().simplified();
        }
        return PAccessibleParts::text(type);
    }

private:
    PLinkLabel *label() const { return static_cast<PLinkLabel *>(widget()); }
};

} // namespace

PLinkLabel::PLinkLabel(QWidget *parent)
    : QLabel(parent)
{
    PAccessibleFactory::install<PLinkLabel, LinkLabelAccessible>();
    setTextFormat(Qt::RichText);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
}

QList<PLinkLabel::Link> PLinkLabel::links() const
{
    QTextDocument document;
    document.setHtml(text());
    QList<Link> found;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!format.isAnchor())
                continue;
            const QString href = format.anchorHref();
            // One link may be written in several fragments (a change of format inside it).
            if (!found.isEmpty() && found.last().href == href
                && found.last().start + found.last().text.size() == fragment.position())
                found.last().text += fragment.text();
            else
                found.append({fragment.text(), href, fragment.position()});
        }
    }
    return found;
}

int PLinkLabel::focusedLink() const
{
    if (!hasFocus() || !hasSelectedText())
        return -1;
    const QList<Link> all = links();
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (all.at(i).start == selectionStart())
            return int(i);
    }
    return -1;
}

void PLinkLabel::openLink(int index)
{
    const QList<Link> all = links();
    if (index >= 0 && index < all.size())
        emit linkActivated(all.at(index).href);
}

bool PLinkLabel::focusNextPrevChild(bool next)
{
    // QLabel moves from link to link and hands the focus on after the last one; from a link at
    // the very start of the text it finds that same link again on the way back.
    const int before = hasSelectedText() ? selectionStart() : -1;
    const QString selected = selectedText();
    const bool moved = QLabel::focusNextPrevChild(next);
    if (hasFocus() && hasSelectedText() && selectionStart() == before && selectedText() == selected)
        return QFrame::focusNextPrevChild(next);
    if (hasFocus())
        PAccessibleParts::announceFocus(this);
    return moved;
}

void PLinkLabel::focusInEvent(QFocusEvent *event)
{
    QLabel::focusInEvent(event);
    // Tab comes to the first link, Shift+Tab to the last one: the links are the stops, the text
    // around them none of its own.
    const bool tab = event->reason() == Qt::TabFocusReason;
    if ((tab || event->reason() == Qt::BacktabFocusReason) && !links().isEmpty())
        QLabel::focusNextPrevChild(tab);
    PAccessibleParts::announceFocus(this);
}
