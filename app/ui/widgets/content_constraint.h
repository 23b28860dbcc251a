#pragma once

#include <QPointer>
#include <QWidget>

// Places a child in a box no wider than a maximum width, 24 pixels in from the left and right edges,
// aligned within the space this widget gets (pages use top centre).
class PContentConstraint : public QWidget
{
    Q_OBJECT

public:
    static constexpr int horizontalPadding = 24;
    // The widest column a page's content takes.
    static constexpr int pageMaxWidth = 1240;

    PContentConstraint(QWidget *child, int maxWidth, Qt::Alignment alignment = Qt::AlignTop | Qt::AlignHCenter,
                       QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    int maxWidth() const { return m_maxWidth; }
    void setMaxWidth(int maxWidth);
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);

private:
    void render();

    QPointer<QWidget> m_child;
    int m_maxWidth;
    Qt::Alignment m_alignment;
};
