#include "platform/widgets/link_label.h"

#include "platform/widgets/accessible_factory.h"
#include "platform/widgets/accessible_parts.h"

#include <QFocusEvent>
#include <QMouseEvent>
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
        if (type == QAccessible::Name && label()->accessibleName().isEmpty())
            return label()->plainText();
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
    connect(this, &QLabel::linkActivated, this, [this] { m_linkOpened = true; });
}

const QList<PLinkLabel::Link> &PLinkLabel::links() const
{
    parse();
    return m_links;
}

const QString &PLinkLabel::plainText() const
{
    parse();
    return m_plainText;
}

void PLinkLabel::parse() const
{
    // QLabel::setText is no virtual: the text is compared instead, which costs far less than
    // reading it as a document for every question a screen reader asks.
    if (m_parsedText == text() && !m_parsedText.isNull())
        return;
    m_parsedText = text();
    QTextDocument document;
    document.setHtml(m_parsedText);
    m_plainText = document.toPlainText().simplified();
    m_links.clear();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!format.isAnchor())
                continue;
            const QString href = format.anchorHref();
            // One link may be written in several fragments (a change of format inside it).
            if (!m_links.isEmpty() && m_links.last().href == href
                && m_links.last().start + m_links.last().text.size() == fragment.position())
                m_links.last().text += fragment.text();
            else
                m_links.append({fragment.text(), href, fragment.position()});
        }
    }
}

int PLinkLabel::focusedLink() const
{
    if (!hasFocus() || !hasSelectedText())
        return -1;
    const QList<Link> &all = links();
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (all.at(i).start == selectionStart())
            return int(i);
    }
    return -1;
}

void PLinkLabel::openLink(int index)
{
    const QList<Link> &all = links();
    if (index < 0 || index >= all.size())
        return;
    // A copy: what the signal starts may give the label another text.
    const QString href = all.at(index).href;
    emit linkActivated(href);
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

void PLinkLabel::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void PLinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // QLabel opens a link on the release over it; a release anywhere else of a press on the text is
    // a click on the words.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    m_linkOpened = false;
    QLabel::mouseReleaseEvent(event);
    if (click && !m_linkOpened)
        emit textClicked();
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
