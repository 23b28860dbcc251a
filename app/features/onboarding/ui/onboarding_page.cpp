/*
 * Runs the three onboarding steps inside the setup frame. The step index lives in the onboarding
 * notifier. render() reads it, sets the frame's title, subtitle, progress and back action, and
 * slides a private pager to that step. The page keeps its own flags too: whether tables are
 * created, and whether finishing runs. Each step's action checks its input first and only then
 * calls nextStep. The launch action awaits finish through runAction and opens "/" on success. The
 * constructor restarts the notifier before the first render().
 */
#include "app/features/onboarding/ui/onboarding_page.h"

#include "app/features/onboarding/domain/onboarding_providers.h"
#include "app/features/onboarding/domain/onboarding_table_count.h"
#include "app/features/onboarding/ui/locale/onboarding_strings.h"
#include "app/features/onboarding/ui/onboarding_launch_step.h"
#include "app/features/onboarding/ui/onboarding_name_step.h"
#include "app/features/onboarding/ui/onboarding_tables_step.h"
#include "app/features/onboarding/ui/setup_frame.h"
#include "app/features/qr_codes/ui/locale/qr_codes_strings.h"
#include "app/providers/core_providers.h"
#include "app/ui/navigation.h"
#include "app/ui/owner_action.h"
#include "app/ui/widgets/message_toast.h"
#include "platform/async/async.h"

#include <QEasingCurve>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>
#include <functional>

namespace {

// Length of one slide between steps, in milliseconds.
constexpr int slideMs = 250;

// The three steps side by side, one page wide each; a new step slides in.
class StepPager : public QWidget
{
public:
    // The pages arrive without a parent and the pager adopts them, so they are placed only by
    // place(), never by a layout.
    StepPager(const QList<QWidget *> &pages, QWidget *parent)
        : QWidget(parent)
        , m_pages(pages)
    {
        setObjectName(QStringLiteral("onboardingPager"));
        setFixedHeight(OnboardingPage::pagerHeight);
        for (QWidget *page : m_pages)
            page->setParent(this);
        m_animation = new QVariantAnimation(this);
        m_animation->setDuration(slideMs);
        m_animation->setEasingCurve(QEasingCurve::InOutCubic);
        // The animation runs m_position through fractions, e.g. from 0 to 1 through 0.5, when two
        // pages each fill half the width.
        QObject::connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_position = value.toReal();
            place();
        });
        // Snapping to m_target on finish leaves the pages on whole positions, and the settle
        // callback runs once per slide.
        QObject::connect(m_animation, &QVariantAnimation::finished, this, [this] {
            m_position = m_target;
            place();
            settled();
        });
        place();
    }

    int target() const { return m_target; }
    // Called with the page shown once a slide has ended (or a page was shown at once).
    void setOnSettled(std::function<void(int)> onSettled) { m_onSettled = std::move(onSettled); }

    void showPage(int index, bool animated)
    {
        // Returns early only when the pager already rests on index. A call for the running target
        // while mid-slide restarts from the current fraction toward the same end.
        if (index == m_target && m_animation->state() != QAbstractAnimation::Running && m_position == index)
            return;
        m_target = index;
        m_animation->stop();
        // A hidden pager has no slide to show: it jumps and settles at once. The page's first
        // render also comes here, through animated = false.
        if (!animated || !isVisible()) {
            m_position = index;
            place();
            settled();
            return;
        }
        // Starting from m_position, not from the old target, lets a reversed slide turn back
        // smoothly, e.g. from 0.4 to 0.
        m_animation->setStartValue(m_position);
        m_animation->setEndValue(qreal(index));
        m_animation->start();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        place();
    }

