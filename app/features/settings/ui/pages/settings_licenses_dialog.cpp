/*
 * Shows a modal dialog listing third-party components, each with its licence and a short note,
 * built once from the static components() list. The header holds a back button that rejects the
 * dialog and a title. render sets that title together with the window title, the back button's
 * tool tip and its icon. Each component becomes an entry widget with three selectable plain-text
 * labels in a column, and all entries sit in a scroll area with a stretch below them.
 */
#include "app/features/settings/ui/pages/settings_licenses_dialog.h"

#include "app/features/settings/ui/locale/settings_strings.h"
#include "app/ui/design/app_icons.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/typography.h"
#include "app/ui/widgets/back_text.h"
#include "app/ui/widgets/plain_widgets.h"
#include "platform/widgets/accessible_name.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Plain text keeps a name or note from being read as rich text; mouse selection lets the licence
// wording be copied.
QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

// Built anew on each call; the constructor iterates over it once, so the entries appear in this
// order.
QList<PSettingsLicensesDialog::Component> PSettingsLicensesDialog::components()
{
    return {
        {QStringLiteral("Qt"), QStringLiteral("GNU Lesser General Public License v3.0 (LGPL-3.0)"),
         QStringLiteral("Copyright The Qt Company Ltd. and other contributors. The Qt libraries are linked dynamically "
                        "and may be replaced by a compatible build of your own; their source code is available "
                        "from the Qt Project.")},
        {QStringLiteral("QCoro"), QStringLiteral("MIT License"),
         QStringLiteral("Copyright Daniel Vrátil and contributors. Permission is granted free of charge to use, "
                        "copy, modify and distribute the software, provided the copyright notice and the "
                        "permission notice are kept; it comes without any warranty.")},
        {QStringLiteral("libqrencode"), QStringLiteral("GNU Lesser General Public License v2.1 (LGPL-2.1)"),
         QStringLiteral("Copyright Kentaro Fukuchi and contributors. The library is linked dynamically and may "
                        "be replaced by a compatible build of your own; it comes without any warranty.")},
        {QStringLiteral("QtKeychain"), QStringLiteral("BSD 3-Clause License"),
         QStringLiteral("Copyright Frank Osterfeld and contributors. Redistribution in source and binary forms "
                        "is permitted provided the copyright notice, the list of conditions and the disclaimer "
                        "are kept; it comes without any warranty.")},
        {QStringLiteral("Inter"), QStringLiteral("SIL Open Font License 1.1"),
         QStringLiteral("Copyright The Inter Project Authors. The font may be used, bundled and redistributed "
                        "with software; it may not be sold by itself.")},
    };
}

PSettingsLicensesDialog::PSettingsLicensesDialog(QWidget *parent)
    : PScreenOf<QDialog>(parent)
{
    setObjectName(QStringLiteral("settingsLicensesDialog"));
    // Modal, so the window beneath takes no input until the dialog closes.
    setModal(true);
    // Only a starting size; the dialog can still be resized.
    resize(520, 560);

    m_back = new QToolButton(this);
    m_back->setObjectName(QStringLiteral("settingsLicensesBack"));
    m_back->setAutoRaise(true);
    m_back->setFixedSize(40, 40);
    m_back->setIconSize(QSize(24, 24));
    m_back->setCursor(Qt::PointingHandCursor);
    // Back rejects the dialog, so exec() returns QDialog::Rejected.
    connect(m_back, &QToolButton::clicked, this, &QDialog::reject);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("settingsLicensesTitle"));
    m_title->setTextFormat(Qt::PlainText);
    PTypography::setStyle(m_title, PTextTheme::Style::TitleLarge);
    PTypography::setWeight(m_title, 700);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(4);
    header->addWidget(m_back);
    header->addWidget(m_title, 1);

    auto *list = new QWidget;
    auto *listColumn = new QVBoxLayout(list);
    // Leaves 8 pixels between the text and the right edge of the scroll area's viewport.
    listColumn->setContentsMargins(0, 0, 8, 0);
    listColumn->setSpacing(18);
    for (const Component &component : components()) {
        auto *entry = new QWidget(list);
        entry->setObjectName(QStringLiteral("settingsLicenseEntry"));
        // The component name is stored as a dynamic property, so an entry can be found by
        // component without reading its labels.
        entry->setProperty("component", component.name);
        auto *column = new QVBoxLayout(entry);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        QLabel *name = plainLabel(component.name, entry);
        PTypography::setStyle(name, PTextTheme::Style::TitleMedium);
        PTypography::setWeight(name, 700);
        QLabel *license = plainLabel(component.license, entry);
        license->setObjectName(QStringLiteral("settingsLicenseName"));
        PTypography::setStyle(license, PTextTheme::Style::BodyMedium);
        PTypography::setColor(license, PTypography::TextColor::Accent);
        QLabel *note = plainLabel(component.note, entry);
        PTypography::setStyle(note, PTextTheme::Style::BodySmall);
        PTypography::setColor(note, PTypography::TextColor::Secondary);
        column->addWidget(name);
        column->addWidget(license);
        column->addWidget(note);
        listColumn->addWidget(entry);
    }
    // The stretch takes any leftover height, so a list shorter than the view stays packed at the
    // top.
    listColumn->addStretch(1);

    QScrollArea *scroll = PPlainWidgets::scrollColumn(list, this, PPlainWidgets::ScrollBackground::base);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 20);
    layout->setSpacing(12);
    layout->addLayout(header);
    layout->addWidget(scroll, 1);

    // The back arrow takes its colour from the theme.
    followTheme();
    render();
}

void PSettingsLicensesDialog::render()
{
    // The same localized string serves as both the window title and the heading.
    const QString title = PSettingsStrings::tr(PSettingsStrings::licenses, this);
    setWindowTitle(title);
    m_title->setText(title);
    PAccessibleName::setToolTip(m_back, PBackText::of(this));
    // The icon is drawn at the device pixel ratio so it stays sharp on high-density screens.
    m_back->setIcon(PAppIcons::icon(PAppIcons::Kind::Back, 24, PColors::textPrimary(this), devicePixelRatioF()));
}
