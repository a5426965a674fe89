#include "quobit/ui/chat_unavailable_widget.h"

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

    // Selectable, so that the user can copy it into a report.
    error_label_ = new QLabel;
    error_label_->setAlignment(Qt::AlignHCenter);
    error_label_->setWordWrap(true);
    error_label_->setTextFormat(Qt::PlainText);
    error_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(error_label_);
    column->addSpacing(12);

    try_again_button_ = new QPushButton(QWidget::tr("Try again"));
    connect(try_again_button_, &QPushButton::clicked, this, [this] { try_again_requested(); });
    column->addWidget(try_again_button_, 0, Qt::AlignHCenter);
    column->addStretch(2);
}

chat_unavailable_widget::~chat_unavailable_widget() = default;

void chat_unavailable_widget::set_error(const QString& error)
{
    error_label_->setText(error);
}

} // namespace quobit::ui
