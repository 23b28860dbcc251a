#pragma once

#include <QLayout>
#include <QList>

// Lays items out in rows from the start edge, starting a new row when the next item does not fit,
// like words in a paragraph. Its height depends on its width. An item wider than a row is narrowed
// to it, and one whose height depends on its width (a wrapping label) gets the height it asks for
// at the width it is given.
class PFlowLayout : public QLayout
{
public:
    explicit PFlowLayout(QWidget *parent = nullptr, int horizontalSpacing = 8, int verticalSpacing = 8);
    ~PFlowLayout() override;

    int horizontalSpacing() const { return m_horizontalSpacing; }
    void setHorizontalSpacing(int spacing);
    int verticalSpacing() const { return m_verticalSpacing; }
    void setVerticalSpacing(int spacing);

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    int m_horizontalSpacing;
    int m_verticalSpacing;
};
