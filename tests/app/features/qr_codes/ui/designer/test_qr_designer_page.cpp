#include "app/features/qr_codes/domain/qr_code_design_notifier.h"
#include "app/features/qr_codes/domain/qr_code_template.h"
#include "app/features/qr_codes/ui/designer/qr_designer_page.h"
#include "app/features/qr_codes/ui/designer/qr_designer_preview.h"
#include "app/ui/design/design.h"
#include "app/ui/locale/localization_scope.h"
#include "platform/widgets/chip.h"
#include "platform/widgets/choice_group.h"
#include "platform/widgets/collapsible_section.h"
#include "platform/widgets/input_chip.h"
#include "platform/widgets/labelled_slider.h"
#include "platform/widgets/reading_order.h"
#include "platform/widgets/segmented_button.h"
#include "platform/widgets/zoom_pan_view.h"

#include "app/features/qr_codes/export/qr_export_test_support.h"
#include "app/features/qr_codes/qr_designer_test_fixture.h"
#include "support/build_paths.h"
#include "support/find_required.h"
#include "support/recording_toast.h"
#include "support/layout_check.h"
#include "support/test_container.h"
#include "support/test_main.h"
#include "support/test_window.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSlider>
#include <QTest>
#include <QToolButton>

using namespace PQrTest;
using namespace PQrExportTest;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

template<typename T>
T *child(QWidget *root, const QString &name)
{
    return root->findChild<T *>(name);
}

QDialog *openDialog(const QString &name)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == name && widget->isVisible())
            return qobject_cast<QDialog *>(widget);
    }
    return nullptr;
}

} // namespace

