/*
 * Builds a static error screen from stock Qt widgets: a critical icon, a bold title and a short
 * hint. Stretches above and below keep the three centred vertically.
 */
#include "app/startup_error_app.h"

#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

StartupErrorApp::StartupErrorApp(QWidget *parent)
    : QWidget(parent)
{
    // Object names on the widget and on each label give style sheets a handle on every part.
    setObjectName(QStringLiteral("startupErrorApp"));
    auto *layout = new QVBoxLayout(this);
    layout->addStretch();

    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("startupErrorIcon"));
    // The icon comes from the current style, so it matches the platform's look, at 56 pixels
    // square.
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(56, 56));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);

    auto *title = new QLabel(QStringLiteral("Parlivo could not start"), this);
    title->setObjectName(QStringLiteral("startupErrorTitle"));
    title->setAlignment(Qt::AlignCenter);
    QFont titleFont = title->font();
    // Scales the inherited size rather than fixing one: 13 pt becomes 18.2 pt.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setBold(true);
    title->setFont(titleFont);
    layout->addWidget(title);

    auto *message = new QLabel(QStringLiteral("Please restart the app and try again."), this);
    message->setObjectName(QStringLiteral("startupErrorMessage"));
    message->setAlignment(Qt::AlignCenter);
    layout->addWidget(message);

    layout->addStretch();
}
