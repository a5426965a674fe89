#include "quobit/ui/app/settings_dialog.h"

#include "quobit/ui/app/font_select_widget.h"
#include "quobit/ui/text_actions/actions_edit_widget.h"

#include "quobit/ui/text_actions/text_action_test_fixture.h"
#include "support/build_tree_paths.h"
#include "support/ui/dialog_buttons.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quobit::ui::test {
namespace {

using recording = support::recording_ui_theme;

// What one `save_settings` call saw: the font it was given and the list as it
// stood at that moment (so the order of the two saves shows).
struct saved_settings {
    QFont font;
    std::vector<std::string> list_then;
};

// The settings dialog as the desktop program completes it: Apply is enabled
// while the shown font differs from the font saved last or the edited actions
// differ from the list; saving records the call instead of storing anything.
class recording_settings_dialog : public settings_dialog {
public:
    recording_settings_dialog(const ui_app_settings& settings, quobit::text_action_list& list,
                              std::vector<saved_settings>& saved, QWidget* parent = nullptr)
        : settings_dialog(parent, settings, list), applied_font_(settings.editor_font), saved_(saved)
    {
        update_apply_enabled();
    }

    using settings_dialog::get_actions;
    using settings_dialog::get_font;

protected:
    void save_settings(const ui_app_settings& settings) override
    {
        saved_.push_back({settings.editor_font, describe(get_action_list())});
        applied_font_ = settings.editor_font;
    }

    void update_apply_enabled() override
    {
        set_apply_enabled(get_font() != applied_font_ || get_action_list().differs_from(get_actions()));
    }

private:
    QFont applied_font_;
    std::vector<saved_settings>& saved_;
};

class settings_dialog_test : public text_action_test {
protected:
    void SetUp() override
    {
        text_action_test::SetUp();
        set_actions({action_info(L"One", svg_icon(1), L"Ctrl+1"), action_info(L"Two"), action_info(L"Three")});
        start_font = QApplication::font();
        start_font.setPointSize(start_font.pointSize() + 2);
        other_font = start_font;
        other_font.setItalic(true);
        settings.editor_font = start_font;
    }

    void TearDown() override
    {
        d.reset();
        support::deliver_events();
    }

    recording_settings_dialog& open(QWidget* parent = nullptr)
    {
        d = std::make_unique<recording_settings_dialog>(settings, list, saved, parent);
        d->finished.connect([this](int accepted) { outcomes.push_back(accepted); });
        d->show();
        return *d;
    }

    QPushButton* button(QDialogButtonBox::StandardButton which) const { return support::dialog_button(*d, which); }

    void click(QDialogButtonBox::StandardButton which) const
    {
        QPushButton* b = button(which);
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->isEnabled());
        b->click();
    }

    bool apply_enabled() const { return button(QDialogButtonBox::Apply)->isEnabled(); }
    bool enabled() const { return d->widget()->isEnabled(); }
    bool visible() const { return d->widget()->isVisible(); }
    QTabWidget* pages() const { return d->widget()->findChild<QTabWidget*>(); }
    actions_edit_widget* editor() const { return d->widget()->findChild<actions_edit_widget*>(); }
    font_select_widget* chooser() const { return d->widget()->findChild<font_select_widget*>(); }

    QPushButton* chooser_button(const QString& text) const
    {
        for (auto* b : chooser()->findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }

    // Picks `font` through the chooser's font dialog.
    void choose_font(const QFont& font)
    {
        theme->font_answers.push_back(font);
        QPushButton* select = chooser_button("Select...");
        ASSERT_NE(select, nullptr);
        select->click();
        support::deliver_events();
    }

    void move_last_row_up() const
    {
        editor()->list()->setCurrentRow(2);
        trigger_command(*editor(), "Move Up");
    }

    std::vector<std::string> batch_names(std::size_t request) const
    {
        std::vector<std::string> sent;
        for (const auto& record : client.requests.at(request).actions)
            sent.push_back(utf::to_qstring(record.name).toStdString());
        return sent;
    }

    ui_app_settings settings;
    QFont start_font;
    QFont other_font;
    std::vector<saved_settings> saved;
    std::vector<int> outcomes;
    std::unique_ptr<recording_settings_dialog> d;
};

TEST_F(settings_dialog_test, opens_on_the_actions_page_with_the_list_and_the_font_and_apply_disabled)
{
    auto& dialog = open();
    EXPECT_EQ(dialog.widget()->windowTitle(), "Settings");
    ASSERT_NE(pages(), nullptr);
    ASSERT_EQ(pages()->count(), 2);
    EXPECT_EQ(pages()->tabText(0), "Actions");
    EXPECT_EQ(pages()->tabText(1), "Editor");
    EXPECT_EQ(pages()->currentIndex(), 0);
    EXPECT_TRUE(pages()->widget(0)->isAncestorOf(editor()));
    EXPECT_TRUE(pages()->widget(1)->isAncestorOf(chooser()));

    auto* group = pages()->widget(1)->findChild<QGroupBox*>();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->title(), "Editor font");
    EXPECT_TRUE(group->isAncestorOf(chooser()));
    EXPECT_NE(qobject_cast<QFormLayout*>(pages()->widget(1)->layout()), nullptr);

