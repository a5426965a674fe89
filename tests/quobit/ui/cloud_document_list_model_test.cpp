/*
 * Checks how the Qt list model mirrors a cloud document list: which indexes and roles it answers,
 * how long names are shortened, and which row signals it emits. The fixture puts cached items into
 * in-memory settings, builds the real list over two scripted storages, and sets the model on top
 * of that list. A change starts with a request on the list and completes when the test answers the
 * storage call it caused; then the model's rows and signals are compared. make() has to run before
 * anything else in a test, because list and model are null until then.
 */
#include "quobit/ui/cloud_document_list_model.h"

#include "quobit/documents/cloud_document_list.h"
#include "quobit/runtime/qt_string_converter.h"
#include "quobit/runtime/settings_list.h"
#include "support/in_memory_settings_storage.h"
#include "support/manual_event_queue.h"
#include "support/scripted_document_storage.h"
#include "utf/qt_conversion.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

template <class T>
using result = quobit::async::async_result<T>;

class cloud_document_list_model_test : public ::testing::Test {
protected:
    // Ids are the one-based positions as text, so make({L"A"}) stores "A" under id "1" and the
    // tests go on with "2" and "3" in create(). The settings are written before the list is
    // constructed, since the list takes its first items from that entry.
    void make(const std::vector<std::wstring>& names)
    {
        std::vector<quobit::document_storage_item> cached;
        for (std::size_t i = 0; i < names.size(); ++i)
            cached.push_back({std::to_wstring(i + 1), names[i], 1, ""});
        quobit::write_settings_list(settings, "document_list", cached);
        list = std::make_unique<quobit::cloud_document_list>(
            queue, settings, std::make_unique<support::scripted_document_storage>(storage, "primary"),
            std::make_unique<support::scripted_document_storage>(storage, "secondary"));
        model = std::make_unique<quobit::ui::cloud_document_list_model>(*list, nullptr);
    }

    QStringList rows() const
    {
        QStringList out;
        for (int r = 0; r < model->rowCount(); ++r)
            out << model->data(model->index(r, 0)).toString();
        return out;
    }

    // The call just made is the last one in the script, hence size() - 1. Answering it with an
    // empty first member and the item as the value completes the request, and the new row appears
    // at the end.
    void create(const std::wstring& name, const std::wstring& id)
    {
        list->create(name, {}, {}).release();
        storage.answer(storage.calls().size() - 1, result<quobit::document_storage_item>{{}, {{id, name, 2, ""}}});
    }

    // Goes by position, and later items move up: remove(1) on A, B, C leaves C in row 1.
    void remove(std::size_t index)
    {
        list->delete_document(list->get_items().at(index).get(), {}).release();
        storage.answer(storage.calls().size() - 1, result<bool>{{}, true});
    }

    quobit::qt_string_converter converter;
    support::manual_event_queue queue;
    quobit::test::in_memory_settings_storage settings;
    support::storage_script storage;
    // Declared before the model, which is built on a reference to it, so the model is destroyed
    // first. The queue, settings and script above outlive both.
    std::unique_ptr<quobit::cloud_document_list> list;
    std::unique_ptr<quobit::ui::cloud_document_list_model> model;
};

TEST_F(cloud_document_list_model_test, an_empty_list_has_no_valid_index)
{
    make({});
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_FALSE(model->index(0, 0).isValid());
    EXPECT_EQ(model->columnCount(), 1);
}

