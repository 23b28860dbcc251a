#pragma once

#include <Qt>

#include <functional>
#include <optional>

class QKeyEvent;

// The keys that move the keyboard along a row of choices (the buttons of a choice group, a
// segmented button's segments, a navigation bar's destinations, a list's items), in one place so
// that every such row answers them alike: Right and Left go to the next and the previous choice
// (mirrored in a right-to-left layout), Down and Up too, Home and End to the first and the last;
// a row takes the arrows of its own directions only (a tab list leaves Up and Down to others, a
// list Left and Right). Choices that cannot be chosen now (hidden, disabled) are passed over; a
// row of radio buttons goes round at its ends, a tab list and a list stop there, as Qt's tab bar
// and item views do.
namespace PChoiceKeys {

struct Row
{
    int count = 0;
    // Where the keyboard is now; -1 for nowhere (the next key goes to the first, the previous to
    // the last).
    int current = -1;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    // Round at the ends (radio buttons), else it stops there (page tabs, list items).
    bool wraps = true;
    // The arrows the row takes: both pairs (radio buttons), Left and Right (a tab list), Up and
    // Down (a list).
    Qt::Orientations arrows = Qt::Horizontal | Qt::Vertical;
    // Whether choice `index` can take the keyboard; empty: every one can.
    std::function<bool(int index)> available;
};

// Where `key` moves the keyboard along `row`: the index, which is `row.current` when no other
// choice can take it (the key is used all the same); nullopt when the key is not one of the row's
// (with a modifier other than the keypad's, or none of these keys), so the caller passes it on.
std::optional<int> target(const QKeyEvent &key, const Row &row);

} // namespace PChoiceKeys
