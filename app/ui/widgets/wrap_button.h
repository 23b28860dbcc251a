#pragma once

#include <QPushButton>

// A push button whose label breaks onto further lines, between words, when the button is narrower
// than the label on one line (a long translation on a narrow window): it asks for the one-line
// width, may be narrowed to its widest word, and is then as high as its lines need. It keeps the
// push button's look (the style sheet's box, its colours) and its text() for tests and assistive
// technology.
class PWrapButton : public QPushButton
{
    Q_OBJECT

public:
    explicit PWrapButton(QWidget *parent = nullptr);

    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Room the style takes around the label at a button width: left + right, top + bottom.
    QSize chrome(int width) const;
    int iconRoom() const;
};