private:
    void settled()
    {
        if (m_onSettled)
            m_onSettled(m_target);
    }

    void place()
    {
        for (int i = 0; i < m_pages.size(); ++i) {
            QWidget *page = m_pages.at(i);
            const qreal offset = i - m_position;
            // Page i sits (i - position) widths to the right, e.g. at position 0.25 page 1 starts
            // at 0.75 of the width.
            page->setGeometry(int(std::lround(offset * width())), 0, width(), height());
            // Only what is on screen is shown, so the focus never lands on a page out of sight.
            page->setVisible(std::abs(offset) < 1.0);
        }
    }

    QList<QWidget *> m_pages;
    std::function<void(int)> m_onSettled;
    QVariantAnimation *m_animation = nullptr;
    qreal m_position = 0;
    int m_target = 0;
};

} // namespace

OnboardingPage::OnboardingPage(ProviderContainer &container, PNavigation &navigation, QWidget *parent)
    : PScreen(container, parent)
    , m_navigation(navigation)
{
    setObjectName(QStringLiteral("onboardingPage"));
    // A new page always starts at the name step: its fields are empty, so no later step may show.
    container.notifier(onboardingNotifierProvider).restart();

    m_nameStep = new OnboardingNameStep;
    m_tablesStep = new OnboardingTablesStep;
    m_launchStep = new OnboardingLaunchStep;
    // The pager gets no parent here and is handed to the SetupFrame built below.
    auto *pager = new StepPager({m_nameStep, m_tablesStep, m_launchStep}, nullptr);
    m_pager = pager;
    // The keyboard goes on in the step that slid in.
    pager->setOnSettled([this](int step) {
        if (step == OnboardingNotifier::nameStep)
            m_nameStep->field()->setFocus();
        else if (step == OnboardingNotifier::tablesStep)
            m_tablesStep->field()->setFocus();
        else if (step == OnboardingNotifier::launchStep)
            m_launchStep->finishButton()->setFocus();
    });
    m_frame = new SetupFrame(pager, this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_frame);

    connect(m_nameStep, &OnboardingNameStep::continueRequested, this, &OnboardingPage::completeNameStep);
    connect(m_tablesStep, &OnboardingTablesStep::continueRequested, this, &OnboardingPage::completeTablesStep);
    connect(m_tablesStep, &OnboardingTablesStep::skipRequested, this, &OnboardingPage::skipTablesStep);
    connect(m_launchStep, &OnboardingLaunchStep::finishRequested, this,
            [this] { PAsync::fireAndForget(completeLaunchStep()); });

    render();
    // The page opens with the keyboard in the name field, as each later step with its own.
    m_nameStep->field()->setFocus(Qt::OtherFocusReason);
}

OnboardingPage::~OnboardingPage() = default;

int OnboardingPage::shownStep() const
{
    // m_pager is only ever assigned the StepPager built in the constructor. It is typed QWidget in
    // the header because StepPager exists only in this file.
    return static_cast<StepPager *>(m_pager)->target();
}

void OnboardingPage::render()
{
    const int step = watcher().watch(onboardingNotifierProvider);
    // Any step outside 0..2 gets the fallback title and an empty subtitle.
    POnboardingStrings::Key title = POnboardingStrings::onboardingSetupFallback;
    std::optional<POnboardingStrings::Key> subtitle;
    switch (step) {
    case OnboardingNotifier::nameStep:
        title = POnboardingStrings::onboardingTellAboutRestaurantTitle;
        subtitle = POnboardingStrings::setupFlowStep0Subtitle;
        break;
    case OnboardingNotifier::tablesStep:
        title = POnboardingStrings::onboardingSetUpTablesTitle;
        subtitle = POnboardingStrings::setupFlowStep1Subtitle;
        break;
    case OnboardingNotifier::launchStep:
        title = POnboardingStrings::onboardingStep3CardTitle;
        subtitle = POnboardingStrings::setupFlowStep2Subtitle;
        break;
    default:
        break;
    }
    m_frame->setStep(step, OnboardingNotifier::stepCount);
    m_frame->setTitle(POnboardingStrings::tr(title, this));
    m_frame->setSubtitle(subtitle ? POnboardingStrings::tr(*subtitle, this) : QString());
    // Back moves one step through the notifier; on the name step an empty function is passed
    // instead.
    if (step > OnboardingNotifier::nameStep) {
        m_frame->setBackAction([this] { container().notifier(onboardingNotifierProvider).previousStep(); });
    } else {
        m_frame->setBackAction({});
    }
    // The launch step's description and busy button mirror the page's own flags, not the notifier.
    m_launchStep->setTablesSkipped(!m_createTables);
    m_launchStep->setBusy(m_isCompleting);
    // An out-of-range step leaves the pager where it is. Until the first render ends,
    // m_hasRendered is false, so the opening step is shown without a slide.
    if (step >= 0 && step < OnboardingNotifier::stepCount)
        static_cast<StepPager *>(m_pager)->showPage(step, m_hasRendered);
    m_hasRendered = true;
}

