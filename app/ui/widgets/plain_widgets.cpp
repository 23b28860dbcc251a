#include "app/ui/widgets/plain_widgets.h"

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
