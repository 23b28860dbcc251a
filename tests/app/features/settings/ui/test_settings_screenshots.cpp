// Every settings page in the running application, light and dark, on windows 360 (the narrowest
// the host allows), 800 and 1280 pixels wide, and in two of the longest translations on the
// narrowest window: a screenshot of each for the eye (<build>/screenshots/settings/), and checks
// that no text is cut, no two texts overlap and nothing needs horizontal scrolling.

#include "support/app_run.h"
#include "support/build_paths.h"

#include "app/providers/app_update_providers.h"
#include "app/features/settings/domain/settings_providers.h"
#include "app/features/settings/ui/pages/settings_scaffold.h"
#include "app/ui/design/theme_mode.h"
#include "platform/widgets/spinner.h"
#include "support/layout_check.h"
#include "support/test_main.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTextBoundaryFinder>

#include <algorithm>

using namespace PAppRunTest;

namespace {

struct PageCase
{
    QString route;
    QString name;       // file name part
    QString objectName; // the page widget
};

const QList<PageCase> &pageCases()
{
    static const QList<PageCase> cases{
        {QStringLiteral("/settings"), QStringLiteral("settings"), QStringLiteral("settingsPage")},
        {QStringLiteral("/settings/restaurants"), QStringLiteral("restaurants"), QStringLiteral("settingsRestaurantsPage")},
        {QStringLiteral("/settings/notifications"), QStringLiteral("notifications"),
         QStringLiteral("settingsNotificationsPage")},
        {QStringLiteral("/settings/preferences"), QStringLiteral("preferences"), QStringLiteral("settingsPreferencesPage")},
        {QStringLiteral("/settings/account"), QStringLiteral("account"), QStringLiteral("settingsAccountPage")},
        {QStringLiteral("/settings/help"), QStringLiteral("help"), QStringLiteral("settingsHelpPage")},
        {QStringLiteral("/settings/help/app-info"), QStringLiteral("app-info"), QStringLiteral("settingsAppInfoPage")},
        {QStringLiteral("/settings/debug"), QStringLiteral("debug"), QStringLiteral("settingsDebugPage")},
    };
    return cases;
}

constexpr int windowHeight = 820;

// "QLabel#settingsAccountEmail in settingsCurrentAccountCard".
QString describe(const QWidget *widget)
{
    QString text = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        text += QLatin1Char('#') + widget->objectName();
    for (const QWidget *parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        if (!parent->objectName().isEmpty() && !parent->objectName().startsWith(u"qt_")) {
            text += QStringLiteral(" in ") + parent->objectName();
            break;
        }
    }
    return text;
}

QString textOf(const QWidget *widget)
{
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    return {};
}

bool endsInEllipsis(const QString &text)
{
    return text.endsWith(u"...") || text.endsWith(QChar(0x2026));
}

QString withoutEllipsis(QString text)
{
    if (text.endsWith(u"..."))
        text.chop(3);
    else if (text.endsWith(QChar(0x2026)))
        text.chop(1);
    return text;
}

QRect windowRect(const QWidget *widget, const QWidget *window)
{
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

bool isScrollViewport(const QWidget *widget)
{
    const auto *area = qobject_cast<const QAbstractScrollArea *>(widget->parentWidget());
    return area && area->viewport() == widget;
}

// What the ancestors of `widget` leave of the window. Below a scroll area's viewport the vertical
// extent is not limited: content below the fold is reached by scrolling.
struct Clip
{
    QRect bounds;             // horizontal and (outside scroll areas) vertical limits
    bool scrolls = false;     // inside a vertically scrolling viewport
};

Clip ancestorClip(const QWidget *widget, const QWidget *window)
{
    Clip clip;
    constexpr int unbounded = 1 << 20;
    clip.bounds = QRect(-unbounded, -unbounded, 2 * unbounded, 2 * unbounded);
    for (const QWidget *parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        QRect area = parent == window ? QRect(QPoint(0, 0), window->size()) : windowRect(parent, window);
        if (clip.scrolls)
            area = QRect(area.left(), -unbounded, area.width(), 2 * unbounded);
        if (isScrollViewport(parent)) {
            clip.scrolls = true;
            area = QRect(area.left(), -unbounded, area.width(), 2 * unbounded);
        }
        clip.bounds = clip.bounds.intersected(area);
        if (parent == window)
            break;
    }
    return clip;
}

// The part of the widget that is on screen now.
QRect shownRect(const QWidget *widget, const QWidget *window)
{
    QRect shown = windowRect(widget, window);
    for (const QWidget *parent = widget->parentWidget(); parent && parent != window; parent = parent->parentWidget())
        shown = shown.intersected(windowRect(parent, window));
    return shown.intersected(QRect(QPoint(0, 0), window->size()));
}


int widestLine(const QString &text, const QFontMetrics &metrics)
{
    int widest = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

// A text cut on purpose ends in an ellipsis and keeps the full text as the tool tip.
QString elisionFault(const QWidget *widget, const QString &text)
{
    if (!endsInEllipsis(text) || widget->toolTip().isEmpty())
        return {};
    // Line breaks may fall after a hyphen: compare without white space.
    static const QRegularExpression space(QStringLiteral("\\s+"));
    const QString shown = withoutEllipsis(text).remove(space);
    if (!widget->toolTip().remove(space).startsWith(shown))
        return QStringLiteral("is cut, but its tool tip \"%1\" is not the full text").arg(widget->toolTip());
    return {};
}

// Why the label's text does not fit it; empty when it does.
QString labelFault(const QLabel *label)
{
    const QString text = label->text();
    const QFontMetrics metrics = label->fontMetrics();
    const QRect area = PLayoutCheck::labelTextRect(label);
    if (const QString elided = elisionFault(label, text); !elided.isEmpty())
        return elided;
    if (label->wordWrap()) {
        const int needed = label->heightForWidth(label->width());
        if (needed > label->height())
            return QStringLiteral("wrapped text needs %1 px of height at width %2, has %3")
                .arg(needed)
                .arg(label->width())
                .arg(label->height());
        // A piece that cannot be broken (a word; a hyphen allows a break) runs out of the label
        // when it is longer than the line.
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
        qsizetype start = 0;
        while (breaks.toNextBoundary() != -1) {
            const QString piece = text.mid(start, breaks.position() - start).trimmed();
            start = breaks.position();
            if (metrics.horizontalAdvance(piece) > area.width())
                return QStringLiteral("\"%1\" cannot be broken and needs %2 px, the line has %3")
                    .arg(piece)
                    .arg(metrics.horizontalAdvance(piece))
                    .arg(area.width());
        }
        return {};
    }
    const int lines = int(text.count(QLatin1Char('\n'))) + 1;
    const int neededWidth = widestLine(text, metrics);
    if (neededWidth > area.width())
        return QStringLiteral("needs %1 px of width, has %2").arg(neededWidth).arg(area.width());
    const int neededHeight = lines * metrics.height();
    if (neededHeight > area.height())
        return QStringLiteral("needs %1 px of height, has %2").arg(neededHeight).arg(area.height());
    return {};
}

QString buttonFault(const QAbstractButton *button)
{
    const QString text = button->text();
    const QFontMetrics metrics = button->fontMetrics();
    if (const QString elided = elisionFault(button, text); !elided.isEmpty())
        return elided;
    if (const auto *push = qobject_cast<const QPushButton *>(button)) {
        // The room the style leaves for the icon and the text inside border and padding.
        QStyleOptionButton option;
        option.initFrom(push);
        option.text = text;
        option.icon = push->icon();
        option.iconSize = push->iconSize();
        option.features = push->isFlat() ? QStyleOptionButton::Flat : QStyleOptionButton::None;
        const QRect contents = push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push);
        const int iconWidth = push->icon().isNull() ? 0 : push->iconSize().width() + 4;
        const int needed = iconWidth + metrics.horizontalAdvance(text);
        if (needed > contents.width())
            return QStringLiteral("needs %1 px for icon and text, has %2").arg(needed).arg(contents.width());
        if (metrics.height() > contents.height())
            return QStringLiteral("needs %1 px of height, has %2").arg(metrics.height()).arg(contents.height());
        return {};
    }
    const QSize hint = button->sizeHint();
    if (hint.width() > button->width() || hint.height() > button->height())
        return QStringLiteral("needs %1x%2, has %3x%4")
            .arg(hint.width())
            .arg(hint.height())
            .arg(button->width())
            .arg(button->height());
    return {};
}

bool isAncestor(const QWidget *ancestor, const QWidget *widget)
{
    for (const QWidget *parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        if (parent == ancestor)
            return true;
    }
    return false;
}

// Every fault of the texts shown in `page`, each on one line.
QStringList layoutFaults(const QWidget *page, const QWidget *window)
{
    QStringList faults;
    QList<const QWidget *> texts;
    for (const QWidget *widget : page->findChildren<QWidget *>()) {
        if (!widget->isVisible() || widget->width() <= 0 || widget->height() <= 0)
            continue;
        if (!qobject_cast<const QLabel *>(widget) && !qobject_cast<const QAbstractButton *>(widget))
            continue;
        if (textOf(widget).trimmed().isEmpty())
            continue;
        texts << widget;
    }

    for (const QWidget *widget : std::as_const(texts)) {
        const QString what = QStringLiteral("%1 \"%2\"").arg(describe(widget), textOf(widget));
        const QRect rect = windowRect(widget, window);

        // (1) not clipped: by its own size, nor by an ancestor.
        const QString own = qobject_cast<const QLabel *>(widget) ? labelFault(static_cast<const QLabel *>(widget))
                                                                 : buttonFault(static_cast<const QAbstractButton *>(widget));
        if (!own.isEmpty())
            faults << QStringLiteral("clipped: %1 %2").arg(what, own);
        const Clip clip = ancestorClip(widget, window);
        if (!clip.bounds.contains(rect))
            faults << QStringLiteral("cut by its parents: %1 at %2,%3 %4x%5, room %6,%7 %8x%9")
                          .arg(what)
                          .arg(rect.x())
                          .arg(rect.y())
                          .arg(rect.width())
                          .arg(rect.height())
                          .arg(clip.bounds.x())
                          .arg(clip.bounds.y())
                          .arg(clip.bounds.width())
                          .arg(clip.bounds.height());

        // (3) inside the window horizontally.
        if (rect.left() < 0 || rect.right() >= window->width())
            faults << QStringLiteral("outside the window: %1 spans x %2..%3 of %4")
                          .arg(what)
                          .arg(rect.left())
                          .arg(rect.right())
                          .arg(window->width());
    }

    // (2) no two texts overlap where they are shown, unless one holds the other.
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QRect first = shownRect(texts.at(i), window);
        for (qsizetype j = i + 1; j < texts.size(); ++j) {
            if (isAncestor(texts.at(i), texts.at(j)) || isAncestor(texts.at(j), texts.at(i)))
                continue;
            const QRect overlap = first.intersected(shownRect(texts.at(j), window));
            if (!overlap.isEmpty())
                faults << QStringLiteral("overlap: %1 \"%2\" and %3 \"%4\" share %5x%6 at %7,%8")
                              .arg(describe(texts.at(i)), textOf(texts.at(i)), describe(texts.at(j)),
                                   textOf(texts.at(j)))
                              .arg(overlap.width())
                              .arg(overlap.height())
                              .arg(overlap.x())
                              .arg(overlap.y());
        }
    }

    // (3) no horizontal scrolling.
    for (const QAbstractScrollArea *area : page->findChildren<QAbstractScrollArea *>()) {
        if (area->isVisible() && area->horizontalScrollBar()->maximum() > 0)
            faults << QStringLiteral("scrolls horizontally: %1 by %2 px")
                          .arg(describe(area))
                          .arg(area->horizontalScrollBar()->maximum());
        if (const auto *scroll = qobject_cast<const QScrollArea *>(area); scroll && scroll->isVisible()
            && scroll->widget() && scroll->widget()->width() > scroll->viewport()->width())
            faults << QStringLiteral("content wider than its scroll area: %1 %2 px in %3 px")
                          .arg(describe(scroll))
                          .arg(scroll->widget()->width())
                          .arg(scroll->viewport()->width());
    }
    const QRect pageRect = windowRect(page, window);
    if (pageRect.left() < 0 || pageRect.right() >= window->width())
        faults << QStringLiteral("the page spans x %1..%2 of %3").arg(pageRect.left()).arg(pageRect.right()).arg(window->width());
    return faults;
}

// The running build as the host reports it: older than the newest public release of the demo data,
// so the app information page offers the update.
class FakeVersionInfoPlugin : public PVersionInfoPlugin
{
public:
    QCoro::Task<Info> info() override
    {
        Info info{QStringLiteral("Parlivo"), QStringLiteral("1.0.0"), QStringLiteral("1")};
        co_return info;
    }
};

} // namespace