std::optional<int> OnboardingPage::validateTableCount()
{
    // Checks the count with POnboardingTableCount::validate. For "0", "51" or "abc" the toast
    // explains and the caller stops.
    const std::optional<int> count = POnboardingTableCount::validate(m_tablesStep->field()->text());
    if (!count)
        container().read(messageToastProvider)->showInfo(this, POnboardingStrings::tr(POnboardingStrings::tableCountInvalid, this));
    return count;
}

void OnboardingPage::completeNameStep()
{
    // Trimming makes a name of only spaces count as empty; the field's own text is left as typed.
    if (m_nameStep->name().trimmed().isEmpty()) {
        m_nameStep->setError(POnboardingStrings::tr(POnboardingStrings::enterRestaurantNameValidator, this));
        return;
    }
    m_nameStep->setError(std::nullopt);
    container().notifier(onboardingNotifierProvider).nextStep();
}

void OnboardingPage::completeTablesStep()
{
    // Sets m_createTables to true again, undoing an earlier skip after the owner went back.
    if (!validateTableCount())
        return;
    m_createTables = true;
    container().notifier(onboardingNotifierProvider).nextStep();
}

void OnboardingPage::skipTablesStep()
{
    // Skipping does not check the count field; its text stays for a later visit.
    m_createTables = false;
    container().notifier(onboardingNotifierProvider).nextStep();
}

QCoro::Task<void> OnboardingPage::completeLaunchStep()
{
    // Guards against a second run while finish is still awaited.
    if (m_isCompleting)
        co_return;
    OnboardingNotifier &onboarding = container().notifier(onboardingNotifierProvider);
    const QString name = m_nameStep->name().trimmed();
    if (name.isEmpty()) {
        // Nothing to create without a name: back to where it is typed, with the rule's text.
        m_nameStep->setError(POnboardingStrings::tr(POnboardingStrings::enterRestaurantNameValidator, this));
        onboarding.showNameStep();
        co_return;
    }
    int tableCount = 0;
    // A skipped table step sends 0, for which finish creates no tables.
    if (m_createTables) {
        const std::optional<int> count = validateTableCount();
        if (!count)
            co_return;
        tableCount = *count;
    }

    // Busy is rendered before the await, so the button shows its spinner during the whole run.
    m_isCompleting = true;
    render();
    const QString prefix = PQrCodesStrings::tr(PQrCodesStrings::tableAutoLabelPrefix, this);
    const QString fallback = POnboardingStrings::tr(POnboardingStrings::finishOnboardingFailed, this);
    POwnerAction::starts();
    auto finishing = onboarding.finish(name, tableCount, prefix);
    auto run = runAction(std::move(finishing), fallback);
    const PScreenActionResult result = co_await std::move(run);
    // Once the page is gone, the coroutine returns without touching any member.
    if (result.screenGone)
        co_return;
    // On failure the page stays on the launch step with the button usable again, and a retry calls
    // finish once more.
    m_isCompleting = false;
    render();
    if (result)
        m_navigation.go(QStringLiteral("/"));
}
