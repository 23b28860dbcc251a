#pragma once

#include <QString>
#include <QWidget>

class PTextView;
class QPushButton;

// An outside passage (a comment, a summary, a piece of evidence) shown whole, wrapped to its width
// (anywhere in a word longer than a row), when it is of a length a screen lays out at once
// (POutsideText::passageLimit and passageLineLimit). A longer one shows its beginning, ending in
// "…", and "Show full text", which opens the whole text in PFullTextDialog under `title`. What is
// shown is the text's own characters: a selection copies them exactly.
//
// Object names: the button "longTextShowAll"; the view is the caller's to name.
class PLongText : public QWidget
{
    Q_OBJECT

public:
    PLongText(const QString &text, const QString &title, QWidget *parent = nullptr);

    // The passage as shown; not selectable unless the caller makes it so.
    PTextView *view() const { return m_view; }
    // None when the view shows the whole text.
    QPushButton *showAllButton() const { return m_showAll; }
    const QString &text() const { return m_text; }
    bool isCut() const { return m_showAll != nullptr; }
    // Opens the whole text (what the button does).
    void showAll();

protected:
    void changeEvent(QEvent *event) override;

private:
    void renderTexts();

    QString m_text;
    QString m_title;
    PTextView *m_view;
    QPushButton *m_showAll = nullptr;
};
