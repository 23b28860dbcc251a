#include "app/features/restaurant/ui/add_restaurant_flow.h"

#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/features/restaurant/ui/locale/restaurant_strings.h"
#include "app/providers/core_providers.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "app/ui/locale/general_strings.h"
#include "app/ui/widgets/message_toast.h"
#include "app/ui/widgets/open_dialog.h"
#include "app/utils/app_error.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <optional>

namespace {

// The dialog that asks for the new restaurant's name. Closes with accept() and name() when a name
// was given, with reject() otherwise.
class AddRestaurantNameDialog : public QDialog
{
public:
    AddRestaurantNameDialog(std::shared_ptr<PMessageToast> toast, QString title, QString confirmLabel,
                            QWidget *parent)
        : QDialog(parent)
        , m_toast(std::move(toast))
    {
        setObjectName(QStringLiteral("addRestaurantNameDialog"));
        setWindowTitle(title);
        setModal(true);
        setMinimumWidth(320);

        auto *heading = new QLabel(title, this);
        heading->setObjectName(QStringLiteral("addRestaurantTitle"));
        heading->setTextFormat(Qt::PlainText);
        heading->setWordWrap(true);
        PTypography::setStyle(heading, PTextTheme::Style::HeadlineSmall);

        m_label = new QLabel(this);
        m_label->setObjectName(QStringLiteral("addRestaurantNameLabel"));
        m_label->setTextFormat(Qt::PlainText);
        PTypography::setStyle(m_label, PTextTheme::Style::BodySmall);
        PTypography::setColor(m_label, PTypography::TextColor::Secondary);

        m_field = new QLineEdit(this);
        m_field->setObjectName(QStringLiteral("addRestaurantNameField"));
        m_label->setBuddy(m_field);

        m_cancel = new QPushButton(this);
        m_cancel->setObjectName(QStringLiteral("addRestaurantCancel"));
        m_cancel->setProperty(PThemeStyleSheet::roleProperty, QStringLiteral("text"));
        m_confirm = new QPushButton(confirmLabel, this);
        m_confirm->setObjectName(QStringLiteral("addRestaurantConfirm"));
        m_confirm->setProperty(PThemeStyleSheet::roleProperty, QStringLiteral("filled"));
        // Enter belongs to the field: a dialog's default button would confirm a blank name too.
        for (QPushButton *button : {m_cancel, m_confirm}) {
            button->setAutoDefault(false);
            button->setDefault(false);
            button->setCursor(Qt::PointingHandCursor);
        }

        auto *actions = new QHBoxLayout;
        actions->setContentsMargins(0, 0, 0, 0);
        actions->setSpacing(8);
        actions->addStretch(1);
        actions->addWidget(m_cancel);
        actions->addWidget(m_confirm);

        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(0);
        column->addWidget(heading);
        column->addSpacing(16);
        column->addWidget(m_label);
        column->addSpacing(4);
        column->addWidget(m_field);
        column->addSpacing(24);
        column->addLayout(actions);

        connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
        connect(m_confirm, &QPushButton::clicked, this, [this] { submit(); });
        connect(m_field, &QLineEdit::returnPressed, this, [this] {
            if (!m_field->text().trimmed().isEmpty())
                submit();
        });

        render();
        m_field->setFocus(Qt::OtherFocusReason);
    }

    std::optional<QString> name() const { return m_name; }

protected:
    void changeEvent(QEvent *event) override
    {
        QDialog::changeEvent(event);
        if (event->type() == QEvent::LanguageChange)
            render();
    }

private:
    void render()
    {
        m_label->setText(PRestaurantStrings::tr(PRestaurantStrings::addRestaurantNameLabel, this));
        m_cancel->setText(PGeneralStrings::tr(PGeneralStrings::cancel, this));
    }

    void submit()
    {
        const QString name = m_field->text().trimmed();
        if (name.isEmpty()) {
            // On the screen under the dialog, where it leaves the dialog's buttons free.
            QWidget *screen = parentWidget() ? parentWidget() : this;
            if (m_toast)
                m_toast->showError(screen, PRestaurantStrings::tr(PRestaurantStrings::addRestaurantNameEmpty, this));
            return;
        }
        m_name = name;
        accept();
    }

    std::shared_ptr<PMessageToast> m_toast;
    QLabel *m_label = nullptr;
    QLineEdit *m_field = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_confirm = nullptr;
    std::optional<QString> m_name;
};

// Opens the dialog over `context` and waits until it is closed (or destroyed with its parent).
QCoro::Task<std::optional<QString>> askForName(QWidget *context, std::shared_ptr<PMessageToast> toast)
{
    auto *dialog =
        new AddRestaurantNameDialog(std::move(toast), PRestaurantStrings::tr(PRestaurantStrings::addRestaurantTitle, context),
                                    PGeneralStrings::tr(PGeneralStrings::create, context), context);
    return openDialogForResult(dialog, &AddRestaurantNameDialog::name);
}

} // namespace

QCoro::Task<std::optional<RestaurantModel>> runAddRestaurantFlow(QWidget *context, ProviderContainer &container)
{
    const QPointer<QWidget> mounted(context);
    const ParlivoLoggerPtr logger = container.read(loggerProvider);
    logger->d(QStringLiteral("runAddRestaurantFlow: start"));
    if (!context)
        co_return std::nullopt;

    const std::optional<QString> name = co_await askForName(context, container.read(messageToastProvider));
    if (!name)
        co_return std::nullopt;

    std::exception_ptr failure;
    try {
        const RestaurantModel created = co_await container.notifier(restaurantListProvider).create(*name);
        co_await container.notifier(selectedRestaurantIdProvider).select(created.id());
        co_return created;
    } catch (...) {
        failure = std::current_exception();
    }
    co_await PAppError::report(container, failure, QString(), QStringLiteral("runAddRestaurantFlow failed"));
    if (mounted) {
        const QString fallback = PRestaurantStrings::tr(PRestaurantStrings::addRestaurantFailed, mounted.data());
        container.read(messageToastProvider)->showError(mounted.data(), PAppError::message(failure, fallback));
    }
    co_return std::nullopt;
}
