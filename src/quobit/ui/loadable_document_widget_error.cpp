/*
 * Builds, wholly in its constructor, the page shown for a document that could not be loaded: a
 * critical icon, a heading and the error text in one column.
 */
#include "quobit/ui/loadable_document_widget_error.h"

#include "quobit/ui/ui_theme.h"
#include "utf/qt_conversion.h"

#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QStyle>
#include <QVBoxLayout>

namespace quobit::ui {

loadable_document_widget_error::loadable_document_widget_error(const std::wstring& error, QWidget* parent)
    : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    // The empty rows share the spare height 1 to 2: of 300 spare pixels 100 go above the column
    // and 200 below. The equal side columns centre it across.
    grid->setRowStretch(0, 1);
    grid->setRowStretch(2, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setAlignment(Qt::AlignHCenter);
    // With the column in the page's grid, `addWidget` makes the page the parent and owner of the
    // labels created below without one.
    grid->addLayout(column, 1, 1);

    auto* icon = new QLabel;
    // An icon without a 64-pixel size gives a smaller pixmap; the page wants 64.
    QPixmap pixmap = style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(64, 64);
    // A null pixmap is left alone; one of 32 by 32 is scaled up to 64 by 64.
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

    auto* text = new QLabel(utf::to_qstring(error));
    text->setAlignment(Qt::AlignHCenter);
    // Wrapping keeps a long error from asking for a page as wide as its text.
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(text);
}

loadable_document_widget_error::~loadable_document_widget_error() = default;

} // namespace quobit::ui
