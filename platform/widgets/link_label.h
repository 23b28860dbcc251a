#pragma once

#include <QLabel>
#include <QList>
#include <QString>

// A text with links that the keyboard reaches as the pointer does: Tab stops at each link (Enter
// opens the one the keyboard is on) and goes on past the last one, Shift+Tab the same way back,
// also past a link that begins the text, where QLabel would keep the focus for ever. Assistive
// technology sees the text with its links as children (role link, named by their text, pressed by
// their action), the one the keyboard is on focused.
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

protected:
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    // Reads the links and the plain text of the text shown, when it is another one than last time.
    void parse() const;

    mutable QString m_parsedText;
    mutable QList<Link> m_links;
    mutable QString m_plainText;
};
