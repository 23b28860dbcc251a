#pragma once

#include <QLabel>

class QLineEdit;

// A field's character count against its limit, "12/200", at the right under the field, so the owner
// sees the limit before saving. Setting it up gives the field that limit as its maximum length
// (longer typing or pasting stops there). Object name: the field's followed by "Counter".
class PLengthCounter : public QLabel
{
    Q_OBJECT

public:
    // The most characters a restaurant name or a table label may have: the backend refuses longer
    // ones, so every field that writes one takes no more.
    static constexpr int maxNameLength = 200;

    PLengthCounter(QLineEdit *field, int maxLength, QWidget *parent = nullptr);

private:
    void showCount(const QString &text);

    int m_maxLength;
};
