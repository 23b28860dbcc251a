#pragma once

#include <QChar>
#include <QLineEdit>
#include <QRect>
#include <QString>

// The line edit of a password field. It gives nothing of its text to assistive technology, whether
// the text is hidden or shown on screen: it is a password text whose characters read as bullets
// (one for each character), and what it tells of an edit is where the text changed and by how many
// bullets.
//
// Qt's line control (Qt 6.4 and later) tells of every edit with the characters typed, removed or
// set, in password mode too, and Qt's AT-SPI bridge passes them on: a screen reader speaks each
// typed character. While the field edits its text (keys, input method, pasting with the middle
// button or the context menu, dropping, setText) its interface counts as invalid, so Qt drops what
// the control tells at that moment; once the edit is done the field tells it again, worked out from
// the length, the cursor and the selection before and after, never from the characters.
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
    // Whether the field is editing its text now (what Qt tells of it is then held back).
    bool isEditingQuietly() const { return m_quiet > 0; }

    // QLineEdit's setText and clear are no virtuals: through this type they tell assistive
    // technology of the change in bullets only.
    void setText(const QString &text);
    void clear();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    struct Snapshot
    {
        int length = 0;
        int cursor = 0;
        int selectionStart = -1;
        int selectionEnd = -1;
    };

    Snapshot snapshot() const;
    template<typename Edit>
    void editQuietly(Edit &&edit);
    void beginQuiet();
    void endQuiet();
    // Tells assistive technology of the edit since `before`, in bullets.
    void tellChange(const Snapshot &before, bool edited);

    int m_quiet = 0;
    Snapshot m_before;
    bool m_edited = false;
};
