#pragma once

#include <QAbstractButton>
#include <QColor>

// A compact stadium-shaped button with a label (and an optional icon); checkable for filters and
// choices, where the selected state shows a check mark.
class PChip : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(QColor background READ background WRITE setBackground)
    Q_PROPERTY(QColor disabledBackground READ disabledBackground WRITE setDisabledBackground)
    Q_PROPERTY(QColor selectedBackground READ selectedBackground WRITE setSelectedBackground)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor)
    Q_PROPERTY(QColor labelColor READ labelColor WRITE setLabelColor)
    Q_PROPERTY(QColor selectedLabelColor READ selectedLabelColor WRITE setSelectedLabelColor)
    Q_PROPERTY(QColor disabledLabelColor READ disabledLabelColor WRITE setDisabledLabelColor)
    Q_PROPERTY(int selectedLabelWeight READ selectedLabelWeight WRITE setSelectedLabelWeight)
    Q_PROPERTY(int horizontalPadding READ horizontalPadding WRITE setHorizontalPadding)
    Q_PROPERTY(int verticalPadding READ verticalPadding WRITE setVerticalPadding)
    Q_PROPERTY(bool showCheckmark READ showCheckmark WRITE setShowCheckmark)

public:
    explicit PChip(QWidget *parent = nullptr);
    explicit PChip(const QString &text, QWidget *parent = nullptr);

    // Colours left invalid fall back to the palette.
    QColor background() const { return m_background; }
    void setBackground(const QColor &color);
    QColor disabledBackground() const { return m_disabledBackground; }
    void setDisabledBackground(const QColor &color);
    QColor selectedBackground() const { return m_selectedBackground; }
    void setSelectedBackground(const QColor &color);
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &color);
    QColor labelColor() const { return m_labelColor; }
    void setLabelColor(const QColor &color);
    QColor selectedLabelColor() const { return m_selectedLabelColor; }
    void setSelectedLabelColor(const QColor &color);
    QColor disabledLabelColor() const { return m_disabledLabelColor; }
    void setDisabledLabelColor(const QColor &color);
    int selectedLabelWeight() const { return m_selectedLabelWeight; }
    void setSelectedLabelWeight(int weight);
    int horizontalPadding() const { return m_horizontalPadding; }
    void setHorizontalPadding(int padding);
    int verticalPadding() const { return m_verticalPadding; }
    void setVerticalPadding(int padding);
    bool showCheckmark() const { return m_showCheckmark; }
    void setShowCheckmark(bool show);

    // The colours the chip paints with now, after the fallbacks.
    QColor effectiveBackground() const;
    QColor effectiveLabelColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // Room at the right end, inside the border, that subclasses fill with their own children.
    virtual int trailingWidth() const { return 0; }
    // Where that room lies now; empty when there is none.
    QRect trailingRect() const;

    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QFont labelFont() const;
    bool showsCheckmark() const;
    int leadingWidth() const;
    void changed();

    QColor m_background;
    QColor m_disabledBackground;
    QColor m_selectedBackground;
    QColor m_borderColor;
    QColor m_labelColor;
    QColor m_selectedLabelColor;
    QColor m_disabledLabelColor;
    int m_selectedLabelWeight = 600;
    int m_horizontalPadding = 10;
    int m_verticalPadding = 6;
    bool m_showCheckmark = true;
    bool m_hovered = false;
};
