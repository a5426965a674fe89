#include "quobit/ui/editor/loadable_document_widget_error.h"

#include "quobit/ui/widgets/centered_column.h"
#include "quobit/ui/widgets/shortened_text.h"
#include "quobit/ui/widgets/ui_theme.h"

#include <QLabel>
#include <QPixmap>
#include <QStyle>
#include <QVBoxLayout>

namespace quobit::ui {

loadable_document_widget_error::loadable_document_widget_error(const std::wstring& error, QWidget* parent)
    : QWidget(parent)
{
    QVBoxLayout* column = add_centered_column(this);
    column->setAlignment(Qt::AlignHCenter);

    auto* icon = new QLabel;
    // An icon without a 64-pixel size gives a smaller pixmap; the page wants 64.
    QPixmap pixmap = style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(64, 64);
    if (!pixmap.isNull() && pixmap.size() != QSize(64, 64))
        pixmap = pixmap.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    icon->setPixmap(pixmap);
    icon->setAlignment(Qt::AlignHCenter);
    column->addWidget(icon);
    column->addSpacing(16);

    auto* title = new QLabel(QWidget::tr("Failed to load document"));
    title->setFont(ui_theme::instance().heading_font());
    title->setAlignment(Qt::AlignHCenter);
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(title);
    column->addSpacing(12);

    // The error ends in a server's or a file's own words: shown as they are,
    // never taken for markup, and cut, since a name or a message of megabytes
    // laid out whole would freeze the window.
    auto* text = new QLabel;
    text->setTextFormat(Qt::PlainText);
    text->setText(shortened_message(error));
    text->setAlignment(Qt::AlignHCenter);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(text);
}

loadable_document_widget_error::~loadable_document_widget_error() = default;

} // namespace quobit::ui