class TestSettingsScreenshots : public QObject
{
    Q_OBJECT

    PFakeBackend m_backend;
    Device m_device;
    std::unique_ptr<AppRun> m_run;
    QDir m_out;

    QWidget *visiblePage() const
    {
        QWidget *page = nullptr;
        for (PSettingsScaffold *scaffold : m_run->window->findChildren<PSettingsScaffold *>()) {
            if (scaffold->isVisible())
                page = scaffold->parentWidget();
        }
        return page;
    }

    bool hasVisibleSpinner(const QWidget *root) const
    {
        const auto spinners = root->findChildren<PSpinner *>();
        return std::any_of(spinners.begin(), spinners.end(), [](const PSpinner *spinner) { return spinner->isVisible(); });
    }

    // Lets posted layout requests and resizes run until the tree holds still.
    static void settleLayouts()
    {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
    }

private slots:
    void initTestCase()
    {
        m_backend.seedDemo();
        PPluginRegistry::instance().registerPlugin(QString::fromLatin1(PVersionInfoPlugin::pluginName),
                                                   std::make_shared<FakeVersionInfoPlugin>());
        m_run = std::make_unique<AppRun>(m_backend, m_device, 1280, windowHeight);
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/login"), 10000);
        m_run->signIn(demoEmail, demoPassword);
        QTRY_VERIFY_WITH_TIMEOUT(m_run->shell() && m_run->currentRestaurant(), 15000);
        m_out = QDir(PBuildPaths::buildDirectory() + QStringLiteral("/screenshots/settings"));
        QVERIFY(m_out.mkpath(QStringLiteral(".")));
    }

