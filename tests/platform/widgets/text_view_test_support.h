#pragma once

#include "platform/widgets/text_view.h"

#include <QString>
#include <QTest>

namespace PTextViewTest {

// Shows `view` at this size, holding `text`; false when its window never came up.
inline bool showText(PTextView &view, const QString &text, int width, int height)
{
    view.resize(width, height);
    view.setText(text);
    view.show();
    return QTest::qWaitForWindowExposed(&view);
}

} // namespace PTextViewTest