TEST_F(cloud_document_list_model_test, index_and_data_table)
{
    make({L"Notes", L"Pl\u00e4ne"});
    const QModelIndex first = model->index(0, 0);
    struct index_row {
        int row, column;
        bool under_first;
        bool valid;
    };
    // With two items, rows 0 and 1 are valid; 2 and -1 lie just outside either end, column 1 is
    // past the single column, and the last case asks for a child of an item, which a flat list
    // does not have.
    for (const auto& r :
         {index_row{0, 0, false, true}, index_row{1, 0, false, true}, index_row{2, 0, false, false},
          index_row{-1, 0, false, false}, index_row{0, 1, false, false}, index_row{0, 0, true, false}}) {
        // Packs the case into one number for the failure text: row 1 gives 100, row -1 gives -100,
        // and the case under the first item gives 1.
        SCOPED_TRACE(r.row * 100 + r.column * 10 + r.under_first);
        const QModelIndex index = model->index(r.row, r.column, r.under_first ? first : QModelIndex());
        EXPECT_EQ(index.isValid(), r.valid);
        if (r.valid) {
            // Indexes carry just a row and a column; the item behind one is found with
            // get_item(row).
            EXPECT_EQ(index.internalPointer(), nullptr);
            EXPECT_FALSE(model->parent(index).isValid());
        }
    }
    EXPECT_EQ(model->rowCount(first), 0);
    EXPECT_EQ(model->columnCount(first), 0);
    const QModelIndex second = model->index(1, 0);
    EXPECT_EQ(model->data(second, Qt::DisplayRole).toString(), "Pl\u00e4ne");
    EXPECT_EQ(model->data(second, Qt::EditRole).toString(), "Pl\u00e4ne");
    for (int role : {int(Qt::ToolTipRole), int(Qt::DecorationRole), int(Qt::UserRole), int(Qt::FontRole)}) {
        EXPECT_FALSE(model->data(second, role).isValid()) << role;
    }
    // 33 is Qt::ItemIsSelectable (1) plus Qt::ItemIsEnabled (32). Without Qt::ItemIsEditable a
    // view offers no in-place editor, although the model answers EditRole.
    EXPECT_EQ(int(model->flags(second)), 33);
    EXPECT_EQ(model->get_item(1), list->get_items().at(1).get());
}

TEST_F(cloud_document_list_model_test, long_names_are_cut_for_display_only)
{
    const std::wstring pair = L"\xD83D\xDE00"; // one character outside the BMP, two units
    struct name_case {
        const char* what;
        std::wstring name;
        QString shown;
    };
    // The cut keeps 1000 UTF-16 units and adds one ellipsis. After 999 letters the pair fills
    // units 1000 and 1001, so a plain cut would leave half a character; the whole pair is dropped
    // and 999 letters remain. After 998 letters the pair ends exactly at unit 1000 and stays.
    const std::vector<name_case> cases = {
        {"at the limit", std::wstring(1000, L'a'), QString(1000, 'a')},
        {"one over", std::wstring(1001, L'a'), QString(1000, 'a') + QChar(0x2026)},
        {"far over", std::wstring(100000, L'b'), QString(1000, 'b') + QChar(0x2026)},
        {"a pair across the cut", std::wstring(999, L'c') + pair + L"d", QString(999, 'c') + QChar(0x2026)},
        {"a pair before the cut", std::wstring(998, L'c') + pair + L"d",
         QString(998, 'c') + utf::to_qstring(pair) + QChar(0x2026)},
    };
    std::vector<std::wstring> names;
    for (const name_case& c : cases)
        names.push_back(c.name);
    make(names);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const QModelIndex index = model->index(static_cast<int>(i), 0);
        EXPECT_EQ(model->data(index, Qt::DisplayRole).toString(), cases[i].shown);
        EXPECT_EQ(model->data(index, Qt::EditRole).toString(), utf::to_qstring(cases[i].name));
    }
}

TEST_F(cloud_document_list_model_test, follows_added_removed_and_changed_items)
{
    make({L"A"});
    // The spies are attached after make(), so the cached row is not counted and the two create()
    // calls account for both insertions.
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    create(L"B", L"2");
    create(L"C", L"3");
    EXPECT_EQ(rows(), QStringList({"A", "B", "C"}));
    EXPECT_EQ(inserted.size(), 2);
    remove(1);
    EXPECT_EQ(rows(), QStringList({"A", "C"}));
    ASSERT_EQ(removed.size(), 1);
    // The arguments of rowsRemoved are parent, first and last, so argument 1 is the first removed
    // row.
    EXPECT_EQ(removed.at(0).at(1).toInt(), 1);

    list->update(list->get_items().at(1).get(), L"C2", "", {}).release();
    storage.answer(storage.calls().size() - 1, result<bool>{{}, true});
    EXPECT_EQ(rows(), QStringList({"A", "C2"}));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex(), model->index(1, 0));
    EXPECT_EQ(changed.at(0).at(1).toModelIndex(), model->index(1, 0));
    EXPECT_EQ(changed.at(0).at(2).value<QList<int>>(), QList<int>({Qt::DisplayRole, Qt::EditRole}));

    // Signals for an item the model does not hold change nothing.
    quobit::cloud_document_list_item stranger{L"9", L"X", 0, ""};
    list->item_removed(&stranger);
    list->item_changed(&stranger);
    EXPECT_EQ(rows(), QStringList({"A", "C2"}));
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(changed.size(), 1);
}

} // namespace
