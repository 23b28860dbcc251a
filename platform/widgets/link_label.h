#pragma once

#include <QLabel>
#include <QList>
#include <QString>

// A text with links that the keyboard reaches as the pointer does: Tab stops at each link (Enter
// opens the one the keyboard is on) and goes on past the last one, Shift+Tab the same way back,
// also past a link that begins the text, where QLabel would keep the focus for ever. Assistive
// technology sees the text with its links as children (role link, named by their text, pressed by
// their action), the one the keyboard is on focused. Only the anchors of the text are links: a click
// on the words around them is told by textClicked (a sentence that labels a check box ticks it).
class PLinkLabel : public QLabel
{
    Q_OBJECT

public:
    struct Link
    {
        QString text;
        QString href;
        int start = 0; // where its text begins in the label's text as shown
    };

    explicit PLinkLabel(QWidget *parent = nullptr);

    // The links of the text as shown (read once per text).
    const QList<Link> &links() const;
    // The text as a screen reader says it: without its markup, white space simplified.
    const QString &plainText() const;
    // The link the keyboard is on; -1 for none.
    int focusedLink() const;
    // As a click on link `index`.
    void openLink(int index);

Q_SIGNALS:
    // A click of the left button on the text outside its links.
    void textClicked();

protected:
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // Reads the links and the plain text of the text shown, when it is another one than last time.
    void parse() const;

    mutable QString m_parsedText;
    mutable QList<Link> m_links;
    mutable QString m_plainText;
    bool m_pressed = false;
    bool m_linkOpened = false;
};
