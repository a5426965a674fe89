#include "quobit/ui/open_documents/document_tab_bar.h"
#include "quobit/ui/open_documents/document_tab_widget.h"
#include "quobit/ui/widgets/image_icon.h"

#include "support/ui/event_count.h"
#include "support/ui/recording_ui_theme.h"

#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using quobit::ui::document_tab_bar;

void send_mouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

class document_tab_bar_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        support::recording_ui_theme::install();
        bar = std::make_unique<document_tab_bar>(nullptr);
        bar->resize(800, 40);
    }

    // Tabs "A", "B", ... with the given current index (the first tab starts current).
    void add_tabs(int n, int current)
    {
        for (int i = 0; i < n; ++i)
            bar->add_tab(QString(QChar('A' + i)));
        bar->set_current_index(current);
        bar->show();
        bar->adjustSize();
        bar->resize(800, bar->height());
        QApplication::processEvents();
    }

    std::vector<int> changes(const QSignalSpy& spy)
    {
        std::vector<int> out;
        for (const auto& args : spy)
            out.push_back(args.at(0).toInt());
        return out;
    }

    QString texts()
    {
        QString out;
        for (int i = 0; i < bar->count(); ++i)
            out += bar->tab(i)->text();
        return out;
    }

    int selected_tabs()
    {
        int n = 0;
        for (int i = 0; i < bar->count(); ++i)
            n += bar->tab(i)->is_selected() ? 1 : 0;
        return n;
    }

    // Press on tab `from`, move by `dx` within it, release.
    void click(int index, int dx = 0)
    {
        QWidget* body = bar->tab(index)->body();
        const QPoint start(5, body->height() / 2);
        send_mouse(body, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        if (dx != 0)
            send_mouse(body, QEvent::MouseMove, start + QPoint(dx, 0), Qt::NoButton, Qt::LeftButton);
        send_mouse(body, QEvent::MouseButtonRelease, start + QPoint(dx, 0), Qt::LeftButton, Qt::NoButton);
    }

    // Starts a drag on tab `from` and moves the pointer over the middle of tab `to` in one step.
    void drag(int from, int to)
    {
        QWidget* body = bar->tab(from)->body();
        const QPoint start(5, body->height() / 2);
        send_mouse(body, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        send_mouse(body, QEvent::MouseMove, start + QPoint(QApplication::startDragDistance() + 1, 0), Qt::NoButton,
                   Qt::LeftButton);
        const QPoint target = bar->tab(to)->mapTo(bar.get(), bar->tab(to)->rect().center());
        send_mouse(bar.get(), QEvent::MouseMove, target, Qt::NoButton, Qt::LeftButton);
        send_mouse(bar.get(), QEvent::MouseButtonRelease, target, Qt::LeftButton, Qt::NoButton);
    }

    std::unique_ptr<document_tab_bar> bar;
};

// Cloud document names are the service's text: one that looks like markup is
// shown as typed, when the tab is made and after a rename.
TEST_F(document_tab_bar_test, a_name_that_looks_like_markup_is_shown_as_typed)
{
    const QString names[] = {"<b>Plan</b>", "<img src=\"x.png\">"};
    bar->add_tab(names[0]);
    auto* label = bar->tab(0)->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        bar->set_tab_text(0, name);
        EXPECT_EQ(bar->tab(0)->text(), name);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
}

TEST_F(document_tab_bar_test, first_tab_becomes_current_later_ones_do_not)
{
    QSignalSpy spy(bar.get(), &document_tab_bar::current_changed);
    EXPECT_EQ(bar->add_tab("A"), 0);
    EXPECT_EQ(bar->add_tab("B"), 1);
    EXPECT_EQ(changes(spy), std::vector<int>{0});
    EXPECT_EQ(bar->current_index(), 0);
    EXPECT_TRUE(bar->tab(0)->is_selected());
    EXPECT_FALSE(bar->tab(1)->is_selected());
}

TEST_F(document_tab_bar_test, remove_always_reports_the_tab_that_is_current_afterwards)
{
    struct row {
        int count, current, removed;
        int expected_current;
        QString remaining;
    };
    const row rows[] = {
        {3, 1, 0, 1, "BC"}, // before the current one: the number stays, now C's
        {3, 1, 1, 1, "AC"}, // the current one: the next tab takes its number
        {3, 2, 2, 1, "AB"}, // the current last one: the new last one
        {3, 0, 2, 0, "AB"}, // after the current one
        {1, 0, 0, -1, ""}, // the only one
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.count * 100 + r.current * 10 + r.removed);
        SetUp();
        add_tabs(r.count, r.current);
        QSignalSpy spy(bar.get(), &document_tab_bar::current_changed);
        bar->remove_tab(r.removed);
        EXPECT_EQ(changes(spy), std::vector<int>{r.expected_current});
        EXPECT_EQ(bar->current_index(), r.expected_current);
        EXPECT_EQ(texts(), r.remaining);
        EXPECT_EQ(selected_tabs(), r.expected_current < 0 ? 0 : 1);
        if (r.expected_current >= 0) {
            EXPECT_TRUE(bar->tab(r.expected_current)->is_selected());
        }
    }
}