    void cleanupTestCase()
    {
        m_run.reset();
        PPluginRegistry::instance().unregisterPlugin(QString::fromLatin1(PVersionInfoPlugin::pluginName));
    }

    // The checks themselves: each fault is found, and what is fine raises nothing.
    void checksFindCutOverlappingAndOverflowingTexts()
    {
        QWidget window;
        window.resize(300, 200);
        const auto label = [&window](const QString &text, const QRect &geometry, QWidget *parent = nullptr) {
            auto *result = new QLabel(text, parent ? parent : &window);
            result->setGeometry(geometry);
            return result;
        };
        label(QStringLiteral("A fairly long line of text"), QRect(0, 0, 40, 20))->setObjectName(QStringLiteral("narrow"));
        label(QStringLiteral("First"), QRect(0, 40, 80, 20));
        label(QStringLiteral("Second"), QRect(60, 45, 80, 20));
        label(QStringLiteral("Edge"), QRect(270, 80, 80, 20))->setObjectName(QStringLiteral("edge"));
        QLabel *wrapped = label(QStringLiteral("A wrapped text that needs a few lines here"), QRect(0, 110, 90, 18));
        wrapped->setWordWrap(true);
        wrapped->setObjectName(QStringLiteral("wrapped"));
        auto *button = new QPushButton(QStringLiteral("Open web portal"), &window);
        button->setObjectName(QStringLiteral("button"));
        button->setGeometry(0, 140, 40, 36);
        // Fine: cut on purpose with the full text kept, hidden, and below the fold of a scroll area.
        label(QStringLiteral("Long te\u2026"), QRect(150, 0, 140, 20))->setToolTip(QStringLiteral("Long text here"));
        QLabel *wrongTip = label(QStringLiteral("Cut te\u2026"), QRect(0, 180, 100, 20));
        wrongTip->setObjectName(QStringLiteral("wrongTip"));
        wrongTip->setToolTip(QStringLiteral("Another text"));
        label(QStringLiteral("A hidden line that would not fit"), QRect(150, 30, 20, 20))->hide();
        auto *scroll = new QScrollArea(&window);
        scroll->setGeometry(150, 100, 140, 60);
        auto *body = new QWidget;
        body->resize(115, 400);
        label(QStringLiteral("Below the fold"), QRect(0, 300, 110, 20), body);
        scroll->setWidget(body);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const QString faults = layoutFaults(&window, &window).join(QLatin1Char('\n'));
        QVERIFY2(faults.contains(u"clipped: QLabel#narrow"), qPrintable(faults));
        QVERIFY2(faults.contains(u"overlap: QLabel \"First\" and QLabel \"Second\""), qPrintable(faults));
        QVERIFY2(faults.contains(u"outside the window: QLabel#edge"), qPrintable(faults));
        QVERIFY2(faults.contains(u"cut by its parents: QLabel#edge"), qPrintable(faults));
        QVERIFY2(faults.contains(u"clipped: QLabel#wrapped"), qPrintable(faults));
        QVERIFY2(faults.contains(u"clipped: QPushButton#button"), qPrintable(faults));
        QVERIFY2(faults.contains(u"clipped: QLabel#wrongTip \"Cut te\u2026\" is cut, but its tool tip"), qPrintable(faults));
        QVERIFY2(faults.count(QLatin1Char('\n')) + 1 == 7, qPrintable(faults));
    }

