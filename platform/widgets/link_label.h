#pragma once

#include <QLabel>

// A text with links that the keyboard reaches as the pointer does: Tab stops at the text and then
// at each link (Enter opens the one the keyboard is on), and goes on past the last one; Shift+Tab
// the same way back, also past a link that begins the text, where QLabel would keep the focus for
// ever.
class PLinkLabel : public QLabel
{
    Q_OBJECT

public:
    explicit PLinkLabel(QWidget *parent = nullptr);

protected:
    bool focusNextPrevChild(bool next) override;
};
