/*
 * Builds a button row whose leading stretch pushes cancel and confirm to the right edge; the
 * caller adds the returned layout and owns it.
 */
#include "app/ui/widgets/dialog_actions.h"

#include <QHBoxLayout>
#include <QPushButton>

QHBoxLayout *dialogActionRow(QPushButton *cancel, QPushButton *confirm)
{
    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(8);
    actions->addStretch(1);
    actions->addWidget(cancel);
    actions->addWidget(confirm);
    return actions;
}