    EXPECT_EQ(describe(dialog.get_actions()), describe(list));
    EXPECT_EQ(dialog.get_font(), start_font);
    for (auto which : {QDialogButtonBox::Ok, QDialogButtonBox::Cancel, QDialogButtonBox::Apply})
        EXPECT_NE(button(which), nullptr) << which;
    EXPECT_FALSE(apply_enabled());
}

TEST_F(settings_dialog_test, ok_without_changes_saves_the_font_once_and_closes_without_a_request)
{
    open();
    click(QDialogButtonBox::Ok);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].font, start_font);
    EXPECT_EQ(outcomes, std::vector<int>{1});
    EXPECT_FALSE(visible());
    settle();
    EXPECT_TRUE(client.requests.empty());
    EXPECT_TRUE(theme->boxes.empty());
    EXPECT_EQ(saved.size(), 1u);
}

TEST_F(settings_dialog_test, apply_of_a_new_font_alone_saves_it_and_disables_apply)
{
    open();
    choose_font(other_font);
    ASSERT_EQ(theme->font_dialogs.size(), 1u);
    EXPECT_EQ(theme->font_dialogs[0], start_font);
    EXPECT_TRUE(apply_enabled());

    click(QDialogButtonBox::Apply);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].font, other_font);
    EXPECT_FALSE(apply_enabled());
    EXPECT_TRUE(enabled());
    EXPECT_TRUE(visible());
    settle();
    EXPECT_TRUE(outcomes.empty());
    EXPECT_TRUE(client.requests.empty());

    // The font saved last is now the one to tell changes from.
    choose_font(start_font);
    EXPECT_TRUE(apply_enabled());
}

TEST_F(settings_dialog_test, undoing_an_edit_disables_apply_again)
{
    open();
    choose_font(other_font);
    EXPECT_TRUE(apply_enabled());
    choose_font(start_font);
    EXPECT_FALSE(apply_enabled());

    editor()->list()->setCurrentRow(1);
    auto* name = editor()->findChild<QLineEdit*>();
    ASSERT_NE(name, nullptr);
    QTest::keyClicks(name, "!");
    EXPECT_TRUE(apply_enabled());
    QTest::keyClick(name, Qt::Key_Backspace);
    EXPECT_FALSE(apply_enabled());

    // Every field counts, not only the name and the order.
    trigger_command(*editor(), "Reset to Defaults");
    EXPECT_TRUE(apply_enabled());
}

TEST_F(settings_dialog_test, reset_goes_back_to_the_system_font_not_to_the_application_font)
{
    // An application font of its own, as a user's desktop may set it.
    struct application_font_guard {
        QFont kept = QApplication::font();
        ~application_font_guard() { QApplication::setFont(kept); }
    } guard;
    QFont distinct("DejaVu Serif", guard.kept.pointSize() + 5);
    distinct.setBold(true);
    QApplication::setFont(distinct);
    settings.editor_font = QApplication::font();

    auto& dialog = open();
    QPushButton* reset = chooser_button("Reset");
    ASSERT_NE(reset, nullptr);
    const QFont system_font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    ASSERT_NE(system_font, QApplication::font());
    EXPECT_TRUE(reset->isEnabled());
    reset->click();
    EXPECT_EQ(dialog.get_font(), system_font);
    EXPECT_FALSE(reset->isEnabled());
    EXPECT_TRUE(apply_enabled());

    click(QDialogButtonBox::Ok);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].font, system_font);
}

TEST_F(settings_dialog_test, a_new_order_is_a_change_saved_as_one_batch_before_the_font)
{
    const auto before = describe(list);
    open();
    move_last_row_up();
    EXPECT_TRUE(apply_enabled());
    choose_font(other_font);

    click(QDialogButtonBox::Ok);
    EXPECT_FALSE(enabled());
    EXPECT_FALSE(pages()->isEnabled());
    EXPECT_TRUE(saved.empty()) << "the font waits for the actions";
    EXPECT_TRUE(outcomes.empty());
    ASSERT_EQ(client.requests.size(), 1u);
    EXPECT_EQ(client.requests[0].operation, "batch");
    EXPECT_EQ(batch_names(0), (std::vector<std::string>{"One", "Three", "Two"}));

    settle();
    const std::vector<std::string> reordered{before[0], before[2], before[1]};
    EXPECT_EQ(describe(list), reordered);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].font, other_font);
    EXPECT_EQ(saved[0].list_then, reordered) << "the actions are saved before the font";
    EXPECT_EQ(outcomes, std::vector<int>{1});
    EXPECT_FALSE(visible());
    EXPECT_TRUE(theme->boxes.empty());
    EXPECT_EQ(client.requests.size(), 1u);
}

