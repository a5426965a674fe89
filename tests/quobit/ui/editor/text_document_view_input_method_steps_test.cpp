// Random steps of an input method among other input, near a line of
// megabytes that the editor holds in part: pre-edits, commits and selections
// of the input method, keys, presses, jumps of the scroll bar, edits that
// the input method does not make, the composition left open between them.
// After every step the text is what the steps made of it, the editor shows
// it, and a pre-edit is drawn at the caret alone, or nowhere.
//
// A run is replayed with its seed: PELKORA_INPUT_METHOD_SEED=N runs only
// that seed.

#include "tmvc/qt/native/cursor_for_range.h"
#include "utf/qt_conversion.h"
#include "utf/utf16.h"

#include "quobit/ui/editor/input_method_view_fixture.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QList>
#include <QPoint>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace quobit::ui::test {
namespace {

using tmvc::position;

class input_method_steps_test : public input_method_test {
protected:
    // Runs `steps` random steps from the seed, each checked; false once one
    // fails (the seed and the step are in the trace).
    bool run(unsigned seed, int steps)
    {
        random_.seed(seed);
        composing_.clear();
        for (int step = 0; step < steps; ++step) {
            SCOPED_TRACE(::testing::Message() << "seed " << seed << ", step " << step);
            const std::string what = one_step();
            SCOPED_TRACE(what);
            const ::testing::AssertionResult result = checked();
            if (!result) {
                ADD_FAILURE() << result.message();
                return false;
            }
        }
        return true;
    }

private:
    std::size_t pick(std::size_t below) { return std::uniform_int_distribution<std::size_t>(0, below - 1)(random_); }
    bool chance(int percent) { return int(pick(100)) < percent; }

    // Text of `length` units from letters, CJK and a pair of surrogates.
    QString some_text(std::size_t length)
    {
        static const std::vector<QString> parts = {QStringLiteral("a"),
                                                   QStringLiteral("k"),
                                                   QStringLiteral(" "),
                                                   QString::fromUtf8("\xe4\xbd\xa0"),
                                                   QString::fromUtf8("\xe5\xa5\xbd"),
                                                   QString::fromUtf8("\xf0\x9f\x98\x80")};
        QString made;
        while (std::size_t(made.size()) < length)
            made += parts[pick(parts.size())];
        return made;
    }

    // A place at or near the long line: in it, or on a line beside it.
    position some_place()
    {
        const auto& model = text().model;
        std::size_t line = long_line;
        if (chance(30))
            line = long_line - 12 + pick(25);
        const std::size_t length = model.line_length(line);
        std::size_t column = 0;
        const position caret = text().selection.caret();
        if (line == caret.line && chance(50)) {
            // Near the caret: within a few views of it.
            const std::size_t reach = 3000;
            const std::size_t from = caret.column > reach ? caret.column - reach : 0;
            column = std::min(length, from + pick(2 * reach + 1));
        } else {
            column = pick(length + 1);
        }
        if (utf::splits_pair(model.line(line), column))
            --column;
        return {line, column};
    }

    void send(QInputMethodEvent& event)
    {
        QApplication::sendEvent(&edit(), &event);
        (void)support::deliver_events();
    }

    // The selection goes, as a commit or a changed pre-edit takes it.
    void erase_selection()
    {
        const tmvc::range selected = text().controller.selection_range();
        const std::size_t from = offset_in(expected_, selected.start);
        expected_.erase(from, offset_in(expected_, selected.end) - from);
    }

    std::string one_step()
    {
        expected_ = text().get_text();
        caret_valid_ = false;
        const std::size_t kind = pick(100);
        if (kind < 18)
            return compose();
        if (kind < 30)
            return commit();
        if (kind < 44)
            return select_by_input_method();
        if (kind < 50)
            return end_composition();
        if (kind < 66)
            return key();
        if (kind < 76)
            return press();
        if (kind < 84)
            return jump();
        if (kind < 92)
            return edit_beside();
        return place_caret();
    }

    std::string compose()
    {
        const QString preedit = some_text(1 + pick(12));
        QList<QInputMethodEvent::Attribute> attributes;
        if (chance(50))
            attributes.push_back(
                QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, int(pick(std::size_t(preedit.size()) + 1)), 1));
        if (preedit != composing_)
            erase_selection();
        QInputMethodEvent event(preedit, attributes);
        send(event);
        composing_ = preedit;
        return "pre-edit of " + std::to_string(preedit.size()) + " units";
    }

