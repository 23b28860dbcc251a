/*
 * Base for the designer's option parts: each part holds the shared session by reference, renders
 * again whenever the session signals a change, and forwards edits to it unless the part is
 * rendering. PQrDesignerSection puts a part's whole content into one named collapsible section.
 */
#include "app/features/qr_codes/ui/designer/qr_designer_part.h"

#include "platform/widgets/collapsible_section.h"

#include <QVBoxLayout>

PQrDesignerPart::PQrDesignerPart(PQrDesignerSession &session, QWidget *parent)
    : PScreen(parent)
    , m_session(session)
{
    followTheme();
    // Connected once here, so a part stays in step with the session for its whole life.
    connect(&session, &PQrDesignerSession::changed, this, [this] { render(); });
}

void PQrDesignerPart::edit(const std::function<void(PQrDesignerState &)> &change)
{
    if (m_rendering)
        return;
    m_session.edit(change);
}

bool PQrDesignerPart::lookChanged()
{
    // A part is made before the page is placed in its window, whose theme it takes from there on.
    const QString look = PScreenLook::key(this) + u'/' + QString::number(quintptr(window()), 16);
    if (look == m_look)
        return false;
    m_look = look;
    return true;
}

PQrDesignerSection::PQrDesignerSection(PQrDesignerSession &session, const QString &objectName, QWidget *parent)
    : PQrDesignerPart(session, parent)
{
    m_section = new PCollapsibleSection(QString(), this);
    m_section->setObjectName(objectName);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // No margins, so the section is the whole visible part.
    layout->addWidget(m_section);
}
