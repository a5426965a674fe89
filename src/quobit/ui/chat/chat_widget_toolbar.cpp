/*
 * Builds the strip once in the constructor and afterwards changes only its state. The Send button
 * and trigger_send share one QAction, so enabling or disabling that action governs both ways to
 * send. The access button takes its icon and texts from a table indexed by the access mode.
 * Picking a menu entry only emits doc_access_mode_selected; the button keeps its look until
 * set_doc_access_mode is called.
 */
#include "quobit/ui/chat/chat_widget_toolbar.h"

#include "quobit/ui/widgets/image_icon.h"
#include "quobit/ui/widgets/ui_theme.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

namespace quobit::ui {

namespace {

struct access_display {
    const char* icon;
    const char* text;
    const char* tool_tip;
};

// The numeric value of doc_access_mode is the index, so the rows must stay in the order of the
// enum's values. The texts are only marked for translation here; QWidget::tr translates them where
// they are used, hence the "QWidget" context.
const access_display access_displays[] = {
    {"document-off", QT_TRANSLATE_NOOP("QWidget", "No document access"),
     QT_TRANSLATE_NOOP("QWidget", "Document access: No")},
    {"document-16", QT_TRANSLATE_NOOP("QWidget", "Read document"),
     QT_TRANSLATE_NOOP("QWidget", "Document access: Read")},
    {"document-edit-16", QT_TRANSLATE_NOOP("QWidget", "Write document"),
     QT_TRANSLATE_NOOP("QWidget", "Document access: Write")},
};

} // namespace

chat_widget_toolbar::chat_widget_toolbar() : QWidget(nullptr)
{
    setObjectName("chat_widget_toolbar");
    setStyleSheet(
        QString("#chat_widget_toolbar { border-top: 1px solid %1; }").arg(ui_theme::instance().border_color().name()));
    const int m = style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing) / 2;
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(m, 0, m, 0);
    layout->setSpacing(0);

    auto* toolbar = new QToolBar;
    layout->addWidget(toolbar, 1);
    toolbar->setIconSize(QSize(16, 16));

    access_button_ = new QToolButton;
    access_button_->setAutoRaise(true);
    access_button_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    access_button_->setFont(ui_theme::instance().small_font());
    // Needs access_button_ to exist; gives the button a look before a mode is set from outside.
    set_doc_access_mode(text::doc_access_mode::none, true);
    toolbar->addWidget(access_button_);

    access_menu_ = new QMenu(access_button_);
    // The write row is not offered for picking, though set_doc_access_mode can show it.
    for (auto mode : {text::doc_access_mode::none, text::doc_access_mode::read}) {
        const access_display& d = access_displays[static_cast<int>(mode)];
        QAction* entry = access_menu_->addAction(image_icon(d.icon), QWidget::tr(d.text));
        connect(entry, &QAction::triggered, this, [this, mode] { doc_access_mode_selected(mode); });
    }
    connect(access_button_, &QToolButton::clicked, this,
            [this] { access_menu_->exec(access_button_->mapToGlobal(QPoint(0, access_button_->rect().bottom()))); });

    // Send starts disabled and stays so until set_send_enabled(true).
    send_action_ = new QAction(QWidget::tr("Send"), this);
    send_action_->setIcon(image_icon("send"));
    send_action_->setEnabled(false);
    connect(send_action_, &QAction::triggered, this, [this] { send_requested(); });

    auto* send_button = new QToolButton;
    send_button->setDefaultAction(send_action_);
    send_button->setAutoRaise(true);
    layout->addWidget(send_button, 0);
    send_button->setIconSize(QSize(24, 24));
}

chat_widget_toolbar::~chat_widget_toolbar() = default;

void chat_widget_toolbar::set_send_enabled(bool enabled)
{
    send_action_->setEnabled(enabled);
}

void chat_widget_toolbar::trigger_send()
{
    send_action_->activate(QAction::Trigger);
}

void chat_widget_toolbar::set_doc_access_mode(text::doc_access_mode mode, bool enabled)
{
    access_button_->setEnabled(enabled);
    const int index = static_cast<int>(mode);
    // Keeps the index inside the three rows: for a value of 3 the button shows the previous mode,
    // with `enabled` already applied.
    if (index < 0 || index > 2)
        return;
    const access_display& d = access_displays[index];
    access_button_->setIcon(image_icon(d.icon));
    access_button_->setText(QWidget::tr(d.text));
    access_button_->setToolTip(QWidget::tr(d.tool_tip));
}

} // namespace quobit::ui
