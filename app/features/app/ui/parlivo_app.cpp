#include "app/features/app/ui/parlivo_app.h"

#include "app/providers/core_providers.h"
#include "app/ui/design/design.h"

#include <QLabel>
#include <QVBoxLayout>

ParlivoApp::ParlivoApp(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("parlivoApp"));
    m_container.read(designProvider)->apply(PDesign::systemPrefersDark());

    // The pages arrive with the router; until then the root shows the application's name.
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Parlivo"), this);
    title->setObjectName(QStringLiteral("parlivoAppPlaceholder"));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
}
