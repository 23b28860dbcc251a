#pragma once

#include "app/ui/widgets/screen.h"

#include <functional>

class QLabel;
class PBrandedAppBar;

// A section page whose content is not part of this build yet: the branded app bar on narrow
// windows and the section's title in the middle. Object names: "placeholderPage",
// "placeholderTitle".
class PPlaceholderPage : public PScreen
{
    Q_OBJECT

public:
    using Title = std::function<QString(const QWidget *context)>;

    PPlaceholderPage(ProviderContainer &container, Title title, QWidget *parent = nullptr);

    QString title() const;
    void render() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    Title m_title;
    PBrandedAppBar *m_appBar;
    QLabel *m_heading;
};
