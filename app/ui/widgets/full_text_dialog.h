#pragma once

#include <QDialog>
#include <QString>

class PTextView;

// The whole of an outside text, however long, in a read-only view that lays out only the part in
// sight (PTextView), under a title and with a Close button. What the owner selects and copies
// there is the text exactly as it came. The view has the focus and a keyboard caret; screen
// readers read it as a read-only text named by the title. Open it with open().
//
// Object names: the dialog "fullTextDialog", the view "fullTextView".
class PFullTextDialog : public QDialog
{
    Q_OBJECT

public:
    PFullTextDialog(const QString &title, const QString &text, QWidget *parent = nullptr);

    PTextView *view() const { return m_view; }

private:
    PTextView *m_view;
};
