#pragma once

#include "app/features/qr_codes/ui/designer/qr_designer_session.h"
#include "app/ui/widgets/screen.h"

#include <QScopedValueRollback>

#include <functional>

class PCollapsibleSection;

// A part of the designer's options panel: it renders from the session's state (on construction,
// after every change of the session, on a language change) and changes it through edit(). A
// derived part builds its children, then calls render(); its render() begins with
// `const auto rendering = renderingScope();`, so that what its controls echo while they are set
// is not taken for an edit.
class PQrDesignerPart : public PScreen
{
    Q_OBJECT

public:
    PQrDesignerPart(PQrDesignerSession &session, QWidget *parent);

protected:
    PQrDesignerSession &session() const { return m_session; }
    const PQrDesignerState &state() const { return m_session.state(); }
    // Changes the state (dropped while this part renders).
    void edit(const std::function<void(PQrDesignerState &)> &change);
    [[nodiscard]] QScopedValueRollback<bool> renderingScope() { return QScopedValueRollback<bool>(m_rendering, true); }
    // True once per new language, theme or window (and at first): icons and colours are made
    // again only then.
    bool lookChanged();

private:
    PQrDesignerSession &m_session;
    bool m_rendering = false;
    QString m_look;
};

// A part that is one collapsible section of the options panel (collapsed at first), the whole of the
// part, named `objectName`. The derived part adds its controls to section() and sets its title.
class PQrDesignerSection : public PQrDesignerPart
{
    Q_OBJECT

public:
    PCollapsibleSection *section() const { return m_section; }

protected:
    PQrDesignerSection(PQrDesignerSession &session, const QString &objectName, QWidget *parent);

private:
    PCollapsibleSection *m_section = nullptr;
};