    std::string commit()
    {
        const QString committed = some_text(1 + pick(4));
        const QString preedit = chance(30) ? some_text(1 + pick(4)) : QString();
        const position caret = text().selection.caret();
        const auto& line = text().model.line(caret.line);
        // Units before the caret replaced, none where a selection is or a
        // pair of surrogates would be cut.
        int replaced = 0;
        if (text().controller.selection_range().empty() && chance(30)) {
            replaced = int(std::min<std::size_t>(pick(4), caret.column));
            if (utf::splits_pair(line, caret.column - std::size_t(replaced)))
                replaced = 0;
        }
        erase_selection();
        const position start = text().controller.selection_range().start;
        const std::size_t at = offset_in(expected_, start) - std::size_t(replaced);
        expected_.replace(at, std::size_t(replaced), utf::to_wstring(committed));
        QInputMethodEvent event(preedit, {});
        event.setCommitString(committed, -replaced, replaced);
        send(event);
        composing_ = preedit;
        caret_ = {start.line, start.column - std::size_t(replaced) + std::size_t(committed.size())};
        caret_valid_ = true;
        return "commit of " + std::to_string(committed.size()) + " units over " + std::to_string(replaced)
            + ", then a pre-edit of " + std::to_string(preedit.size());
    }

    // A selection of the input method's, counted from the start of the text
    // it read around the caret: within that text, or far out of it, to the
    // line's ends and past them.
    std::string select_by_input_method()
    {
        const position caret = text().selection.caret();
        const std::size_t length = text().model.line_length(caret.line);
        const std::int64_t read = read_caret();
        const std::int64_t read_from = std::int64_t(caret.column) - read;
        std::int64_t start = 0;
        switch (pick(4)) {
        case 0:
            start = read - 20 + std::int64_t(pick(41));
            break;
        case 1:
            start = -read_from;
            break;
        case 2:
            start = std::int64_t(length) - read_from;
            break;
        default:
            start = read - 200000 + std::int64_t(pick(400001));
            break;
        }
        const int selected = int(pick(6));
        // A new pre-edit takes the selection away first; one that stays as
        // it is does not.
        const bool has_selection = !text().controller.selection_range().empty();
        const QString preedit = has_selection || chance(50) ? composing_ : some_text(1 + pick(5));
        if (preedit != composing_)
            erase_selection();
        QInputMethodEvent event(preedit,
                                {QInputMethodEvent::Attribute(QInputMethodEvent::Selection, int(start), selected)});
        send(event);
        composing_ = preedit;
        const auto at = [&](std::int64_t offset) {
            return position{caret.line,
                            std::size_t(std::clamp<std::int64_t>(read_from + offset, 0, std::int64_t(length)))};
        };
        EXPECT_EQ(text().selection.anchor(), at(start));
        EXPECT_EQ(text().selection.caret(), at(start + selected));
        return "the input method's selection from " + std::to_string(start) + ", " + std::to_string(selected)
            + " units, pre-edit of " + std::to_string(preedit.size());
    }

