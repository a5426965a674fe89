/*
 * Checks the form that edits one text action: name, prompt, icon, shortcut and a box for showing
 * it in the toolbar. Records are put in and read back as one line of text in the order name,
 * prompt, icon, shortcut, place, while a counter follows the form's change signal. Two rules run
 * through the tests: filling or clearing the form from code sends no signal, whereas one step of
 * the user sends one, even if it alters several fields. The box can be used just while an icon is
 * set.
 */
#include "quobit/ui/text_actions/action_edit_widget.h"

#include "quobit/ui/text_actions/icon_select_widget.h"

#include "quobit/ui/text_actions/text_action_test_fixture.h"

#include <QCheckBox>
#include <QFile>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quobit::ui::test {
namespace {

class action_edit_widget_test : public text_action_test {
protected:
    void SetUp() override
    {
        // GoogleTest calls the overriding method alone, so the base fixture's preparation has to
        // be invoked here, before the form is built.
        text_action_test::SetUp();
        form = std::make_unique<action_edit_widget>(nullptr);
        form->changed.connect([this] { ++changes; });
        form->show();
    }

    template <class T>
    T* field() const
    {
        // Takes the first child of the type, which is enough for the types used here; the tool
        // buttons are told apart by their tool tips instead.
        T* found = form->findChild<T*>();
        EXPECT_NE(found, nullptr);
        return found;
    }

    QCheckBox* check() const { return field<QCheckBox>(); }

    QToolButton* icon_button(const QString& tool_tip) const
    {
        for (QToolButton* button : form->findChildren<QToolButton*>())
            if (button->toolTip() == tool_tip)
                return button;
        ADD_FAILURE() << "no button " << tool_tip.toStdString();
        return nullptr;
    }

    // Uploads an icon file through the icon chooser, as the user would.
    void upload_icon()
    {
        const QString path = dir.filePath("icon.svg");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The icon record holds its data as base64, so it is decoded to give the file the real SVG
        // bytes.
        file.write(QByteArray::fromBase64(QByteArray::fromStdString(svg_icon(3).get_base64())));
        file.close();
        // The answer for the file dialog must be waiting before the click, because the dialog is
        // opened by it.
        theme->open_file_answers.push_back(path);
        icon_button(QString::fromUtf8("Upload icon…"))->click();
        // Lets posted events run, so that the form has taken the icon before the caller looks at
        // it.
        support::deliver_events();
    }