TEST_F(document_tab_bar_test, selecting_the_current_tab_again_emits_nothing)
{
    add_tabs(3, 1);
    QSignalSpy spy(bar.get(), &document_tab_bar::current_changed);
    bar->set_current_index(1);
    click(1);
    EXPECT_TRUE(spy.isEmpty());
    bar->set_current_index(2);
    EXPECT_EQ(changes(spy), std::vector<int>{2});
    EXPECT_FALSE(bar->tab(1)->is_selected());
    EXPECT_TRUE(bar->tab(2)->is_selected());
}

TEST_F(document_tab_bar_test, small_moves_click_larger_moves_drag)
{
    const int distance = QApplication::startDragDistance();
    struct row {
        int dx;
        bool activates;
    };
    for (const row r : {row{0, true}, row{distance, true}, row{distance + 1, false}}) {
        SCOPED_TRACE(r.dx);
        SetUp();
        add_tabs(3, 0);
        QSignalSpy current(bar.get(), &document_tab_bar::current_changed);
        QSignalSpy dragged(bar->tab(2), &quobit::ui::document_tab_widget::drag_started);
        click(2, r.dx);
        EXPECT_EQ(bar->current_index(), r.activates ? 2 : 0);
        EXPECT_EQ(current.size(), r.activates ? 1 : 0);
        EXPECT_EQ(dragged.size(), r.activates ? 0 : 1);
        if (!r.activates) {
            // The bar holds the drag; its release ends it without activating.
            send_mouse(bar.get(), QEvent::MouseButtonRelease, QPoint(1, 1), Qt::LeftButton, Qt::NoButton);
            EXPECT_EQ(bar->current_index(), 0);
        }
    }
}

TEST_F(document_tab_bar_test, other_buttons_do_nothing)
{
    add_tabs(2, 0);
    QSignalSpy spy(bar.get(), &document_tab_bar::current_changed);
    QWidget* body = bar->tab(1)->body();
    for (auto button : {Qt::RightButton, Qt::MiddleButton}) {
        send_mouse(body, QEvent::MouseButtonPress, QPoint(5, 5), button, button);
        send_mouse(body, QEvent::MouseButtonRelease, QPoint(5, 5), button, Qt::NoButton);
    }
    EXPECT_TRUE(spy.isEmpty());
    EXPECT_EQ(bar->current_index(), 0);
}

TEST_F(document_tab_bar_test, a_drag_moves_the_tab_in_one_jump_and_keeps_the_current_tab)
{
    struct row {
        int current, from, to;
        QString order;
        int expected_current;
    };
    const row rows[] = {
        {0, 0, 3, "BCDA", 3}, // the current tab itself
        {2, 0, 3, "BCDA", 1}, // across the current tab to the right
        {1, 3, 0, "DABC", 2}, // across the current tab to the left
        {3, 0, 1, "BACD", 3}, // not touching the current tab
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.order.toStdString());
        SetUp();
        add_tabs(4, r.current);
        QSignalSpy moved(bar.get(), &document_tab_bar::tab_moved);
        QSignalSpy current(bar.get(), &document_tab_bar::current_changed);
        drag(r.from, r.to);
        ASSERT_EQ(moved.size(), 1);
        EXPECT_EQ(moved.at(0).at(0).toInt(), r.from);
        EXPECT_EQ(moved.at(0).at(1).toInt(), r.to);
        EXPECT_EQ(texts(), r.order);
        EXPECT_EQ(bar->current_index(), r.expected_current);
        EXPECT_TRUE(bar->tab(r.expected_current)->is_selected());
        EXPECT_TRUE(current.isEmpty());
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
        // A click on the dragged tab afterwards makes it current.
        click(r.to);
        EXPECT_EQ(bar->current_index(), r.to);
    }
}

