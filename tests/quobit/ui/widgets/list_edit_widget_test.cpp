/*
 * Tests the widget that edits a list of values through a toolbar and an editor for the selected
 * entry. A small subclass uses texts as values and a line edit as editor, and supplies the hooks
 * that create, show and clear them. Most tests click toolbar actions by their text and then
 * compare the values, the selected row, the editor or the number of changed signals. Adding,
 * moving and removing by toolbar count as changes, while filling or clearing from code does not.
 */
#include "quobit/ui/widgets/list_edit_widget.h"

#include "support/ui/recording_ui_theme.h"

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QToolBar>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Values are texts; the editor is a line edit that shows the selected text.
class text_list : public quobit::ui::list_edit_widget {
public:
    // The delegation gives the line edit a name before the base class is constructed, so the same
    // pointer reaches both the base and editor.
    text_list() : text_list(new QLineEdit) {}

    QLineEdit* editor;
    int created = 0;

private:
    explicit text_list(QLineEdit* line) : list_edit_widget(line, nullptr), editor(line) {}

    QVariant get_editor_item() override { return editor->text(); }
    // Showing a value enables the editor and clear_editor disables it, so the tests can tell from
    // isEnabled whether an entry is loaded.
    void set_editor_item(const QVariant& value) override
    {
        editor->setText(value.toString());
        editor->setEnabled(true);
    }
    void clear_editor() override
    {
        editor->clear();
        editor->setEnabled(false);
    }
    QVariant create_item() override { return QString("New %1").arg(++created); }
    QString item_text(const QVariant& value) override { return value.toString(); }
};

class list_edit_widget_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        support::recording_ui_theme::install();
        // A plain member would be constructed before SetUp installs the theme.
        list = std::make_unique<text_list>();
        list->changed.connect([this] { ++changes; });
        toolbar = list->findChild<QToolBar*>();
        ASSERT_NE(toolbar, nullptr);
    }

    QAction* action(const QString& text) const
    {
        for (QAction* a : toolbar->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }

    // The text has to name an existing action, since action returns null otherwise.
    void trigger(const QString& text) { action(text)->trigger(); }

    std::vector<std::string> items() const
    {
        std::vector<std::string> result;
        for (const QVariant& v : list->get_items())
            result.push_back(v.toString().toStdString());
        return result;
    }

    void fill(std::initializer_list<const char*> values)
    {
        for (const char* v : values)
            list->add_item(QString(v));
    }

    std::unique_ptr<text_list> list;
    QToolBar* toolbar = nullptr;
    int changes = 0;
};

TEST_F(list_edit_widget_test, an_empty_list)
{
    EXPECT_FALSE(action("Remove")->isEnabled());
    // A move without a selected entry does nothing. Remove is disabled, and Qt ignores trigger on
    // a disabled action.
    trigger("Move Up");
    trigger("Move Down");
    trigger("Remove");
    EXPECT_EQ(changes, 0);

    trigger("Add");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(items(), (std::vector<std::string>{"New 1"}));
    EXPECT_EQ(list->list()->currentRow(), 0);
    EXPECT_EQ(list->editor->text(), "New 1");
    EXPECT_TRUE(list->editor->isEnabled());
    EXPECT_TRUE(action("Remove")->isEnabled());
}

TEST_F(list_edit_widget_test, filling_emits_nothing_and_selects_the_first)
{
    fill({"a", "b", "c"});
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(list->list()->currentRow(), 0);
    EXPECT_EQ(list->editor->text(), "a");

    list->list()->setCurrentRow(2);
    // Replaces value and text of row 2 alone, and emits nothing as it is called from code.
    list->set_current_item_value(QString("C"));
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(items(), (std::vector<std::string>{"a", "b", "C"}));
    EXPECT_EQ(list->list()->item(2)->text(), "C");

    // The name is "New 1" although three entries exist, as the counter advances in create_item and
    // not in add_item.
    trigger("Add");
    EXPECT_EQ(items(), (std::vector<std::string>{"a", "b", "C", "New 1"}));
    EXPECT_EQ(list->list()->currentRow(), 3);
    EXPECT_EQ(changes, 1);
}

