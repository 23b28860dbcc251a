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

    QList<Link> links() const;
    // The link the keyboard is on; -1 for none.
    int focusedLink() const;
    // As a click on link `index`.
    void openLink(int index);

protected:
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent *event) override;
};
