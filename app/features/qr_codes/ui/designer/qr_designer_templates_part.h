#pragma once

#include "app/features/qr_codes/ui/designer/qr_designer_part.h"

#include <QList>

class PChip;
class PChoiceGroup;

// The five built-in templates as chips. A chip is selected while no saved design is and the
// design started from its template; choosing one (also the selected one) takes the template over
// with its headline in the interface language, keeping a headline the owner typed.
//
// Object names: "qrDesignerTemplate-<template id>".
class PQrDesignerTemplatesPart : public PQrDesignerPart
{
    Q_OBJECT

public:
    PQrDesignerTemplatesPart(PQrDesignerSession &session, QWidget *parent);

    void selectTemplate(const QString &templateId);
    void render() override;

private:
    QList<PChip *> m_chips;
    PChoiceGroup *m_row = nullptr;
};
