#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

// An outside passage (a comment, a summary, a piece of evidence) shown whole in a plain, wrapped
// label when it is of a length a screen lays out at once (POutsideText::passage). A longer one
// shows its beginning, ending in "…", and "Show full text", which opens the whole text in
// PFullTextDialog under `title`.
//
// Object names: the button "longTextShowAll"; the label is the caller's to name.
class PLongText : public QWidget
{
    Q_OBJECT

public:
    PLongText(const QString &text, const QString &title, QWidget *parent = nullptr);

    QLabel *label() const { return m_label; }
    // None when the label shows the whole text.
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
    QLabel *m_label;
    QPushButton *m_showAll = nullptr;
};
