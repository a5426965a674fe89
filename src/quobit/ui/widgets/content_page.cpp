#include "quobit/ui/widgets/content_page.h"

#include <QVBoxLayout>
#include <QWidget>

namespace quobit::ui {

// Wraps a widget in a new page without margins; the page has no parent, so the caller must place
// it.
QWidget* content_page(QWidget* widget)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(widget);
    return page;
}

} // namespace quobit::ui
