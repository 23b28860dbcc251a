#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;

// The whole of an outside text, however long, in a read-only view that lays out only the part in
// sight (a plain-text editor), under a title and with a Close button. Open it with open().
//
// Object names: the dialog "fullTextDialog", the view "fullTextView".
class PFullTextDialog : public QDialog
{
    Q_OBJECT

public:
    PFullTextDialog(const QString &title, const QString &text, QWidget *parent = nullptr);

    QPlainTextEdit *view() const { return m_view; }
    // The text as the view holds it: lines longer than `chunk` characters broken into lines of at
    // most that many (at a space where there is one near the end), so that the view lays a long
    // line out piece by piece as it scrolls instead of all at once.
    static QString inPieces(const QString &text, qsizetype chunk = 2000);

private:
    QPlainTextEdit *m_view;
};
