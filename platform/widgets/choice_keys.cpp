/*
 * Turns a key press into the index the keyboard moves to along a row of choices. target() reads
 * the key as a step of one either way or as a jump to an end, then firstFrom() walks from there,
 * skipping choices the row's available callback rejects and going round only where the row wraps.
 */
#include "platform/widgets/choice_keys.h"

#include <QKeyEvent>

namespace {

bool canTake(const PChoiceKeys::Row &row, int index)
{
    // An empty callback means every choice can take the keyboard.
    return !row.available || row.available(index);
}

// The first choice that can take the keyboard from `start` on, `step` (1 or -1) at a time, going
// round when the row does; -1 when none does.
int firstFrom(const PChoiceKeys::Row &row, int start, int step)
{
    // At most count tries, so a row with no available choice ends with −1 instead of looping.
    for (int tried = 0, index = start; tried < row.count; ++tried, index += step) {
        if (index < 0 || index >= row.count) {
            if (!row.wraps)
                return -1;
            // For a count of 5, index −1 becomes (−1 % 5 + 5) % 5 = 4, and index 5 becomes 0.
            index = (index % row.count + row.count) % row.count;
        }
        if (canTake(row, index))
            return index;
    }
    return -1;
}

} // namespace

namespace PChoiceKeys {

std::optional<int> target(const QKeyEvent &key, const Row &row)
{
    // Shift, Ctrl and the like leave the key to the caller.
    if (key.modifiers() & ~Qt::KeypadModifier)
        return std::nullopt;
    const bool rightToLeft = row.direction == Qt::RightToLeft;
    int step = 0;
    switch (key.key()) {
    case Qt::Key_Right:
    case Qt::Key_Left:
        if (!(row.arrows & Qt::Horizontal))
            return std::nullopt;
        // Mirrored in a right-to-left layout: Right gives a step of −1.
        step = (key.key() == Qt::Key_Right) != rightToLeft ? 1 : -1;
        break;
    case Qt::Key_Down:
    case Qt::Key_Up:
        if (!(row.arrows & Qt::Vertical))
            return std::nullopt;
        step = key.key() == Qt::Key_Down ? 1 : -1;
        break;
    case Qt::Key_Home:
    case Qt::Key_End:
        break;
    default:
        return std::nullopt;
    }
    // In an empty row the key is still used, and the index stays where it was.
    if (row.count <= 0)
        return row.current;
    int found = -1;
    if (key.key() == Qt::Key_Home)
        found = firstFrom(row, 0, 1);
    else if (key.key() == Qt::Key_End)
        found = firstFrom(row, row.count - 1, -1);
    else if (row.current < 0 || row.current >= row.count)
        found = firstFrom(row, step > 0 ? 0 : row.count - 1, step);
    else
        found = firstFrom(row, row.current + step, step);
    return found >= 0 ? found : row.current;
}

} // namespace PChoiceKeys
