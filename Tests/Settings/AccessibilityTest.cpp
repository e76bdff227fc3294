// What a screen reader and a keyboard user meet in the settings and log
// windows: every control of every tab, in every language, carries a name (a
// row's buttons name the profile they act on), and every stop of the tab
// chain is a visible, named control.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QCoreApplication>
#include <QScrollArea>
#include <QToolButton>

#include "SettingsTestSupport.h"
#include "TessarineApp/Delegate/SettingsWindowController.h"
#include "TessarineApp/Logs/LogWindowController.h"
#include "TessarineApp/Settings/ProfilesSettingsView.h"
#include "TessarineApp/Settings/SettingsRootView.h"

namespace tessarine {
namespace {

bool isControl(QAccessible::Role role) {
    switch (role) {
        case QAccessible::PushButton:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::ComboBox:
        case QAccessible::EditableText:
        case QAccessible::SpinBox:
        case QAccessible::Slider:
        case QAccessible::List:
        case QAccessible::Tree:
        case QAccessible::Table:
        case QAccessible::ButtonMenu:
        case QAccessible::ButtonDropDown:
        case QAccessible::Link:
            return true;
        default:
            return false;
    }
}

// "objectName (role)" of every control below `root` without an accessible
// name. A control's own parts (a combo box's list) are not walked.
void unnamedControls(QAccessibleInterface* node, QStringList& found) {
    if (node == nullptr) {
        return;
    }
    if (isControl(node->role())) {
        if (node->text(QAccessible::Name).trimmed().isEmpty()) {
            QObject* object = node->object();
            found.append((object ? object->objectName() : QStringLiteral("?")) +
                         QStringLiteral(" (role 0x") + QString::number(node->role(), 16) + u')');
        }
        if (node->role() == QAccessible::ComboBox) {
            // On Linux a picker's name is the entry it shows, which says
            // nothing of what it picks: screen readers take that from the
            // label the picker is labelled by.
            bool labelled = false;
            for (const auto& [label, relation] : node->relations(QAccessible::Label)) {
                labelled = labelled || !label->text(QAccessible::Name).trimmed().isEmpty();
            }
            if (!labelled) {
                found.append(node->object()->objectName() + QStringLiteral(" (no label)"));
            }
            return;
        }
    }
    for (int i = 0; i < node->childCount(); ++i) {
        unnamedControls(node->child(i), found);
    }
}

std::string unnamedControls(QWidget& window) {
    QStringList found;
    unnamedControls(QAccessible::queryAccessibleInterface(&window), found);
    return found.join(QStringLiteral(", ")).toStdString();
}

// The widgets Tab visits, in order, from the window's first stop round to it
// again.
QList<QWidget*> tabChain(QWidget& window) {
    QList<QWidget*> chain;
    for (QWidget* widget = window.nextInFocusChain(); widget != &window;
         widget = widget->nextInFocusChain()) {
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(&window) &&
            widget->isEnabled() && widget->window() == &window) {
            chain.append(widget);
        }
    }
    return chain;
}

class AccessibilityTest : public AppStateFixture {
  protected:
    void SetUp() override {
        openStore();
        const Profile office = store->upsertProfile("fp-office", "");
        store->saveDisplayConfig(office.id,
                                 {"1-1", "DELL U2720Q", Size{2560, 1600}, Point{0, 0}, 0});
        store->saveWindowState(office.id, {"XTerm", 0, "build", Rect{0, 0, 800, 600}, 0, {}});
        store->upsertProfile("fp-laptop", "Laptop");
        state.setLoginItemMessage("The login item was lost.");
        state.setCaptureHealthMessage("Window moves are lost.");
        ApplyResult result;
        result.failed = 1;
        result.failedWindows = {{"XTerm", "htop"}};
        state.setLastApplyResult(result);
    }

    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
    }
};

TEST_F(AccessibilityTest, EveryControlOfEveryTabAndOfTheLogWindowHasANameInEveryLanguage) {
    for (const AppLanguage language :
         {AppLanguage::en, AppLanguage::ru, AppLanguage::es, AppLanguage::fa}) {
        state.setLanguageOverride(language);
        settle();
        const std::string_view code = language.rawValue();
        SettingsWindowController settings(state);
        settings.showWindow();
        for (const SettingsTab tab : SettingsTabs::allCases) {
            state.setSelectedTab(tab);
            settle();
            QWidget* pane = settings.rootView()->pane();
            // Every part that opens on demand is open: the window lists, the
            // rename field.
            for (QToolButton* disclosure : pane->findChildren<QToolButton*>()) {
                if (disclosure->objectName().endsWith(QStringLiteral("Disclosure"))) {
                    disclosure->click();
                }
            }
            if (auto* profiles = qobject_cast<ProfilesSettingsView*>(pane)) {
                profiles->beginRename(profiles->profiles().front().profile.id);
            }
            settle();
            EXPECT_EQ(unnamedControls(*settings.window()), "")
                << code << ' ' << SettingsTabs::rawValue(tab);
            for (QWidget* stop : tabChain(*settings.window())) {
                // A scroll area draws no focus: Tab would seem to go nowhere.
                EXPECT_EQ(qobject_cast<QScrollArea*>(stop), nullptr)
                    << code << ": an invisible stop: " << stop->objectName().toStdString();
            }
        }
        settings.window()->hide();

        LogWindowController log;
        log.showWindow();
        desktop.runUntilIdle();
        settle();
        EXPECT_EQ(unnamedControls(*log.window()), "") << code << " log window";
        log.window()->hide();
    }
}

TEST_F(AccessibilityTest, RowButtonsNameTheProfileTheyActOn) {
    ProfilesSettingsView view(state);
    ASSERT_EQ(view.profiles().size(), 2u);
    for (QWidget* row : view.findChildren<QWidget*>(QStringLiteral("profileRow"))) {
        const RowId id = row->property("profileId").toLongLong();
        const ProfileSummary* summary = nullptr;
        for (const ProfileSummary& candidate : view.profiles()) {
            if (candidate.profile.id == id) {
                summary = &candidate;
            }
        }
        ASSERT_NE(summary, nullptr);
        const QString headline = view.headline(summary->profile);
        for (const char* name : {"renameButton", "pinButton", "deleteButton"}) {
            QToolButton* button = row->findChild<QToolButton*>(QString::fromLatin1(name));
            ASSERT_NE(button, nullptr) << name;
            QAccessibleInterface* node = QAccessible::queryAccessibleInterface(button);
            EXPECT_TRUE(node->text(QAccessible::Name).contains(headline))
                << name << ": " << node->text(QAccessible::Name).toStdString();
        }
        QAccessibleInterface* remove = QAccessible::queryAccessibleInterface(
            row->findChild<QToolButton*>(QStringLiteral("deleteButton")));
        EXPECT_FALSE(remove->text(QAccessible::Description).isEmpty());
    }
}

}  // namespace
}  // namespace tessarine