// The designer page against a scripted design store: its two layouts, the full-screen preview and
// its zoom, templates and saved designs, and what it hands back.
class TestQrDesignerPage : public QObject, private PQrTest::DesignerSurroundings
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(PDesign::registerFonts()); }

    void init()
    {
        openStore();
        m_result.reset();
        m_closed = false;
    }

    void cleanup()
    {
        closeStore();
    }

    void layoutsByWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("960") << 960 << true;
        QTest::newRow("900") << 900 << true;
        QTest::newRow("899") << 899 << false;
        QTest::newRow("400") << 400 << false;
    }

    void layoutsByWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        PQrDesignerPage *page = open(3, width);
        QCOMPARE(page->isWideLayout(), wide);
        QWidget *preview = page->preview();
        QWidget *options = child<QWidget>(page, u"qrDesignerOptions"_s);
        QTRY_VERIFY(preview->isVisible() && options->isVisible());
        if (wide) {
            QVERIFY(preview->geometry().right() < options->mapTo(page, QPoint(0, 0)).x());
        } else {
            QVERIFY(preview->mapTo(page, QPoint(0, preview->height())).y() <= options->mapTo(page, QPoint(0, 0)).y());
            QCOMPARE(preview->height(), std::clamp(int(std::lround(1.066 * (width - 32))), 338, 560));
        }
        auto *note = child<QLabel>(page, u"qrDesignerBulkNote"_s);
        QVERIFY(note->isVisible());
        QCOMPARE(note->text(), u"These settings will be applied to all 3 QR codes."_s);
    }

    // Wide, the options are 36 % of the available width within 360 to 460 px; a window narrowed
    // from wide to 400 px is 400 px wide and shows the narrow arrangement (the wide one's options
    // never hold it wider).
    void wideOptionsWidthAndNarrowingFromWide_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("optionsWidth");
        QTest::newRow("900") << 900 << 360;
        QTest::newRow("1100") << 1100 << 396;
        QTest::newRow("1280") << 1280 << 446;
        QTest::newRow("1600") << 1600 << 446;
    }

    void wideOptionsWidthAndNarrowingFromWide()
    {
        QFETCH(int, width);
        QFETCH(int, optionsWidth);
        PQrDesignerPage *page = open(3, width);
        QVERIFY(page->isWideLayout());
        auto *options = child<QWidget>(page, u"qrDesignerPanelScroll"_s);
        QTRY_COMPARE(options->width(), optionsWidth);
        QVERIFY(page->preview()->width() > 120);

        page->resize(400, 760);
        QCOMPARE(page->width(), 400);
        QVERIFY(!page->isWideLayout());
        QTRY_VERIFY(child<QWidget>(page, u"qrDesignerOptions"_s)->isVisible());
        QVERIFY(child<QWidget>(page, u"qrDesignerSubmit"_s)->mapTo(page, QPoint(0, 0)).x() >= 0);
        QVERIFY(child<QWidget>(page, u"qrDesignerSubmit"_s)->geometry().right() < 400);
    }

    // A saved design with a name of the full 100 characters: its chip is cut to the options'
    // width at 400 px instead of holding the window wider.
    void aLongSavedDesignNameFitsANarrowWindow()
    {
        const QString name = u"Terrasse "_s + QString(91, u'w');
        const QString id = m_backend->add(u"r-a"_s, name, false, PQrCodeTemplate::classicSafe().toDesign().toJson(false));
        PQrDesignerPage *page = open(1, 400);
        QTRY_COMPARE(page->savedDesigns().size(), 1);
        auto *chip = child<PInputChip>(page, u"qrDesignerSavedDesign-"_s + id);
        QVERIFY(chip);
        QCOMPARE(chip->text(), name);
        QTRY_VERIFY(chip->isVisible());
        QCOMPARE(page->width(), 400);
        QVERIFY(!page->isWideLayout());
        QVERIFY(chip->width() < chip->sizeHint().width());
        QVERIFY(chip->mapTo(page, QPoint(chip->width(), 0)).x() <= 400);
        // For the eye: <build>/screenshots/qr_designer/designer_long_saved_name_400.png.
        QDir out(PBuildPaths::buildDirectory() + u"/screenshots/qr_designer"_s);
        QVERIFY(out.mkpath(u"."_s));
        QVERIFY(chip->parentWidget()->parentWidget()->grab().save(out.filePath(u"designer_long_saved_name_400.png"_s)));

        // Wide, where it fits, it shows whole.
        page->resize(1280, 760);
        QTRY_VERIFY(page->isWideLayout());
        QTRY_COMPARE(chip->width(), std::min(chip->sizeHint().width(), chip->parentWidget()->width()));
    }

    // At 400 px in German the side segments show their whole words ("Unten", not "U…"); the
    // colours alone mark the chosen side.
    void sideSegmentsShowWholeWordsAt400Px()
    {
        PLocalizationScope::setLocale(PLocale(u"de", u"DE"));
        const auto english = qScopeGuard([] { PLocalizationScope::setLocale(PLocale(u"en", u"US")); });
        PQrDesignerPage *page = open(1, 400);
        for (PCollapsibleSection *section : page->findChildren<PCollapsibleSection *>())
            section->setExpanded(true);
        for (const QString &name : {u"qrDesignerTextPosition"_s, u"qrDesignerTableNamePosition"_s}) {
            auto *segments = child<PSegmentedButton>(page, name);
            QVERIFY(segments);
            QTRY_VERIFY(segments->isVisible() && segments->width() > 0);
            QCOMPARE(segments->segmentText(1), u"Unten"_s);
            QVERIFY(segments->width() <= 400);
            for (int i = 0; i < segments->count(); ++i) {
                QCOMPARE(segments->shownText(i), segments->segmentText(i));
                QVERIFY(!segments->showsCheckMark(i));
            }
        }
        // For the eye: <build>/screenshots/qr_designer/designer_sides_400_de.png.
        QDir out(PBuildPaths::buildDirectory() + u"/screenshots/qr_designer"_s);
        QVERIFY(out.mkpath(u"."_s));
        auto *sides = child<QWidget>(page, u"qrDesignerTextPosition"_s);
        for (QWidget *up = sides->parentWidget(); up; up = up->parentWidget()) {
            if (auto *scroll = qobject_cast<QScrollArea *>(up)) {
                // Once the sections have opened.
                QTRY_VERIFY((scroll->ensureWidgetVisible(sides, 0, 120), sides->visibleRegion().boundingRect().size() == sides->size()));
                break;
            }
        }
        QVERIFY(page->grab().save(out.filePath(u"designer_sides_400_de.png"_s)));
    }

    // The designer as an owner sees it, every section open, wide and narrow, in English and German:
    // no text cut, every control within reach of the page's scrolling.
    void showsEverythingWhole_data()
    {
        PLayoutCheck::addWidthAndLanguageRows();
    }
    void showsEverythingWhole()
    {
        QFETCH(int, width);
        QFETCH(QString, language);
        PLocalizationScope::setLocale(PLocale::fromTag(language));
        const auto english = qScopeGuard([] { PLocalizationScope::setLocale(PLocale(u"en", u"US")); });
        PQrDesignerPage *page = open(3, width);
        for (PCollapsibleSection *section : page->findChildren<PCollapsibleSection *>())
            section->setExpanded(true);
        QTRY_VERIFY(PTestWindow::settled(page->window()));
        QCOMPARE(page->window()->width(), width);
        P_VERIFY_LAYOUT(page->window());
    }

    void fullscreenAndZoom()
    {
        PQrDesignerPage *page = open(1, 960);
        QTest::mouseClick(child<QToolButton>(page->preview(), u"qr-export-preview-fullscreen-toggle"_s), Qt::LeftButton);
        QVERIFY(page->isPreviewFullscreen());
        PQrDesignerPreview *full = page->fullscreenPreview();
        QTRY_VERIFY(full && full->isVisible());
        QVERIFY(!child<QWidget>(page, u"qrDesignerSubmit"_s)->isVisible());

        auto *zoomIn = child<QToolButton>(full, u"qr-export-preview-zoom-in"_s);
        auto *zoomOut = child<QToolButton>(full, u"qr-export-preview-zoom-out"_s);
        auto *reset = child<QToolButton>(full, u"qr-export-preview-zoom-reset"_s);
        auto *value = child<QLabel>(full, u"qr-export-preview-zoom-value"_s);
        QVERIFY(!reset->isEnabled());
        QStringList shown;
        for (int i = 0; i < 9; ++i) {
            QTest::mouseClick(zoomIn, Qt::LeftButton);
            shown.append(value->text());
        }
        QCOMPARE(shown, (QStringList{u"125%"_s, u"156%"_s, u"195%"_s, u"244%"_s, u"305%"_s, u"381%"_s, u"477%"_s,
                                     u"596%"_s, u"600%"_s}));
        QVERIFY(!zoomIn->isEnabled());
        QTest::mouseClick(reset, Qt::LeftButton);
        QCOMPARE(value->text(), u"100%"_s);
        QVERIFY(full->zoomView()->transform().isIdentity());
        for (int i = 0; i < 4; ++i)
            QTest::mouseClick(zoomOut, Qt::LeftButton);
        QCOMPARE(value->text(), u"50%"_s);
        QVERIFY(!zoomOut->isEnabled());
        // A tiny pinch leaves the shown zoom alone.
        full->zoomView()->setScale(0.505);
        QCOMPARE(value->text(), u"50%"_s);

        QTest::keyClick(full, Qt::Key_Escape);
        QVERIFY(!page->isPreviewFullscreen());
        QTRY_VERIFY(child<QWidget>(page, u"qrDesignerSubmit"_s)->isVisible());
        QVERIFY(!m_closed);
    }

    void savingRestoringAndDeletingDesigns()
    {
        PQrDesignerPage *page = open(1, 960);
        QTRY_VERIFY(page->canMutateDesigns());
        QVERIFY(child<QLabel>(page, u"qrDesignerNoSavedDesigns"_s)->isVisible());

        // Dots Bistro with its localized headline, a size and a colour of the owner's.
        QTest::mouseClick(child<QWidget>(page, u"qrDesignerTemplate-dots-bistro"_s), Qt::LeftButton);
        QCOMPARE(page->state().headline(), u"How was your visit?"_s);
        child<PLabelledSlider>(page, u"qrDesignerFontSize"_s)->slider()->setValue(10);
        QCOMPARE(page->state().textFontSizePt(), 18.0);
        const PQrCodeDesign designed = page->state().currentDesign();

        PAsync::fireAndForget(page->saveCurrentDesign());
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = openDialog(u"qrDesignNameDialog"_s)));
        auto *field = child<QLineEdit>(dialog, u"qrDesignNameField"_s);
        QCOMPARE(field->text(), u"Design 1"_s);
        field->clear();
        QTest::mouseClick(child<QPushButton>(dialog, u"qrDesignNameSave"_s), Qt::LeftButton);
        QVERIFY(child<QLabel>(dialog, u"qrDesignNameError"_s)->isVisible());
        field->setText(u"Design 1"_s);
        QTest::mouseClick(child<QPushButton>(dialog, u"qrDesignNameSave"_s), Qt::LeftButton);
        QTRY_COMPARE(page->savedDesigns().size(), 1);
        QTRY_COMPARE(m_app->toasts().infos(), QStringList{u"Design saved."_s});
        const QString id = page->savedDesigns().first().id();
        QCOMPARE(page->state().selectedSavedDesignId(), std::optional<QString>(id));
        auto *chip = child<PInputChip>(page, u"qrDesignerSavedDesign-"_s + id);
        QVERIFY(chip && chip->isChecked());
        QVERIFY(!child<PChip>(page, u"qrDesignerTemplate-dots-bistro"_s)->isChecked());

        // Another template, then the saved design again: every option comes back.
        QTest::mouseClick(child<QWidget>(page, u"qrDesignerTemplate-minimal-sticker"_s), Qt::LeftButton);
        QVERIFY(page->state().currentDesign().templateId() == u"minimal-sticker"_s);
        QTest::mouseClick(chip, Qt::LeftButton);
        PQrCodeDesign restored = page->state().currentDesign();
        QCOMPARE(restored.copyWith({.clearId = true, .name = designed.name()}), designed);

        // Deleting the selected design falls back to classic-safe (no other saved design).
        PAsync::fireAndForget(page->confirmDeleteSavedDesign(page->savedDesigns().first()));
        QTRY_VERIFY((dialog = openDialog(u"confirmDialog"_s)));
        QTest::mouseClick(child<QPushButton>(dialog, u"qrDesignerDeleteDesignConfirm"_s), Qt::LeftButton);
        QTRY_VERIFY(page->savedDesigns().isEmpty());
        QTRY_COMPARE(page->state().selectedDesign().templateId(), u"classic-safe"_s);
        QVERIFY(!page->state().selectedSavedDesignId());
    }

    // A chip worked through the action assistive technology offers ("Toggle", which checks it
    // without a click) does what a click does: a template, a format, a saved design.
    void chipsDoThroughTheirActionWhatAClickDoes()
    {
        PQrDesignerPage *page = open(1, 960);
        QTRY_VERIFY(page->canMutateDesigns());
        const auto toggle = [](QWidget *chip) {
            QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(chip);
            QVERIFY(interface && interface->actionInterface());
            QCOMPARE(interface->actionInterface()->actionNames().first(), QAccessibleActionInterface::toggleAction());
            interface->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        };
        toggle(child<QWidget>(page, u"qrDesignerTemplate-dots-bistro"_s));
        QCOMPARE(page->state().selectedDesign().templateId(), u"dots-bistro"_s);
        QCOMPARE(page->state().headline(), u"How was your visit?"_s);

        const bool landscape = page->state().frameWidthMm() > page->state().frameHeightMm();
        toggle(child<QWidget>(page, landscape ? u"qrDesignerPortrait"_s : u"qrDesignerLandscape"_s));
        QCOMPARE(page->state().frameWidthMm() > page->state().frameHeightMm(), !landscape);

        PAsync::fireAndForget(page->saveCurrentDesign());
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = openDialog(u"qrDesignNameDialog"_s)));
        QTest::mouseClick(child<QPushButton>(dialog, u"qrDesignNameSave"_s), Qt::LeftButton);
        QTRY_COMPARE(page->savedDesigns().size(), 1);
        const QString id = page->savedDesigns().first().id();
        toggle(child<QWidget>(page, u"qrDesignerTemplate-minimal-sticker"_s));
        QCOMPARE(page->state().currentDesign().templateId(), u"minimal-sticker"_s);
        auto *saved = child<PInputChip>(page, u"qrDesignerSavedDesign-"_s + id);
        QVERIFY(saved && !saved->isChecked());
        toggle(saved);
        QCOMPARE(page->state().selectedSavedDesignId(), std::optional<QString>(id));
        QCOMPARE(page->state().currentDesign().templateId(), u"dots-bistro"_s);
        QCOMPARE(page->state().frameWidthMm() > page->state().frameHeightMm(), !landscape);
        QVERIFY(saved->isChecked());
        // Toggled again, the chosen design stays chosen and is not applied again: the owner's
        // change since stays.
        child<PLabelledSlider>(page, u"qrDesignerFontSize"_s)->slider()->setValue(10);
        QCOMPARE(page->state().textFontSizePt(), 18.0);
        toggle(saved);
        QVERIFY(saved->isChecked());
        QCOMPARE(page->state().selectedSavedDesignId(), std::optional<QString>(id));
        QCOMPARE(page->state().textFontSizePt(), 18.0);
    }

    // The saved designs are one choice, as the templates are: one Tab stop, at the chosen design's
    // chip (the first while none is chosen); the arrows choose, round at the ends, and take the
    // design over; picking the chosen one again (a click, Space) leaves the design as the owner
    // changed it; each delete button stays a stop of its own that says which design it deletes.
    void savedDesignsAreOneChoice()
    {
        const QStringList ids = addSavedDesigns(3);
        PQrDesignerPage *page = open(1, 960);
        QTRY_COMPARE(page->savedDesigns().size(), 3);
        const auto chip = [page, &ids](int i) { return child<PInputChip>(page, u"qrDesignerSavedDesign-"_s + ids.at(i)); };
        QTRY_VERIFY(chip(0) && chip(0)->isVisible());
        auto *group = child<PChoiceGroup>(page, u"qrDesignerSavedDesignChips"_s);
        QVERIFY(group);
        QCOMPARE(QAccessible::queryAccessibleInterface(group)->text(QAccessible::Name), u"Saved designs"_s);
        // The chips that are stops; radio buttons to assistive technology, all of them.
        const auto stops = [&] {
            QList<PInputChip *> found;
            for (int i = 0; i < 3; ++i) {
                if (PReadingOrder::isStop(chip(i)) && QAccessible::queryAccessibleInterface(chip(i))->role() == QAccessible::RadioButton)
                    found.append(chip(i));
            }
            return found;
        };
        QVERIFY(!page->state().selectedSavedDesignId());
        QCOMPARE(stops(), QList<PInputChip *>{chip(0)});
        QTest::mouseClick(chip(1), Qt::LeftButton);
        QCOMPARE(page->state().selectedSavedDesignId(), std::optional<QString>(ids.at(1)));
        QCOMPARE(stops(), QList<PInputChip *>{chip(1)});

        // The arrows move the keyboard and the choice together, round at the ends.
        chip(1)->setFocus(Qt::TabFocusReason);
        const QList<std::pair<Qt::Key, int>> steps{{Qt::Key_Right, 2}, {Qt::Key_Right, 0}, {Qt::Key_Left, 2}};
        for (const auto &[key, reached] : steps) {
            QTest::keyClick(page->window()->focusWidget(), key);
            QCOMPARE(page->window()->focusWidget(), chip(reached));
            QVERIFY(chip(reached)->isChecked());
            QCOMPARE(page->state().selectedSavedDesignId(), std::optional<QString>(ids.at(reached)));
            QCOMPARE(page->state().currentDesign().templateId(), PQrCodeTemplate::all().at(reached + 1).id());
            QCOMPARE(stops(), QList<PInputChip *>{chip(reached)});
        }

        // Changed, then picked again: the design stays as the owner changed it.
        child<PLabelledSlider>(page, u"qrDesignerFontSize"_s)->slider()->setValue(10);
        QCOMPARE(page->state().textFontSizePt(), 18.0);
        QTest::keyClick(chip(2), Qt::Key_Space);
        QTest::mouseClick(chip(2), Qt::LeftButton);
        QVERIFY(chip(2)->isChecked());
        QCOMPARE(page->state().selectedSavedDesignId(), std::optional<QString>(ids.at(2)));
        QCOMPARE(page->state().textFontSizePt(), 18.0);

        // Each delete button a stop of its own, named by its action and described by its design.
        for (int i = 0; i < 3; ++i) {
            QAbstractButton *remove = chip(i)->deleteButton();
            QVERIFY(PReadingOrder::isStop(remove));
            QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(remove);
            QCOMPARE(interface->text(QAccessible::Name), u"Delete design"_s);
            QCOMPARE(interface->text(QAccessible::Description), u"Design %1"_s.arg(i + 1));
        }
    }

    // A saved design deleted from the keyboard (its delete button, Space, Space on Delete in the
    // question): the keyboard goes to the chip in its place (the next, else the one before), and
    // after the last design to "No saved designs yet": it stays in the designer, never on a
    // control that leaves it.
    void deletingADesignByKeysKeepsTheKeyboardInTheDesigner()
    {
        const QStringList ids = addSavedDesigns(3);
        PQrDesignerPage *page = open(1, 960);
        QTRY_COMPARE(page->savedDesigns().size(), 3);
        const auto chip = [page, &ids](int i) { return child<PInputChip>(page, u"qrDesignerSavedDesign-"_s + ids.at(i)); };
        QTRY_VERIFY(chip(0) && chip(0)->isVisible());
        const auto deleteByKeys = [&](int i) {
            QAbstractButton *remove = chip(i)->deleteButton();
            remove->setFocus(Qt::TabFocusReason);
            QTest::keyClick(remove, Qt::Key_Space);
            QDialog *dialog = nullptr;
            QTRY_VERIFY((dialog = openDialog(u"confirmDialog"_s)));
            QTest::keyClick(child<QPushButton>(dialog, u"qrDesignerDeleteDesignConfirm"_s), Qt::Key_Space);
            QTRY_VERIFY(!chip(i));
        };
        QWidget *window = page->window();
        deleteByKeys(1);
        QCOMPARE(window->focusWidget(), chip(2));
        deleteByKeys(2);
        QCOMPARE(window->focusWidget(), chip(0));
        deleteByKeys(0);
        QVERIFY(page->savedDesigns().isEmpty());
        auto *none = child<QLabel>(page, u"qrDesignerNoSavedDesigns"_s);
        QCOMPARE(window->focusWidget(), none);
        QVERIFY(none->isVisible());
        QCOMPARE(QAccessible::queryAccessibleInterface(none)->text(QAccessible::Name), u"No saved designs yet"_s);
    }

    void theResultCarriesTheCurrentDesignAndCopiesStayWithinTheLimit()
    {
        PQrDesignerPage *page = open(20, 960);
        auto *copies = child<PLabelledSlider>(page, u"qrDesignerCopies"_s);
        QVERIFY(copies->isVisible());
        QCOMPARE(copies->maximum(), 50.0);
        copies->slider()->setValue(copies->slider()->maximum());
        QCOMPARE(page->state().copyCount(), 50);
        QTest::mouseClick(child<QPushButton>(page, u"qrDesignerSubmit"_s), Qt::LeftButton);
        QTRY_VERIFY(m_closed);
        QVERIFY(m_result);
        QCOMPARE(m_result->copies, 50);
        QCOMPARE(m_result->design->templateId(), u"classic-safe"_s);
        QVERIFY(!m_result->showText);

        // Cancel hands back nothing.
        PQrDesignerPage *again = open(1, 400);
        QTest::mouseClick(child<QPushButton>(again, u"qrDesignerCancel"_s), Qt::LeftButton);
        QTRY_VERIFY(m_closed);
        QVERIFY(!m_result);
    }

    // The route's rule: while the owner changed nothing, a newly loaded active design replaces the
    // one the page started with; after a change it does not.
    void aLoadedActiveDesignIsTakenOverUntilTheOwnerChangesSomething()
    {
        m_backend->add(u"r-a"_s, u"Bistro"_s, true, PQrCodeTemplate::byId(u"dots-bistro"_s)->toDesign().toJson(false));
        m_backend->shapeLoad = [](PScriptedReply &reply) { reply.headerDelayMs = 150; };
        PQrDesignerPage *page = open(1, 960);
        QCOMPARE(page->state().selectedDesign().templateId(), u"classic-safe"_s);
        QTRY_COMPARE(page->state().selectedDesign().templateId(), u"dots-bistro"_s);
        QVERIFY(page->state().selectedSavedDesignId());
        QVERIFY(!page->state().hasUserChangedDesign());
    }

    // A template's headline replaces the one on screen until the owner types one; the field shows
    // what the state holds, and setting it is not taken for typing.
    void templateHeadlinesFollowUntilTheOwnerTypes()
    {
        PQrDesignerPage *page = open(1, 960);
        auto *field = child<QPlainTextEdit>(page, u"qrDesignerHeadline"_s);
        const auto choose = [page](const QString &templateId) {
            QTest::mouseClick(child<QWidget>(page, u"qrDesignerTemplate-"_s + templateId), Qt::LeftButton);
        };
        choose(u"dots-bistro"_s);
        QCOMPARE(field->toPlainText(), u"How was your visit?"_s);
        choose(u"smooth-brand"_s);
        QCOMPARE(page->state().headline(), u"Feedback for {Restaurant}"_s);
        QCOMPARE(field->toPlainText(), u"Feedback for {Restaurant}"_s);
        choose(u"classic-safe"_s);
        QCOMPARE(field->toPlainText(), QString());
        QVERIFY(child<PChip>(page, u"qrDesignerTemplate-classic-safe"_s)->isChecked());
        QVERIFY(!child<PChip>(page, u"qrDesignerTemplate-smooth-brand"_s)->isChecked());

        field->setFocus();
        QTest::keyClicks(field, u"Willkommen"_s);
        QCOMPARE(page->state().headline(), u"Willkommen"_s);
        QCOMPARE(child<QLabel>(page, u"qrDesignerHeadlineCounter"_s)->text(), u"10/120"_s);
        choose(u"dots-bistro"_s);
        QCOMPARE(page->state().headline(), u"Willkommen"_s);
        QCOMPARE(field->toPlainText(), u"Willkommen"_s);
    }

    // The restaurant's logo cannot be loaded (missing, or an SVG): the preview shows the card
    // without it and says so while the design uses the logo; a logo that loads says nothing.
    void aLogoThatCannotBeLoadedIsSaidInThePreview_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("loads");
        QTest::newRow("404") << u"/logo-missing.png"_s << false;
        QTest::newRow("svg") << u"/logo.svg"_s << false;
        QTest::newRow("svg sent as png") << u"/logo-svg-as.png"_s << false;
        QTest::newRow("png") << u"/logo.png"_s << true;
    }

    void aLogoThatCannotBeLoadedIsSaidInThePreview()
    {
        QFETCH(QString, path);
        QFETCH(bool, loads);
        const QByteArray svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><rect width="8" height="8"/></svg>)";
        QImage square(32, 32, QImage::Format_ARGB32);
        square.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        square.save(&buffer, "PNG");
        auto fetched = std::make_shared<int>(0);
        m_backend->server.route("GET", u"/logo-missing.png"_s, [fetched](const PRecordedRequest &) {
            ++*fetched;
            return PScriptedReply::content(404, "text/plain", "gone");
        });
        m_backend->server.route("GET", u"/logo.svg"_s, [fetched, svg](const PRecordedRequest &) {
            ++*fetched;
            return PScriptedReply::content(200, "image/svg+xml", svg);
        });
        m_backend->server.route("GET", u"/logo-svg-as.png"_s, [fetched, svg](const PRecordedRequest &) {
            ++*fetched;
            return PScriptedReply::content(200, "image/png", svg);
        });
        m_backend->server.route("GET", u"/logo.png"_s, [fetched, png](const PRecordedRequest &) {
            ++*fetched;
            return PScriptedReply::content(200, "image/png", png);
        });

        PQrDesignerPage *page = open(1, 960, m_backend->server.url(path).toString());
        auto *notice = child<QLabel>(page->preview(), u"qrDesignerPreviewNotice"_s);
        // The classic card carries no logo: nothing is fetched, nothing said.
        QVERIFY(notice->isHidden());
        QVERIFY(!showsRed(page->preview()));
        auto *useLogo = child<QAbstractButton>(page, u"qrDesignerUseLogo"_s);
        QVERIFY(!useLogo->isChecked());
        useLogo->click();
        QVERIFY(page->state().currentDesign().qrStyle().logoScale() > 0);
        const QString said =
            u"The restaurant logo could not be loaded. Switch off \"Use restaurant logo\" or replace the logo."_s;
        QTRY_COMPARE(*fetched, 1);
        if (loads) {
            QTRY_VERIFY(showsRed(page->preview())); // the logo, drawn
            QVERIFY(notice->isHidden());
            return;
        }
        QTRY_VERIFY(!notice->isHidden());
        QCOMPARE(notice->text(), said);
        QCOMPARE(*fetched, 1);
        // For the eye: <build>/screenshots/qr_designer/designer_logo_<row>.png.
        QDir out(PBuildPaths::buildDirectory() + u"/screenshots/qr_designer"_s);
        QVERIFY(out.mkpath(u"."_s));
        QVERIFY(page->grab().save(out.filePath(u"designer_logo_%1.png"_s.arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_')))));
        // The full-screen preview says it too.
        page->togglePreviewFullscreen();
        QCOMPARE(child<QLabel>(page->fullscreenPreview(), u"qrDesignerPreviewNotice"_s)->text(), said);
        page->togglePreviewFullscreen();
        // Switched off, the card wants no logo and nothing is said.
        useLogo->click();
        QVERIFY(notice->isHidden());
    }

private:
    // `count` saved designs of restaurant "r-a", "Design 1", "Design 2" …, each made from the
    // template after the first (classic-safe, the one the designer starts with); their ids in order.
    QStringList addSavedDesigns(int count)
    {
        QStringList ids;
        for (int i = 0; i < count; ++i)
            ids.append(m_backend->add(u"r-a"_s, u"Design %1"_s.arg(i + 1), false,
                                      PQrCodeTemplate::all().at(i + 1).toDesign().toJson(false)));
        return ids;
    }

    // Whether the widget shows a pure red pixel (the test's logo is a red square).
    static bool showsRed(QWidget *widget)
    {
        const QImage shot = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < shot.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(shot.constScanLine(y));
            for (int x = 0; x < shot.width(); ++x) {
                if (qRed(line[x]) > 240 && qGreen(line[x]) < 16 && qBlue(line[x]) < 16)
                    return true;
            }
        }
        return false;
    }

    PQrDesignerPage *open(int tableCount, int width, const std::optional<QString> &logoUrl = std::nullopt)
    {
        m_navigation.pageSize = QSize(width, 760);
        auto *page = new PQrDesignerPage(*m_app, m_navigation, saveAllRequest(tableCount, logoUrl));
        m_closed = false;
        auto pushed = [](TestQrDesignerPage *test, QCoro::Task<QVariant> task) -> QCoro::Task<void> {
            const QVariant result = co_await std::move(task);
            test->m_result = result.isValid() ? std::optional<PQrCodeExportOptions>(result.value<PQrCodeExportOptions>())
                                              : std::nullopt;
            test->m_closed = true;
        };
        PAsync::fireAndForget(pushed(this, m_navigation.pushPageForResult(page)));
        [&] { QVERIFY(QTest::qWaitForWindowExposed(page)); }();
        return page;
    }

    std::optional<PQrCodeExportOptions> m_result;
    bool m_closed = false;
};

P_TEST_MAIN(TestQrDesignerPage)
#include "test_qr_designer_page.moc"
