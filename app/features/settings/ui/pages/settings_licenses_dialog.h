#pragma once

#include "app/ui/widgets/screen.h"

#include <QDialog>
#include <QList>
#include <QString>

class QLabel;
class QToolButton;

// The licences of the components the application ships with: Qt, QCoro, libqrencode, QtKeychain
// and the Inter font, each with its licence and a short note. Its back button closes it.
//
// Object names: "settingsLicensesDialog", "settingsLicensesBack", "settingsLicensesTitle", one
// "settingsLicenseEntry" per component (property "component": its name).
class PSettingsLicensesDialog : public PScreenOf<QDialog>
{
    Q_OBJECT

public:
    struct Component
    {
        QString name;
        QString license;
        QString note;
    };

    explicit PSettingsLicensesDialog(QWidget *parent = nullptr);

    static QList<Component> components();

private:
    void render() override;

    QToolButton *m_back = nullptr;
    QLabel *m_title = nullptr;
};
