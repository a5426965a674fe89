#include "quobit/ui/widgets/progress_dialog.h"

#include "quobit/ui/widgets/circular_spinner_widget.h"

#include <QHBoxLayout>
#include <QLabel>

namespace quobit::ui {

progress_dialog::progress_dialog(QWidget* parent) : dialog(buttons::none, parent, true)
{
    auto* content = new QWidget;
    auto* layout = new QHBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new circular_spinner_widget);
    // The text names a document, and a name is the user's or the service's:
    // shown as it is, never taken for markup.
    text_label_ = new QLabel;
    text_label_->setTextFormat(Qt::PlainText);
    text_label_->setAlignment(Qt::AlignCenter);
    layout->addWidget(text_label_);
    set_content(content);
}

void progress_dialog::set_text(const QString& text)
{
    text_label_->setText(text);
}

QString progress_dialog::text() const
{
    return text_label_->text();
}

} // namespace quobit::ui
