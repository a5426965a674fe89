#include "quobit/ui/text_action_menu_widget.h"

#include "quobit/ui/image_icon.h"
#include "quobit/ui/text_document_context_menu.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionMenuItem>
#include <QToolButton>

namespace quobit::ui {

namespace {

// Room for the edit and the delete button beside the item's text.
constexpr int buttons_width = 52;
// Gap between the buttons and the shortcut column.
constexpr int shortcut_gap = 25;

QToolButton* make_button(const char* icon)
{
    auto* button = new QToolButton;
    button->setIcon(image_icon(QString::fromLatin1(icon)));
    button->setIconSize(QSize(16, 16));
    button->setAutoRaise(true);
    return button;
}

} // namespace

text_action_menu_widget::text_action_menu_widget(QAction* action, text_document_context_menu* menu, QWidget* parent)
    : QWidget(parent), action_(action), menu_(menu)
{
    QStyleOptionMenuItem option;
    option.initFrom(this);
    setFixedHeight(
        style()->sizeFromContents(QStyle::CT_MenuItem, &option, QSize(0, fontMetrics().height()), nullptr).height());

    layout_ = new QHBoxLayout(this);
    layout_->setSpacing(0);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->addStretch();
    edit_button_ = make_button("edit-16");
    layout_->addWidget(edit_button_);
    delete_button_ = make_button("delete-trash-16");
    layout_->addWidget(delete_button_);

    connect(edit_button_, &QToolButton::clicked, this, [this] { edit_requested(); });
    connect(delete_button_, &QToolButton::clicked, this, [this] { delete_requested(); });
    // Return on the highlighted entry: the menu triggers the action itself.
    connect(action_, &QAction::triggered, this, [this] { triggered(); });
}

// The buttons are children and go with the QWidget part, after the signals.
text_action_menu_widget::~text_action_menu_widget()
{
    disconnect(edit_button_, nullptr, this, nullptr);
    disconnect(delete_button_, nullptr, this, nullptr);
    disconnect(action_, nullptr, this, nullptr);
}

QSize text_action_menu_widget::sizeHint() const
{
    QStyleOptionMenuItem option;
    menu_->initStyleOption(&option, action_);
    const QRect text_rect =
        option.fontMetrics.boundingRect(QRect(), Qt::TextSingleLine | Qt::TextShowMnemonic, action_->text());
    const QSize size = style()->sizeFromContents(QStyle::CT_MenuItem, &option,
                                                 QSize(text_rect.width(), option.fontMetrics.height()), nullptr);
    return {size.width() + buttons_width, size.height()};
}

void text_action_menu_widget::mouseReleaseEvent(QMouseEvent* event)
{
    // Handled here whatever the button: passed on to the menu, the release
    // would make it trigger the action, which asks to run it (once more).
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint position = event->position().toPoint();
    if (!edit_button_->geometry().contains(position) && !delete_button_->geometry().contains(position))
        triggered();
}

void text_action_menu_widget::enterEvent(QEnterEvent* event)
{
    // Highlighted like a plain item; keyboard navigation goes on from here.
    menu_->setActiveAction(action_);
    QWidget::enterEvent(event);
}

void text_action_menu_widget::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
}

void text_action_menu_widget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionMenuItem option;
    menu_->initStyleOption(&option, action_);
    option.rect = rect();
    style()->drawControl(QStyle::CE_MenuItem, &option, &painter, this);
}

void text_action_menu_widget::showEvent(QShowEvent* event)
{
    QStyleOptionMenuItem option;
    menu_->initStyleOption(&option, action_);
    // The buttons stand left of the shortcut column.
    layout_->setContentsMargins(0, 0, option.reservedShortcutWidth + shortcut_gap, 0);
    QWidget::showEvent(event);
}

} // namespace quobit::ui