    void pageLaysOutCleanly_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("pageName");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("file");
        // Each page is opened, then, while it stays on screen, its theme is switched (as the owner
        // does it from the preferences page) and the window widened: every page meets both switches
        // and the breakpoint. 360 pixels is the narrowest window the host allows.
        for (const PageCase &page : pageCases()) {
            for (const int width : {360, 800, 1280}) {
                for (const bool dark : {false, true}) {
                    const QString name = QStringLiteral("%1-%2-%3")
                                             .arg(page.name, dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                             .arg(width);
                    QTest::newRow(qPrintable(name)) << page.route << page.objectName << QStringLiteral("en-US") << dark
                                                    << width << name + QStringLiteral(".png");
                }
            }
        }
        // German, narrow and wide.
        for (const PageCase &page : pageCases()) {
            for (const int width : {400, 1280}) {
                const QString name = QStringLiteral("%1-de-DE-%2").arg(page.name).arg(width);
                QTest::newRow(qPrintable(name)) << page.route << page.objectName << QStringLiteral("de-DE") << false << width
                                                << QStringLiteral("languages/") + name + QStringLiteral(".png");
            }
        }
        // The longest translations on the narrowest window: the account buttons in Spanish, the
        // language name and the summary schedule in Brazilian Portuguese.
        for (const QString &language : {QStringLiteral("es-ES"), QStringLiteral("pt-BR")}) {
            for (const PageCase &page : pageCases()) {
                const QString name = QStringLiteral("%1-%2-360").arg(page.name, language);
                QTest::newRow(qPrintable(name)) << page.route << page.objectName << language << false << 360
                                                << QStringLiteral("languages/") + name + QStringLiteral(".png");
            }
        }
    }