TEST_F(settings_dialog_test, apply_with_changed_actions_saves_both_and_stays_open)
{
    open();
    editor()->list()->setCurrentRow(0);
    QTest::keyClicks(editor()->findChild<QLineEdit*>(), " renamed");
    click(QDialogButtonBox::Apply);
    EXPECT_FALSE(pages()->isEnabled());
    settle();
    EXPECT_EQ(list.get_actions()[0]->get_name(), L"One renamed");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].font, start_font);
    EXPECT_TRUE(outcomes.empty());
    EXPECT_TRUE(visible());
    EXPECT_TRUE(enabled());
    EXPECT_TRUE(pages()->isEnabled());
    EXPECT_FALSE(apply_enabled());

    // Nothing differs any more: OK sends no second batch.
    click(QDialogButtonBox::Ok);
    settle();
    EXPECT_EQ(client.requests.size(), 1u);
    EXPECT_EQ(saved.size(), 2u);
    EXPECT_EQ(outcomes, std::vector<int>{1});
}

TEST_F(settings_dialog_test, a_failed_batch_saves_no_font_and_keeps_the_dialog_open_with_both_edits)
{
    const auto before = describe(list);
    open();
    editor()->list()->setCurrentRow(0);
    QTest::keyClicks(editor()->findChild<QLineEdit*>(), "!");
    choose_font(other_font);
    client.action_errors.push_back(L"Server says no");
    click(QDialogButtonBox::Ok);
    settle();

    ASSERT_EQ(theme->boxes.size(), 1u);
    EXPECT_EQ(theme->boxes[0].kind, recording::box_kind::error);
    EXPECT_EQ(theme->boxes[0].title, "Error");
    EXPECT_EQ(theme->boxes[0].text, "Can't save settings: Server says no");
    EXPECT_FALSE(theme->boxes[0].had_parent);
    EXPECT_TRUE(saved.empty());
    EXPECT_EQ(describe(list), before);
    EXPECT_TRUE(outcomes.empty());
    EXPECT_TRUE(visible());
    EXPECT_TRUE(enabled());
    EXPECT_TRUE(pages()->isEnabled());
    EXPECT_TRUE(apply_enabled());
    EXPECT_EQ(d->get_actions().at(0).name, L"One!");
    EXPECT_EQ(d->get_font(), other_font);

    // The user tries again.
    click(QDialogButtonBox::Ok);
    settle();
    EXPECT_EQ(client.requests.size(), 2u);
    EXPECT_EQ(list.get_actions()[0]->get_name(), L"One!");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].font, other_font);
    EXPECT_EQ(outcomes, std::vector<int>{1});
    EXPECT_EQ(theme->boxes.size(), 1u);
}

TEST_F(settings_dialog_test, cancel_saves_nothing)
{
    open();
    move_last_row_up();
    choose_font(other_font);
    click(QDialogButtonBox::Cancel);
    settle();
    EXPECT_EQ(outcomes, std::vector<int>{0});
    EXPECT_TRUE(saved.empty());
    EXPECT_TRUE(client.requests.empty());
}

TEST_F(settings_dialog_test, destroying_the_dialog_while_the_actions_are_saved_stops_everything)
{
    for (const wchar_t* error : {L"", L"Too late"}) {
        SCOPED_TRACE(error[0] ? "failing save" : "succeeding save");
        saved.clear();
        client.requests.clear();
        client.action_errors.push_back(error);
        open();
        move_last_row_up();
        click(QDialogButtonBox::Ok);
        ASSERT_EQ(client.requests.size(), 1u);
        d.reset();
        settle();
        EXPECT_TRUE(saved.empty());
        EXPECT_TRUE(theme->boxes.empty());
        outcomes.clear();
    }
}

TEST_F(settings_dialog_test, a_window_gone_with_its_parent_ignores_the_late_result)
{
    auto parent = std::make_unique<QWidget>();
    open(parent.get());
    move_last_row_up();
    click(QDialogButtonBox::Ok);
    parent.reset();
    EXPECT_EQ(d->widget(), nullptr);
    settle();
    EXPECT_TRUE(saved.empty());
    EXPECT_TRUE(theme->boxes.empty());
    EXPECT_EQ(batch_names(0), (std::vector<std::string>{"One", "Three", "Two"}));
}

TEST_F(settings_dialog_test, screenshots_of_both_pages)
{
    open();
    QWidget* window = d->widget();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QDir().mkpath(support::screenshot_dir());
    for (int page : {0, 1}) {
        pages()->setCurrentIndex(page);
        window->adjustSize();
        const QString path = support::screenshot_dir() + "/settings_dialog_" + QString::number(page) + "_"
            + pages()->tabText(page).toLower() + ".png";
        ASSERT_TRUE(window->grab().save(path)) << path.toStdString();
    }
}

} // namespace
} // namespace quobit::ui::test
