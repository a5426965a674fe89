#include "quobit/ui/widgets/list_widget.h"

#include <QDragMoveEvent>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Drags over a shown list of three entries, the first or the last current.
class list_widget_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        list.resize(200, 300);
        for (const char* text : {"a", "b", "c"})
            list.addItem(text);
        // Plain drag and drop: the view then accepts the drag without a QDrag
        // of its own behind it, which an internal move would ask for.
        list.setDragDropMode(QAbstractItemView::DragDrop);
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        mime.reset(list.model()->mimeData({list.model()->index(0, 0)}));
    }

    bool accepted_over(QPoint at)
    {
        const Qt::DropActions actions = Qt::MoveAction | Qt::CopyAction;
        QDragEnterEvent enter(at, actions, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list.viewport(), &enter);
        QDragMoveEvent event(at, actions, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list.viewport(), &event);
        return event.isAccepted();
    }

    // Near the top edge: a drop above the entry, which a list accepts.
    QPoint centre_of(int row) const { return list.visualItemRect(list.item(row)).topLeft() + QPoint(5, 1); }
    QPoint below_the_end() const { return list.visualItemRect(list.item(2)).bottomLeft() + QPoint(5, 40); }

    quobit::ui::list_widget list;
    std::unique_ptr<QMimeData> mime;
};

TEST_F(list_widget_test, refuses_drops_that_would_not_change_the_order)
{
    list.setCurrentRow(0);
    EXPECT_FALSE(accepted_over(centre_of(1))) << "directly below the current entry";
    EXPECT_TRUE(accepted_over(centre_of(0))) << "its own row";
    EXPECT_TRUE(accepted_over(centre_of(2)));

    list.setCurrentRow(2);
    EXPECT_FALSE(accepted_over(below_the_end())) << "the last entry below the end";
    EXPECT_TRUE(accepted_over(centre_of(0)));
}

} // namespace
