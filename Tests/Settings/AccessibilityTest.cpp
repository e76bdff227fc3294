// What a screen reader and a keyboard user meet in the settings and log
// windows: every control of every tab, in every language, carries a name (a
// row's buttons name the profile they act on), and every stop of the tab
// chain is a visible, named control.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QScrollArea>
#include <QToolButton>

#include "SettingsTestSupport.h"
#include "TessarineApp/Settings/ProfilesSettingsView.h"
#include "WindowTour.h"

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
    void SetUp() override { populateEveryPane(); }
};

TEST_F(AccessibilityTest, EveryControlOfEveryTabAndOfTheLogWindowHasANameInEveryLanguage) {
    WindowTour tour;
    tour.visit = [](const WindowStop& stop) {
        if (auto* profiles = qobject_cast<ProfilesSettingsView*>(stop.pane)) {
            profiles->beginRename(profiles->profiles().front().profile.id);
            settleEvents();
        }
        EXPECT_EQ(unnamedControls(stop.window), "") << stop.name();
        for (QWidget* widget : tabChain(stop.window)) {
            // A scroll area draws no focus: Tab would seem to go nowhere.
            EXPECT_EQ(qobject_cast<QScrollArea*>(widget), nullptr)
                << stop.name() << ": an invisible stop: " << widget->objectName().toStdString();
        }
    };
    tour.run(state, desktop);
}

TEST_F(AccessibilityTest, RowButtonsNameTheProfileTheyActOn) {
    ProfilesSettingsView view(state);
    desktop.runUntilIdle();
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