TEST_F(list_edit_widget_test, moves_keep_the_moved_entry_selected_and_stop_at_the_ends)
{
    // Each step that moves an entry emits once: a b c becomes a c b and then c a b, two changes
    // with the moved entry at row 0. Down, down, up from row 0 gives b a c, b c a, b a c, which is
    // three changes ending at row 1. A step past an end emits nothing.
    const struct {
        const char* name;
        int start_row;
        std::vector<const char*> clicks;
        std::vector<std::string> expected;
        int expected_row;
        int expected_changes;
    } cases[] = {
        {"up twice from the bottom", 2, {"Move Up", "Move Up"}, {"c", "a", "b"}, 0, 2},
        {"up at the top", 0, {"Move Up"}, {"a", "b", "c"}, 0, 0},
        {"down at the bottom", 2, {"Move Down"}, {"a", "b", "c"}, 2, 0},
        {"down twice then up", 0, {"Move Down", "Move Down", "Move Up"}, {"b", "a", "c"}, 1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        list->clear();
        changes = 0;
        fill({"a", "b", "c"});
        list->list()->setCurrentRow(c.start_row);
        for (const char* click : c.clicks)
            trigger(click);
        EXPECT_EQ(items(), c.expected);
        EXPECT_EQ(list->list()->currentRow(), c.expected_row);
        EXPECT_EQ(changes, c.expected_changes);
    }

    list->clear();
    changes = 0;
    fill({"only"});
    trigger("Move Up");
    trigger("Move Down");
    EXPECT_EQ(changes, 0);
}

TEST_F(list_edit_widget_test, remove_loads_the_next_selection_or_clears_the_editor)
{
    fill({"a", "b"});
    list->list()->setCurrentRow(1);
    // Removing the bottom row moves the selection to row 0, and the editor has to follow from b to
    // a.
    trigger("Remove");
    EXPECT_EQ(items(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(list->editor->text(), "a");

    trigger("Remove");
    EXPECT_TRUE(items().empty());
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(list->editor->text().isEmpty());
    EXPECT_FALSE(list->editor->isEnabled());
    EXPECT_FALSE(action("Remove")->isEnabled());
}

TEST_F(list_edit_widget_test, clear_emits_nothing_and_clears_the_editor)
{
    fill({"a", "b"});
    list->clear();
    EXPECT_TRUE(items().empty());
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(list->editor->isEnabled());
    EXPECT_FALSE(action("Remove")->isEnabled());
}

TEST_F(list_edit_widget_test, values_follow_their_entries_when_the_list_reorders_them)
{
    fill({"a", "b", "c"});
    // What an internal drag does: the entry itself moves.
    QListWidgetItem* moved = list->list()->takeItem(0);
    // takeItem hands the entry over without deleting it, and insertItem gives it back. With a gone
    // the list is b c, so index 2 is the end.
    list->list()->insertItem(2, moved);
    EXPECT_EQ(items(), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(changes, 0);
}

TEST_F(list_edit_widget_test, further_actions_follow_one_separator_before_the_trailing_spacer)
{
    std::vector<std::string> triggered;
    list->add_action(QIcon(), "First", [&] { triggered.push_back("first"); });
    list->add_action(QIcon(), "Second", [&] { triggered.push_back("second"); });
    const QList<QAction*> actions = toolbar->actions();
    std::vector<std::string> layout;
    // A separator has no text either, so it has to be tested before the empty text that marks a
    // spacer.
    for (QAction* a : actions)
        layout.push_back(a->isSeparator() ? "|" : a->text().isEmpty() ? "spacer" : a->text().toStdString());
    EXPECT_EQ(layout,
              (std::vector<std::string>{"spacer", "Add", "Remove", "Move Up", "Move Down", "|", "First", "Second",
                                        "spacer"}));
    trigger("Second");
    EXPECT_EQ(triggered, std::vector<std::string>{"second"});
    EXPECT_EQ(changes, 0);
}

} // namespace
