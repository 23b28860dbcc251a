#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

// The painted pieces the account pages' frame and the onboarding frame share.

// A card on the panel surface with a 1-pixel border and rounded corners.
class PCardPanel : public QWidget
{
public:
    PCardPanel(int radius, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_radius;
};

// The blue brand panel of wide windows: a diagonal gradient, darker at the top left.
class PBrandPanel : public QWidget
{
public:
    PBrandPanel(int radius, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_radius;
};

// A scrolled page that draws the soft shadow of a card on it in the light theme, under the card.
// The shadow follows the card: when the card or a widget between it and the page moves, resizes,
// shows or hides, the shadow's old and new places are painted again (Qt repaints only the card's
// own rectangles, and the shadow reaches past them).
class PCardShadowArea : public QWidget
{
public:
    explicit PCardShadowArea(int cardRadius, QWidget *parent = nullptr);
    void setShadowed(QWidget *card);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Where the shadow of the card is now, empty when none is drawn.
    QRect shadowRect() const;

    int m_cardRadius;
    QPointer<QWidget> m_card;
    QRect m_shadowPainted;
};
