#pragma once

#include <QChar>
#include <QLineEdit>
#include <QPointer>
#include <QRect>
#include <QString>

class QMimeData;

// The line edit of a password field. It gives nothing of its text to assistive technology, whether
// the text is hidden or shown on screen: it is a password text whose characters read as bullets (one
// for each character). Every event that tells of an edit carries bullets too, whatever made the
// edit (keys, input methods, pasting, dropping, a QLineEdit slot, assistive technology's own
// editing): the field installs PPasswordText's handler, which rewrites the events of every
// password text of the process on their way to the platform's bridge.
//
// Its text interface answers every question itself at once (Qt's default walk of words and
// sentences never ends on a text of bullets only); its editable text interface sets, inserts,
// deletes and replaces text as typing would (voice control and desktop tools), nothing while the
// field is read-only or disabled.
//
// While the text shows, selecting it puts it on the system's selection (X11's PRIMARY), as with any
// field. When the text is hidden again, or the field is hidden (its page left) or destroyed, the
// field gives that selection up if it still holds what the field put there.
class PPasswordEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit PPasswordEdit(QWidget *parent = nullptr);
    ~PPasswordEdit() override;

    // What assistive technology reads as the text: a bullet for each character.
    QString maskedText() const;
    // The bullet this field draws for a character when its text is hidden.
    QChar maskCharacter() const;
    // Where the character at `offset` shows, in the field's coordinates, as far as a reader may
    // know it: every character as wide as a bullet.
    QRect characterRect(int offset) const;

    // Shows the text or hides it (echo mode Normal or Password); hiding gives up the system's
    // selection (releaseSelection).
    void setTextShown(bool shown);
    // Gives up the system's selection when it holds what this field put there.
    void releaseSelection();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Runs `edit`, an undo or a redo, and tells its change in bullets: Qt's line control tells
    // every other edit, but not these.
    template<typename Edit>
    void tellUndoing(Edit &&edit);
    void noteSelection();

    // What this field last put on the system's selection, while it is there.
    QPointer<const QMimeData> m_selection;
    // The text's changes so far.
    int m_changes = 0;
};