    QTemporaryDir dir;
    std::unique_ptr<action_edit_widget> form;
    int changes = 0;
};

TEST_F(action_edit_widget_test, a_new_form_is_empty_without_icon_and_the_box_unchecked_and_disabled)
{
    EXPECT_EQ(describe(form->get_action_info()), " |  | no icon |  | menu");
    EXPECT_FALSE(check()->isEnabled());
    EXPECT_EQ(check()->text(), "Display in toolbar");
}

// Record -> form -> record.
struct round_trip_case {
    const char* name;
    quobit::text_action_info written;
    std::string read_back;
};

// The fixture already derives from the GoogleTest base class, so the parameter comes in through
// the interface and not through TestWithParam.
class form_round_trip : public action_edit_widget_test, public ::testing::WithParamInterface<round_trip_case> {};

TEST_P(form_round_trip, reads_back_what_was_written_and_emits_nothing)
{
    form->set_action_info(GetParam().written);
    EXPECT_EQ(describe(form->get_action_info()), GetParam().read_back);
    // A signal here would make filling the form look like an edit by the user to whoever listens.
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(check()->isEnabled(), GetParam().written.icon.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    records, form_round_trip,
    ::testing::Values(
        round_trip_case{"full", action_info(L"Enrich", svg_icon(1), L"Ctrl+E"),
                        describe(action_info(L"Enrich", svg_icon(1), L"Ctrl+E"))},
        round_trip_case{"icon_kept_out_of_the_toolbar", action_info(L"Quiet", svg_icon(2), L"Ctrl+Shift+K", false),
                        describe(action_info(L"Quiet", svg_icon(2), L"Ctrl+Shift+K", false))},
        // Without an icon the box cannot stay checked.
        round_trip_case{"flag_without_icon", action_info(L"Plain"), "Plain | Prompt of Plain | no icon |  | menu"},
        round_trip_case{"texts_untrimmed",
                        {L"  two  words ", L" line one\nline two \n", std::nullopt, L"", false},
                        "  two  words  |  line one\nline two \n | no icon |  | menu"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(action_edit_widget_test, a_saved_action_keeps_its_toolbar_flag_without_an_icon)
{
    // A saved action may carry the toolbar flag without having an icon. The form shows the box
    // checked but disabled, so that opening the action and reading it back does not lose the flag.
    const quobit::text_action saved(7, L"Plain", L"Prompt", std::nullopt, L"Ctrl+P", true);
    form->set_action(&saved);
    EXPECT_TRUE(check()->isChecked());
    EXPECT_FALSE(check()->isEnabled());
    EXPECT_TRUE(form->get_action_info().display_in_toolbar);

    // The same fields as a record: unchecked.
    form->set_action_info(info_of(saved));
    EXPECT_FALSE(check()->isChecked());
    EXPECT_FALSE(form->get_action_info().display_in_toolbar);

    // A null action empties the form, box included, just as clear() does.
    form->set_action(nullptr);
    EXPECT_EQ(describe(form->get_action_info()), " |  | no icon |  | menu");
    EXPECT_EQ(changes, 0);
}

TEST_F(action_edit_widget_test, clearing_empties_every_field_and_emits_nothing)
{
    form->set_action_info(action_info(L"Enrich", svg_icon(1), L"Ctrl+E"));
    form->clear();
    EXPECT_EQ(describe(form->get_action_info()), " |  | no icon |  | menu");
    EXPECT_FALSE(check()->isEnabled());
    EXPECT_EQ(changes, 0);
}

TEST_F(action_edit_widget_test, every_keystroke_in_name_or_prompt_is_one_change)
{
    form->set_action_info(action_info(L"A"));
    // Two keys make two changes and the three below bring the count to five. The cursor starts at
    // the end of the name but at the start of the prompt, which gives "Abc" and "xyzPrompt of A".
    QTest::keyClicks(field<QLineEdit>(), "bc");
    EXPECT_EQ(changes, 2);
    QTest::keyClicks(field<QPlainTextEdit>(), "xyz");
    EXPECT_EQ(changes, 5);
    EXPECT_EQ(describe(form->get_action_info()), "Abc | xyzPrompt of A | no icon |  | menu");
}

TEST_F(action_edit_widget_test, a_shortcut_records_one_key_combination)
{
    QKeySequenceEdit* edit = field<QKeySequenceEdit>();
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_K, Qt::ControlModifier);
    // A QKeySequenceEdit can gather several combinations into one sequence; here the second has to
    // replace the first, so "Ctrl+J" remains and not "Ctrl+K, Ctrl+J".
    QTest::keyClick(edit, Qt::Key_J, Qt::ControlModifier);
    EXPECT_EQ(form->get_action_info().shortcut, L"Ctrl+J");
    EXPECT_EQ(edit->keySequence().count(), 1);
    // A lower bound, because the number of signals per recorded combination is not fixed.
    EXPECT_GE(changes, 2);
}

TEST_F(action_edit_widget_test, uploading_an_icon_checks_the_box_and_clearing_unchecks_it_each_one_change)
{
    form->set_action_info(action_info(L"Plain"));
    upload_icon();
    // Setting the icon also enables and checks the box, yet that must not count as a second
    // change.
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(check()->isEnabled());
    EXPECT_TRUE(check()->isChecked());
    ASSERT_TRUE(form->get_action_info().icon.has_value());
    EXPECT_EQ(form->get_action_info().icon->get_format(), "svg");
    EXPECT_TRUE(form->get_action_info().display_in_toolbar);

    // The user may still keep it off the toolbar.
    check()->click();
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(form->get_action_info().display_in_toolbar);

    // The box was unchecked by hand just before, so this step shows that clearing disables it and
    // still sends a single signal.
    icon_button("Clear icon")->click();
    EXPECT_EQ(changes, 3);
    EXPECT_FALSE(check()->isEnabled());
    EXPECT_FALSE(check()->isChecked());
    EXPECT_EQ(describe(form->get_action_info()), "Plain | Prompt of Plain | no icon |  | menu");
}

TEST_F(action_edit_widget_test, is_fifty_x_wide)
{
    // Measured in the form's own font, so the width grows with it: if an x is 7 pixels wide, the
    // hint is 350.
    EXPECT_EQ(form->sizeHint().width(), 50 * form->fontMetrics().horizontalAdvance('x'));
}

} // namespace
} // namespace quobit::ui::test
