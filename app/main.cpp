#include "app/app_entry.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

extern "C" void parlivoAppEntry(QWidget *view)
{
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("Parlivo"), view));
}
