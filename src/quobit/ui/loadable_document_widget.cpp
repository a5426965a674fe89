/*
 * Fills the page of a document that may still be loading with one widget at a time: a placeholder
 * first, then the factory's widget for the loaded document or an error page. The `loaded` and
 * `load_failed` signals drive the change, and the constructor calls the same handlers itself when
 * the load has already ended. Both handlers go through `show_content`, which swaps the widget in
 * the layout.
 */
#include "quobit/ui/loadable_document_widget.h"

#include "quobit/session/loadable_document.h"
#include "quobit/ui/loadable_document_widget_error.h"
#include "quobit/ui/loadable_document_widget_placeholder.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace quobit::ui {

loadable_document_widget::loadable_document_widget(widget_factory create_document_widget,
                                                   quobit::loadable_document& document, QWidget* parent)
    : document_widget(document, parent), create_document_widget_(std::move(create_document_widget)),
      loadable_(&document), layout_(new QVBoxLayout(this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    show_content(new loadable_document_widget_placeholder(document.get_name(), nullptr));
    loaded_connection_ = document.loaded.connect([this](quobit::document* loaded) { on_document_loaded(loaded); });
    load_failed_connection_ =
        document.load_failed.connect([this](const std::wstring& error) { on_load_failed(error); });
    // The load may have ended before this page existed: no signal will come.
    if (quobit::document* loaded = document.get_loaded_document())
        on_document_loaded(loaded);
    else if (!document.get_load_error().empty())
        on_load_failed(document.get_load_error());
}

loadable_document_widget::~loadable_document_widget() = default;

void loadable_document_widget::show_content(QWidget* widget)
{
    if (content_) {
        layout_->removeWidget(content_);
        // Hidden at once but deleted on a later turn of the event loop, so a swap started from the
        // old widget's own code does not destroy it while it runs.
        content_->hide();
        content_->deleteLater();
    }
    content_ = widget;
    if (content_)
        layout_->addWidget(content_);
}

void loadable_document_widget::on_document_loaded(quobit::document* document)
{
    // Without a document or a factory the page is null, and `show_content` then leaves the layout
    // empty.
    QWidget* page = document && create_document_widget_ ? create_document_widget_(*document) : nullptr;
    show_content(page);
    if (page) {
        QPointer<QWidget> guard(page);
        // The page is also the timer's context, so the call is dropped if it is deleted first.
        QTimer::singleShot(0, Qt::PreciseTimer, page, [guard] {
            if (guard)
                guard->setFocus(Qt::OtherFocusReason);
        });
    }
}

void loadable_document_widget::on_load_failed(const std::wstring& error)
{
    show_content(new loadable_document_widget_error(error, nullptr));
}

} // namespace quobit::ui