TEST_F(document_tab_bar_test, close_button_and_close_all_report_by_index)
{
    add_tabs(3, 0);
    QSignalSpy close(bar.get(), &document_tab_bar::tab_close_requested);
    QSignalSpy close_all(bar.get(), &document_tab_bar::close_all_requested);
    bar->tab(2)->close_button()->click();
    bar->toolbar()->actions().at(0)->trigger();
    ASSERT_EQ(close.size(), 1);
    EXPECT_EQ(close.at(0).at(0).toInt(), 2);
    EXPECT_EQ(close_all.size(), 1);
    EXPECT_EQ(bar->toolbar()->actions().at(0)->toolTip(), "Close All");
    EXPECT_EQ(bar->count(), 3);
}

TEST_F(document_tab_bar_test, modified_tab_shows_a_dot_unless_hovered)
{
    add_tabs(1, 0);
    auto* tab = bar->tab(0);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(tab, &leave); // wherever the platform's pointer is
    EXPECT_EQ(tab->close_icon_name(), "close");
    bar->set_tab_modified(0, true);
    EXPECT_EQ(tab->close_icon_name(), "dot-filled");
    // The button shows the icon of that name.
    QToolButton* button = nullptr;
    for (auto* candidate : tab->findChildren<QToolButton*>())
        if (candidate->objectName() != "qt_toolbar_ext_button")
            button = candidate;
    ASSERT_NE(button, nullptr);
    const auto image = [](const QIcon& icon) {
        return icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    EXPECT_EQ(image(button->icon()), image(quobit::ui::image_icon("dot-filled")));
    EXPECT_NE(image(button->icon()), image(quobit::ui::image_icon("close")));
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(tab->mapToGlobal(QPoint(2, 2))));
    QApplication::sendEvent(tab, &enter);
    EXPECT_EQ(tab->close_icon_name(), "close");
    QApplication::sendEvent(tab, &leave);
    EXPECT_EQ(tab->close_icon_name(), "dot-filled");
    bar->set_tab_modified(0, false);
    EXPECT_EQ(tab->close_icon_name(), "close");
    EXPECT_EQ(image(button->icon()), image(quobit::ui::image_icon("close")));
    bar->set_tab_text(0, "renamed");
    EXPECT_EQ(tab->text(), "renamed");
}

// The mark changes with every edit and every undo: it repaints the button
// alone, drawn in its tab's colour, selected or not.
TEST_F(document_tab_bar_test, the_modified_mark_repaints_only_its_button)
{
    add_tabs(2, 0);
    for (int index : {0, 1}) {
        SCOPED_TRACE(index);
        auto* tab = bar->tab(index);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(tab, &leave); // wherever the platform's pointer is
        QToolButton* button = tab->close_button();
        EXPECT_EQ(button->backgroundRole(), tab->backgroundRole());
        support::event_count tab_paints(*tab, QEvent::Paint);
        support::event_count body_paints(*tab->body(), QEvent::Paint);
        support::event_count button_paints(*button, QEvent::Paint);
        for (bool modified : {true, false, true, false}) {
            bar->set_tab_modified(index, modified);
            QApplication::processEvents();
        }
        EXPECT_GT(button_paints.count, 0);
        EXPECT_EQ(body_paints.count, 0);
        EXPECT_EQ(tab_paints.count, 0);
    }
    bar->set_current_index(1);
    EXPECT_EQ(bar->tab(1)->close_button()->backgroundRole(), QPalette::Base);
    EXPECT_EQ(bar->tab(0)->close_button()->backgroundRole(), QPalette::Window);
}

