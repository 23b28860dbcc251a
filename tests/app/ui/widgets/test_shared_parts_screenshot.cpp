/*
 * Builds one sample page from the shared design parts, shows it in light and in dark design with a
 * success toast, and saves a grab of each to a screenshots folder in the build directory. Beyond a
 * saved, non-empty image, it checks the layout with P_VERIFY_LAYOUT and samples two pixels against
 * the theme: the page background beside the bounded column and the card colour inside the form
 * card. The helpers make plain-text labels in a given text style, and frames and buttons marked
 * with a role property that selects their look.
 */
#include "support/build_paths.h"

#include "app/ui/design/colors.h"
#include "app/ui/design/design.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "app/ui/widgets/app_logo.h"
#include "app/ui/widgets/content_constraint.h"
#include "app/ui/widgets/error_state.h"
#include "app/ui/widgets/message_toast.h"
#include "platform/widgets/chip.h"
#include "platform/widgets/flow_layout.h"
#include "platform/widgets/segmented_button.h"
#include "platform/widgets/spinner.h"
#include "platform/widgets/switch.h"
#include "platform/widgets/toast.h"
#include "support/layout_check.h"
#include "support/test_main.h"
#include "support/test_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// Plain text, so the value is never read as markup; word wrap lets long lines break within the
// column.
QLabel *text(const QString &value, PTextTheme::Style style, QWidget *parent = nullptr)
{
    auto *label = new QLabel(value, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    PTypography::setStyle(label, style);
    return label;
}

// A frame whose role is card; its colour is what the pixel check reads inside the form.
QFrame *card()
{
    auto *frame = new QFrame;
    frame->setProperty(PThemeStyleSheet::roleProperty, QStringLiteral("card"));
    return frame;
}

// The role name, such as filled, raised, outlined or text, selects the button's look.
QPushButton *button(const QString &label, const QString &role)
{
    auto *b = new QPushButton(label);
    b->setProperty(PThemeStyleSheet::roleProperty, role);
    return b;
}

// A page built from the shared parts: app bar with the logo, a bounded column with a form card,
// controls and an error panel, and a toast.
QWidget *samplePage()
{
    // The page is its own top-level window; the caller owns what is returned.
    auto *window = new QWidget;
    window->setObjectName(QStringLiteral("samplePage"));
    auto *root = new QVBoxLayout(window);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto *appBar = new QWidget;
    appBar->setProperty(PThemeStyleSheet::roleProperty, QStringLiteral("appBar"));
    // Lets a plain QWidget paint the background its style gives it.
    appBar->setAttribute(Qt::WA_StyledBackground);
    auto *bar = new QHBoxLayout(appBar);
    bar->setContentsMargins(24, 12, 24, 12);
    bar->setSpacing(12);
    bar->addWidget(new PAppLogo(32, 8));
    bar->addWidget(text(QStringLiteral("Parlivo"), PTextTheme::Style::TitleLarge));
    bar->addStretch(1);
    bar->addWidget(button(QStringLiteral("Help"), QStringLiteral("text")));
    root->addWidget(appBar);
    auto *divider = new QFrame;
    divider->setProperty(PThemeStyleSheet::roleProperty, QStringLiteral("divider"));
    root->addWidget(divider);

    auto *column = new QWidget;
    auto *content = new QVBoxLayout(column);
    // No side margins: the column's width comes from PContentConstraint below.
    content->setContentsMargins(0, 24, 0, 24);
    content->setSpacing(16);
    content->addWidget(text(QStringLiteral("Welcome back"), PTextTheme::Style::DisplaySmall));
    content->addWidget(text(QStringLiteral("Follow what your guests say about every table, every day."),
                            PTextTheme::Style::BodyLarge));

    auto *form = card();
    form->setObjectName(QStringLiteral("formCard"));
    auto *formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(24, 24, 24, 24);
    formLayout->setSpacing(12);
    formLayout->addWidget(text(QStringLiteral("Restaurant details"), PTextTheme::Style::TitleLarge));
    auto *name = new QLineEdit;
    name->setPlaceholderText(QStringLiteral("Restaurant name"));
    name->setAccessibleName(name->placeholderText());
    formLayout->addWidget(name);
    auto *email = new QLineEdit(QStringLiteral("owner@example.com"));
    email->setObjectName(QStringLiteral("email"));
    email->setAccessibleName(QStringLiteral("Email"));
    formLayout->addWidget(email);
    auto *combo = new QComboBox;
    combo->addItems({QStringLiteral("Europe/Berlin"), QStringLiteral("Europe/Rome")});
    formLayout->addWidget(combo);
    formLayout->addWidget(text(QStringLiteral("Used for the weekly summary."), PTextTheme::Style::BodySmall));

    auto *chips = new QWidget;
    auto *flow = new PFlowLayout(chips, 8, 8);
    for (const char *label : {"All", "Food", "Service", "Ambience", "Price", "Cleanliness"}) {
        auto *chip = new PChip(QString::fromLatin1(label));
        chip->setCheckable(true);
        // Food is the one checked chip; a disabled Archived chip follows the six.
        chip->setChecked(QLatin1String(label) == QLatin1String("Food"));
        flow->addWidget(chip);
    }
    auto *disabledChip = new PChip(QStringLiteral("Archived"));
    disabledChip->setEnabled(false);
    flow->addWidget(disabledChip);
    formLayout->addWidget(chips);

    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    auto *onSwitch = new PSwitch;
    onSwitch->setChecked(true);
    onSwitch->setAccessibleName(QStringLiteral("Weekly summary"));
    row->addWidget(onSwitch);
    row->addWidget(text(QStringLiteral("Weekly summary"), PTextTheme::Style::BodyMedium));
    row->addSpacing(12);
    auto *offSwitch = new PSwitch;
    offSwitch->setAccessibleName(QStringLiteral("Daily digest"));
    row->addWidget(offSwitch);
    row->addWidget(text(QStringLiteral("Daily digest"), PTextTheme::Style::BodyMedium));
    row->addStretch(1);
    // The spinner turns for as long as it shows, which is why the test waits for the toast to
    // settle rather than the whole page.
    auto *spinner = new PSpinner;
    spinner->setDiameter(24);
    spinner->setStrokeWidth(3);
    row->addWidget(spinner);
    formLayout->addLayout(row);

    auto *segments = new PSegmentedButton;
    segments->setSegments({QStringLiteral("Light"), QStringLiteral("Dark"), QStringLiteral("System")});
    // Index 2 selects System.
    segments->setCurrentIndex(2);
    formLayout->addWidget(segments);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(button(QStringLiteral("Save"), QStringLiteral("filled")));
    buttons->addWidget(button(QStringLiteral("Continue"), QStringLiteral("raised")));
    buttons->addWidget(button(QStringLiteral("Preview"), QStringLiteral("outlined")));
    auto *disabled = button(QStringLiteral("Publish"), QStringLiteral("filled"));
    disabled->setEnabled(false);
    buttons->addWidget(disabled);
    buttons->addStretch(1);
    formLayout->addLayout(buttons);
    content->addWidget(form);

    auto *errorCard = card();
    auto *errorLayout = new QVBoxLayout(errorCard);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    // The retry handler does nothing; only the panel's look matters here.
    errorLayout->addWidget(new PErrorState(QStringLiteral("Could not load feedback"),
                                           QStringLiteral("Check your connection and try again."),
                                           QStringLiteral("Try Again"), [] {}));
    content->addWidget(errorCard);
    content->addStretch(1);

    // The column, bounded by PContentConstraint, takes stretch 1, so it gets all the height left
    // after the app bar and divider.
    root->addWidget(new PContentConstraint(column, 640), 1);
    return window;
}

QString screenshotPath(const QString &name)
{
    // mkpath makes the folder when it is missing; the image is saved there under the given name.
    const QString folder = PBuildPaths::buildDirectory() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name;
}

} // namespace

