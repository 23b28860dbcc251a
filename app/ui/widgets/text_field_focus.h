#pragma once

#include <QObject>

class QCoreApplication;

// A line edit that Tab (or Shift+Tab, or a shortcut) brings the keyboard to selects its text, as
// QLineEdit does, but only once assistive technology has heard of the focus.
//
// QLineEdit selects its text inside its focus-in event, and Qt tells assistive technology of the
// focus after that event: the new selection and cursor come first. Orca takes the first cursor
// move of a field it has not seen before as its focus, without a word, and then drops the focus
// itself as old news: the first Tab into each text field of a page is silent (in a plain Qt window
// too). This filter hands the line edit its focus-in without the Tab's reason, so it selects
// nothing then, and selects the text on the next turn of the event loop, after the focus is told.
class PTextFieldFocus : public QObject
{
    Q_OBJECT

public:
    // Filters every line edit of the application, once for the process.
    static void install(QCoreApplication *application);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit PTextFieldFocus(QObject *parent);
};