    void pageLaysOutCleanly()
    {
        QFETCH(QString, route);
        QFETCH(QString, pageName);
        QFETCH(QString, language);
        QFETCH(bool, dark);
        QFETCH(int, width);
        QFETCH(QString, file);

        m_run->setLanguage(language);
        if (m_run->window->size() != QSize(width, windowHeight))
            m_run->window->resize(width, windowHeight);
        if (m_run->location() != route) {
            m_run->container->read(routerProvider)->go(route);
            QTRY_COMPARE(m_run->location(), route);
        }
        QTRY_VERIFY(visiblePage() && visiblePage()->objectName() == pageName);
        QWidget *page = visiblePage();
        m_run->setTheme(dark ? ThemeMode::Dark : ThemeMode::Light);

        // Settled: the settings row, the restaurant list and the version are there, and no
        // section still spins.
        QTRY_VERIFY_WITH_TIMEOUT(m_run->container->read(settingsNotifierProvider).hasValue(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_run->container->read(restaurantListProvider).hasValue(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!hasVisibleSpinner(page), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_run->container->read(appUpdateAvailabilityProvider).isLoading(), 10000);
        settleLayouts();
        QCOMPARE(m_run->window->size(), QSize(width, windowHeight));

        const QString path = m_out.filePath(file);
        QVERIFY(QFileInfo(path).dir().mkpath(QStringLiteral(".")));
        QVERIFY2(m_run->window->grab().save(path), qPrintable(path));
        P_VERIFY_LAYOUT(m_run->window.get());

        const QStringList faults = layoutFaults(page, m_run->window.get());
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 (%2, %3, %4 px):\n  ")
                                                  .arg(route, language, dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                                  .arg(width)
                                              + faults.join(QStringLiteral("\n  "))));
    }
};

P_TEST_MAIN(TestSettingsScreenshots)
#include "test_settings_screenshots.moc"
