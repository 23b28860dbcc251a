#pragma once

#include <QLabel>

// A label of the application's own text that breaks onto further lines, between words, only when it
// is narrower than its text on one line (a long translation on a narrow window). Unlike a plain
// QLabel with word wrap, which asks for a width that breaks even a short sentence in two, it asks
// for the one-line width; it may be narrowed to its widest word and is then as high as its lines need.
class PWrapLabel : public QLabel
{
    Q_OBJECT

public:
    explicit PWrapLabel(QWidget *parent = nullptr);

    QSize sizeHint() const override;
};
