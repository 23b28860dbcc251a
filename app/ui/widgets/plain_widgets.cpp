#include "app/ui/widgets/plain_widgets.h"

#include "app/ui/outside_text.h"
#include "app/ui/widgets/elided_label.h"
#include "platform/widgets/flow_layout.h"

#include <QLabel>

namespace PPlainWidgets {

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QLabel *nameLabel(const QString &name, int maxLines, QWidget *parent)
{
    auto *label = new PElidedLabel(maxLines, parent);
    label->setFullText(POutsideText::excerpt(name, POutsideText::nameLimit, 1));
    return label;
}

QWidget *flowBox(int spacing, QWidget *parent)
{
    auto *box = new QWidget(parent);
    new PFlowLayout(box, spacing, spacing);
    return box;
}

void retire(QWidget *widget)
{
    if (!widget)
        return;
    widget->hide();
    widget->deleteLater();
}

} // namespace PPlainWidgets
