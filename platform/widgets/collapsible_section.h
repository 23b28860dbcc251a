#pragma once

#include <QColor>
#include <QWidget>

class PDisclosureButton;
class QLabel;
class QVBoxLayout;

// A titled section whose body folds away: a header row (the title and an arrow) that toggles the
// body, and the body's widgets stacked at full width below it. Rounded corners with a thin outline;
// while expanded the section is tinted and its title and arrow take the accent colour. The header
// is a PDisclosureButton: a screen reader hears that it opens the section and whether it is open.
//
// Object names: the header button is "<objectName>Header" once setObjectName was called.
class PCollapsibleSection : public QWidget
{
    Q_OBJECT

public:
    explicit PCollapsibleSection(const QString &title = QString(), QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    // The body; add widgets with addWidget() or work on the layout.
    QVBoxLayout *bodyLayout() const { return m_bodyLayout; }
    void addWidget(QWidget *widget);
    QWidget *body() const { return m_body; }
    PDisclosureButton *header() const { return m_header; }

    // Colours left invalid fall back to the palette.
    void setColors(const QColor &outline, const QColor &expandedTint, const QColor &accent, const QColor &text);

signals:
    void expandedChanged(bool expanded);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    void updateHeader();

    PDisclosureButton *m_header = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    QString m_title;
    bool m_expanded = false;
    QColor m_outline;
    QColor m_tint;
    QColor m_accent;
    QColor m_text;
};
