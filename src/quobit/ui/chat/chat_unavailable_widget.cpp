#include "quobit/ui/chat/chat_unavailable_widget.h"

#include "quobit/ui/widgets/shortened_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace quobit::ui {

chat_unavailable_widget::chat_unavailable_widget(QWidget* parent) : QWidget(parent)
{
    setBackgroundRole(QPalette::AlternateBase);
    setAutoFillBackground(true);
    // The whole width of the panel for the text, a third of the free height above it.
    auto* column = new QVBoxLayout(this);
    const int m = 2 * style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing);
    column->setContentsMargins(m, m, m, m);
    column->addStretch(1);

    auto* title = new QLabel(QWidget::tr("The AI assistant is not available"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setAlignment(Qt::AlignHCenter);
    title->setWordWrap(true);
    column->addWidget(title);
    column->addSpacing(8);

    // Selectable, so that the user can copy it into a report. It takes the
    // width the dock has rather than asking for its longest word's: a long
    // path in it would otherwise widen the dock and squeeze the editor
    // beside it to a few letters.
    error_label_ = new QLabel;
    error_label_->setAlignment(Qt::AlignHCenter);
    error_label_->setWordWrap(true);
    error_label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    error_label_->setTextFormat(Qt::PlainText);
    error_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(error_label_);
    elsewhere_label_ = new QLabel(QWidget::tr("It comes here once the document is closed in the other window."));
    elsewhere_label_->setAlignment(Qt::AlignHCenter);
    elsewhere_label_->setWordWrap(true);
    elsewhere_label_->hide();
    column->addWidget(elsewhere_label_);
    column->addSpacing(12);

    // Side by side: trying the same chat again, or giving it up for a new one.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    try_again_button_ = new QPushButton(QWidget::tr("Try again"));
    connect(try_again_button_, &QPushButton::clicked, this, [this] { try_again_requested(); });
    buttons->addWidget(try_again_button_);
    new_chat_button_ = new QPushButton(QWidget::tr("Start new chat"));
    connect(new_chat_button_, &QPushButton::clicked, this, [this] { new_chat_requested(); });
    buttons->addWidget(new_chat_button_);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(2);
}

chat_unavailable_widget::~chat_unavailable_widget() = default;

void chat_unavailable_widget::set_error(const QString& error, bool elsewhere)
{
    error_label_->setText(shortened_text(error, max_displayed_message_length));
    elsewhere_label_->setVisible(elsewhere);
    new_chat_button_->setVisible(!elsewhere);
}

} // namespace quobit::ui
