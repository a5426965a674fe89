#include "quobit/ui/desktop/desktop_list_edit_layout_widget.h"

#include "quobit/ui/widgets/image_icon.h"
#include "quobit/ui/widgets/list_widget.h"

#include <QAction>
#include <QHBoxLayout>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace quobit::ui::desktop {

namespace {

QWidget* expanding_spacer()
{
    auto* spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return spacer;
}

} // namespace

desktop_list_edit_layout_widget::desktop_list_edit_layout_widget(QWidget* editor) : list_edit_layout_widget(nullptr)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setHandleWidth(10);
    layout->addWidget(splitter);

    auto* container = new QWidget;
    container->setObjectName("listContainer");
    container->setBackgroundRole(QPalette::Base);
    container->setAutoFillBackground(true);
    container->setStyleSheet("QWidget#listContainer { border: 1px solid palette(mid); }");
    auto* container_layout = new QVBoxLayout(container);
    container_layout->setContentsMargins(1, 1, 1, 1);
    container_layout->setSpacing(0);

    items_list_ = new list_widget;
    items_list_->setFrameStyle(0);
    container_layout->addWidget(items_list_);

    toolbar_ = new QToolBar;
    toolbar_->setIconSize(QSize(24, 24));
    toolbar_->setMovable(false);
    toolbar_->setBackgroundRole(QPalette::Window);
    toolbar_->setAutoFillBackground(true);
    toolbar_->setStyleSheet("QToolBar { border: none; border-top: 1px solid palette(mid); }");
    container_layout->addWidget(toolbar_);

    toolbar_->addWidget(expanding_spacer());
    QAction* add = toolbar_->addAction(image_icon("add"), tr("Add"));
    remove_action_ = toolbar_->addAction(image_icon("remove"), tr("Remove"));
    move_up_action_ = toolbar_->addAction(image_icon("up"), tr("Move Up"));
    move_down_action_ = toolbar_->addAction(image_icon("down"), tr("Move Down"));
    spacer_action_ = toolbar_->addWidget(expanding_spacer());
    connect(add, &QAction::triggered, this, [this] { add_requested(); });
    connect(remove_action_, &QAction::triggered, this, [this] { remove_requested(); });
    connect(move_up_action_, &QAction::triggered, this, [this] { move_up_requested(); });
    connect(move_down_action_, &QAction::triggered, this, [this] { move_down_requested(); });

    splitter->addWidget(container);
    splitter->addWidget(editor);
    splitter->setCollapsible(0, false);
    splitter->setCollapsible(1, false);
}

QListWidget* desktop_list_edit_layout_widget::list()
{
    return items_list_;
}

void desktop_list_edit_layout_widget::set_remove_enabled(bool enabled)
{
    remove_action_->setEnabled(enabled);
}

void desktop_list_edit_layout_widget::add_action(const QIcon& icon, const QString& text,
                                                 std::function<void()> on_triggered)
{
    if (!separator_added_) {
        toolbar_->insertSeparator(spacer_action_);
        separator_added_ = true;
    }
    auto* action = new QAction(icon, text, toolbar_);
    connect(action, &QAction::triggered, this, [on_triggered = std::move(on_triggered)] {
        if (on_triggered)
            on_triggered();
    });
    toolbar_->insertAction(spacer_action_, action);
}

} // namespace quobit::ui::desktop