    std::string end_composition()
    {
        if (chance(50)) {
            // Nothing shown, committed or selected: what was composed goes.
            QInputMethodEvent event;
            send(event);
            composing_.clear();
            return "an empty event";
        }
        if (!composing_.isEmpty())
            erase_selection();
        QInputMethodEvent event(QString(), {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, 0, 1)});
        send(event);
        composing_.clear();
        return "the pre-edit ended";
    }

    std::string key()
    {
        static const std::vector<std::pair<Qt::Key, const char*>> keys = {
            {Qt::Key_Left, "Left"},     {Qt::Key_Right, "Right"},         {Qt::Key_Up, "Up"},
            {Qt::Key_Down, "Down"},     {Qt::Key_Home, "Home"},           {Qt::Key_End, "End"},
            {Qt::Key_A, "A"},           {Qt::Key_Backspace, "Backspace"}, {Qt::Key_PageDown, "Page Down"},
            {Qt::Key_PageUp, "Page Up"}};
        const auto& [code, name] = keys[pick(keys.size())];
        const bool shift = code != Qt::Key_A && code != Qt::Key_Backspace && chance(25);
        const position before = text().selection.caret();
        const bool selected = !text().controller.selection_range().empty();
        if (code == Qt::Key_A) {
            erase_selection();
            const position start = text().controller.selection_range().start;
            expected_.insert(offset_in(expected_, start), L"a");
            caret_ = {start.line, start.column + 1};
            caret_valid_ = true;
        }
        QTest::keyClick(&edit(), code, shift ? Qt::ShiftModifier : Qt::NoModifier);
        (void)support::deliver_events();
        if (code == Qt::Key_Backspace)
            expected_ = text().get_text();
        // A row up goes back in the text, a row down on.
        if (!selected && code == Qt::Key_Up) {
            EXPECT_LE(text().selection.caret(), before);
        }
        if (!selected && code == Qt::Key_Down) {
            EXPECT_GE(text().selection.caret(), before);
        }
        return std::string(shift ? "Shift+" : "") + name;
    }

    std::string press()
    {
        const QPoint point(int(pick(std::size_t(edit().viewport()->width()))),
                           int(pick(std::size_t(edit().viewport()->height()))));
        const position under = view->text_view()->position_under(point);
        const position caret = text().selection.caret();
        const QString composed = composing_;
        QTest::mouseClick(edit().viewport(), Qt::LeftButton, {}, point);
        // No input method takes the composition back here: it goes.
        composing_.clear();
        caret_ = under;
        caret_valid_ = true;
        return "a press at " + std::to_string(point.x()) + ", " + std::to_string(point.y()) + " on "
            + std::to_string(under.line) + ":" + std::to_string(under.column) + ", the caret at "
            + std::to_string(caret.line) + ":" + std::to_string(caret.column) + ", a pre-edit of "
            + std::to_string(composed.size()) + " units";
    }

    std::string jump()
    {
        QScrollBar& bar = *edit().verticalScrollBar();
        const position caret = text().selection.caret();
        const int to = chance(50) ? int(pick(std::size_t(bar.maximum()) + 1))
                                  : std::clamp(bar.value() + int(pick(4001)) - 2000, 0, bar.maximum());
        bar.setValue(to);
        (void)support::deliver_events();
        caret_ = caret;
        caret_valid_ = true;
        return "the scroll bar to " + std::to_string(to);
    }

    // An edit by another than the input method: an agent's insert or erase,
    // near the caret or far from it, or an Undo.
    std::string edit_beside()
    {
        if (chance(20)) {
            text().controller.undo();
            (void)support::deliver_events();
            expected_ = text().get_text();
            return "Undo";
        }
        const position at = some_place();
        if (chance(50)) {
            const std::wstring inserted = utf::to_wstring(some_text(1 + pick(6)));
            expected_.insert(offset_in(expected_, at), inserted);
            text().controller.insert_at(at, std::u16string(inserted.begin(), inserted.end()));
            (void)support::deliver_events();
            return "an insert of " + std::to_string(inserted.size()) + " units at " + std::to_string(at.line) + ":"
                + std::to_string(at.column);
        }
        const auto& line = text().model.line(at.line);
        std::size_t end = std::min(line.size(), at.column + 1 + pick(8));
        if (utf::splits_pair(line, end))
            ++end;
        const std::size_t from = offset_in(expected_, at);
        expected_.erase(from, end - at.column);
        text().controller.erase({at, {at.line, end}});
        (void)support::deliver_events();
        return "an erase of " + std::to_string(at.line) + ":" + std::to_string(at.column) + " to "
            + std::to_string(end);
    }

    std::string place_caret()
    {
        const position caret = some_place();
        const position anchor = chance(25) ? some_place() : caret;
        put_caret(caret, anchor);
        caret_ = caret;
        caret_valid_ = true;
        return "the caret to " + std::to_string(caret.line) + ":" + std::to_string(caret.column) + " from "
            + std::to_string(anchor.line) + ":" + std::to_string(anchor.column);
    }

    ::testing::AssertionResult checked()
    {
        if (text().get_text() != expected_) {
            const std::wstring now = text().get_text();
            const auto differ = std::mismatch(now.begin(), now.end(), expected_.begin(), expected_.end());
            return ::testing::AssertionFailure() << "the text differs from " << (differ.first - now.begin()) << " on ("
                                                 << now.size() << " units, " << expected_.size() << " expected)";
        }
        if (caret_valid_ && text().selection.caret() != caret_)
            return ::testing::AssertionFailure()
                << "the caret is at " << text().selection.caret().line << ":" << text().selection.caret().column
                << ", not " << caret_.line << ":" << caret_.column;
        if (::testing::Test::HasFailure())
            return ::testing::AssertionFailure() << "a check of the step failed";
        if (const auto shown = shows_text(); !shown)
            return shown;
        // The caret out of the window shows no pre-edit at all.
        if (!tmvc::qt::native::holds_position(*edit().document(), text().selection.caret())) {
            for (QTextBlock block = edit().document()->begin(); block.isValid(); block = block.next())
                if (!block.layout()->preeditAreaText().isEmpty())
                    return ::testing::AssertionFailure()
                        << "block " << block.blockNumber() << " shows a pre-edit, the caret out of the window";
            return ::testing::AssertionSuccess();
        }
        return shows_preedit_only_at_caret(composing_);
    }

    std::mt19937 random_;
    // What the input method composes, as the steps made it.
    QString composing_;
    std::wstring expected_;
    // Where a step that places the caret put it.
    position caret_;
    bool caret_valid_ = false;
};

TEST_F(input_method_steps_test, random_steps_keep_the_text_and_the_pre_edit_at_the_caret)
{
    open_long_text();
    std::vector<unsigned> seeds = {1, 2};
    if (const char* chosen = std::getenv("PELKORA_INPUT_METHOD_SEED"))
        seeds = {unsigned(std::strtoul(chosen, nullptr, 10))};
    for (const unsigned seed : seeds) {
        put_caret({long_line, long_length / 2}, {long_line, long_length / 2});
        if (!run(seed, 100))
            return;
    }
}

} // namespace
} // namespace quobit::ui::test