// The strip is worked with the mouse only: a focusable part would catch the
// focus of a closed editor, and the next keys would go nowhere.
TEST_F(document_tab_bar_test, nothing_in_the_bar_takes_the_focus)
{
    add_tabs(3, 1);
    EXPECT_EQ(bar->focusPolicy(), Qt::NoFocus);
    for (QWidget* child : bar->findChildren<QWidget*>()) {
        EXPECT_EQ(child->focusPolicy(), Qt::NoFocus) << child->metaObject()->className();
    }
}

// The strip grows on a later turn than the tab that is added and made
// current at once; the current tab is shown once the strip has its size, and
// again whenever the bar's width changes.
TEST_F(document_tab_bar_test, the_current_tab_is_scrolled_into_view_once_the_strip_has_its_size)
{
    bar->resize(400, 40);
    bar->show();
    QApplication::processEvents();
    auto* area = bar->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    const auto current_in_view = [&] {
        QWidget* tab = bar->tab(bar->current_index());
        const QRect rect(tab->mapTo(area->viewport(), QPoint(0, 0)), tab->size());
        return area->viewport()->rect().contains(rect);
    };
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        bar->set_current_index(bar->add_tab(QStringLiteral("Report number %1").arg(i + 1)));
        support::deliver_events();
        EXPECT_TRUE(current_in_view());
    }
    ASSERT_GT(area->widget()->width(), area->viewport()->width()) << "the tabs must not all fit for this test";
    bar->set_current_index(0);
    support::deliver_events();
    EXPECT_TRUE(current_in_view());
    bar->set_current_index(7);
    bar->resize(250, 40);
    support::deliver_events();
    EXPECT_TRUE(current_in_view());
    // Removing the current last tab makes the one before it current, in view.
    bar->remove_tab(7);
    support::deliver_events();
    EXPECT_EQ(bar->current_index(), 6);
    EXPECT_TRUE(current_in_view());
}

} // namespace

// A very long file name once made a tab wider than the window: the other tabs
// and the tab's own close button (which is also the modified dot) went out of
// sight. The name is shown elided, whole in the tab's tool tip, and the tab
// keeps a width a user can live with.
TEST_F(document_tab_bar_test, a_long_name_is_elided_and_its_tab_keeps_the_others_and_its_button_in_sight)
{
    const QString names[] = {
        QString(200, QChar('w')),
        QStringLiteral("Minutes of the  meeting ").repeated(8) + QStringLiteral("final.txt"),
        QString(200, QChar(0x5831)), // wide characters of another script
        QStringLiteral("<b>bold</b> & <i>").repeated(12),
    };
    const auto in_view = [this](QWidget* widget) {
        auto* viewport = bar->findChild<QScrollArea*>()->viewport();
        const QRect rect(widget->mapTo(viewport, QPoint(0, 0)), widget->size());
        return widget->isVisible() && viewport->rect().contains(rect);
    };
    const auto shown_tip = [](const QWidget* tab) {
        QTextDocument document;
        document.setHtml(tab->toolTip());
        return document.toPlainText();
    };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        bar = std::make_unique<document_tab_bar>(nullptr);
        bar->resize(800, 40);
        add_tabs(1, 0);
        bar->set_current_index(bar->add_tab(name));
        bar->add_tab(QStringLiteral("Last"));
        bar->set_tab_modified(1, true);
        support::deliver_events();

        auto* tab = bar->tab(1);
        auto* label = tab->findChild<QLabel*>();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(tab->text(), name);
        EXPECT_NE(label->text(), name);
        EXPECT_TRUE(label->text().contains(QChar(0x2026)));
        EXPECT_EQ(shown_tip(tab), name);
        EXPECT_LT(tab->width(), 400);
        // All three tabs fit the 800-px bar, and the dot says "modified".
        for (int i = 0; i < bar->count(); ++i)
            EXPECT_TRUE(in_view(bar->tab(i))) << "tab " << i;
        EXPECT_TRUE(in_view(tab->close_button()));
        EXPECT_EQ(tab->close_icon_name(), "dot-filled");

        // Renamed to a short name, the tab shows it whole and needs no tip.
        bar->set_tab_text(1, QStringLiteral("Short"));
        EXPECT_EQ(label->text(), "Short");
        EXPECT_TRUE(tab->toolTip().isEmpty());
        bar->set_tab_text(1, name);
        EXPECT_EQ(shown_tip(tab), name);
    }
}