class TestSharedPartsScreenshot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Once for the run; each row then applies light or dark.
        m_design.initialize(std::make_shared<ParlivoLogger>(false));
    }

    void renders_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("file");
        QTest::newRow("light") << false << "shared_parts_light.png";
        QTest::newRow("dark") << true << "shared_parts_dark.png";
    }

    void renders()
    {
        QFETCH(bool, dark);
        QFETCH(QString, file);
        m_design.apply(dark);
        std::unique_ptr<QWidget> page(samplePage());
        // Wider than the column's bound, so page background shows at the column's side.
        page->resize(1000, 1040);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        // The window must be active for the field focused below to draw its focused look.
        page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(page.get()));
        // A focused field shows its focused side.
        page->findChild<QLineEdit *>(QStringLiteral("email"))->setFocus();
        // A 60 s display and no animation keep the toast on screen while the shot is taken.
        PMessageToast toasts(std::make_shared<ParlivoLogger>(false), {60s, 0ms});
        toasts.showSuccess(page.get(), QStringLiteral("Restaurant details saved"));
        // Settled but for the spinner, which turns while it shows: the toast has come in.
        const PToast *toast = page->findChild<PToast *>();
        QVERIFY(toast);
        // Only the toast is awaited: the spinner never stops, so the whole page would never
        // settle.
        QTRY_VERIFY(PTestWindow::settled(toast));

        const QImage shot = page->grab().toImage();
        P_VERIFY_LAYOUT(page.get());
        const QString path = screenshotPath(file);
        QVERIFY(shot.save(path));
        QVERIFY(QFileInfo(path).size() > 0);

        const PTheme &theme = m_design.theme(dark);
        // Page background at the side of the column, card colour inside the form card.
        // The shot holds device pixels: a point of the page is at its scale factor there.
        const auto colorAt = [&shot](QPoint point) {
            return shot.pixelColor((QPointF(point) * shot.devicePixelRatio()).toPoint());
        };
        // Compared as rgb, so the alpha channel plays no part.
        QCOMPARE(colorAt(QPoint(8, 400)).rgb(), theme.scaffoldBackground.rgb());
        auto *form = page->findChild<QFrame *>(QStringLiteral("formCard"));
        QVERIFY(form);
        // 6 px in from the form's right edge and halfway down, mapped into page coordinates;
        // within the card's 24 px margin, so no field covers it.
        const QPoint inside = form->mapTo(page.get(), QPoint(form->width() - 6, form->height() / 2));
        QCOMPARE(colorAt(inside).rgb(), theme.card.color.rgb());
    }

private:
    PDesign m_design;
};

P_TEST_MAIN(TestSharedPartsScreenshot)
#include "test_shared_parts_screenshot.moc"
