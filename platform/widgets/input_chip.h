#pragma once

#include "platform/widgets/chip.h"

class QAbstractButton;
class PSpinner;

// A chip that stands for an item the user made (a saved filter, a saved design), with a close
// mark at its right end that asks to delete it. Clicking the chip itself is the chip's own click;
// the close mark only emits deleteRequested. While busy (the deletion is under way) a small
// spinner takes the close mark's place and nothing can be asked twice; the keyboard on the close
// mark then goes to the chip.
class PInputChip : public PChip
{
    Q_OBJECT

public:
    explicit PInputChip(QWidget *parent = nullptr);
    explicit PInputChip(const QString &text, QWidget *parent = nullptr);

    // Without a delete action the chip has no close mark at all.
    bool isDeletable() const { return m_deletable; }
    void setDeletable(bool deletable);
    bool isBusy() const { return m_busy; }
    void setBusy(bool busy);
    // Tool tip of the close mark.
    void setDeleteToolTip(const QString &toolTip);

    // Side of the close mark and the spinner, in pixels.
    int deleteIconSize() const { return m_deleteIconSize; }
    void setDeleteIconSize(int size);

    QAbstractButton *deleteButton() const;

signals:
    void deleteRequested();

protected:
    int trailingWidth() const override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void placeTrailing();

    QAbstractButton *m_deleteButton = nullptr;
    PSpinner *m_spinner = nullptr;
    bool m_deletable = true;
    bool m_busy = false;
    int m_deleteIconSize = 18;
};
