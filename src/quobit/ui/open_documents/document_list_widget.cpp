#include "quobit/ui/open_documents/document_list_widget.h"

#include "quobit/documents/document.h"
#include "quobit/session/multi_document_manager.h"
#include "quobit/ui/editor/loadable_document_widget.h"
#include "quobit/ui/open_documents/document_tab_bar.h"
#include "quobit/ui/widgets/shortened_text.h"

#include <QKeyEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace quobit::ui {

namespace {

// A name from the service can be megabytes long; laid out whole in the tab
// it would hold the window.
QString tab_text(const std::wstring& name)
{
    return name.empty() ? QWidget::tr("Untitled") : shortened_name(name);
}

} // namespace

document_list_widget::document_list_widget(multi_document_manager& manager, page_factory create_page, QWidget* parent)
    : QWidget(parent), manager_(manager), create_page_(std::move(create_page)), tab_bar_(new document_tab_bar(this)),
      stack_(new QStackedWidget(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tab_bar_, 0);
    layout->addWidget(stack_, 1);

    added_connection_ = manager_.document_added.connect([this](document* doc) { on_document_added(doc); });
    removed_connection_ = manager_.document_removed.connect([this](document* doc) { on_document_removed(doc); });
    selected_connection_ = manager_.after_document_selected.connect([this] { on_after_document_selected(); });
    holders_connection_ =
        manager_.holders_known.connect([this](document* opened, document* kept) { on_holders_known(opened, kept); });
    choosing_connection_ =
        manager_.choosing_text_to_keep.connect([this](document* opened) { on_choosing_text_to_keep(opened); });
    saving_connection_ = manager_.saving_changed.connect([this](document* doc, bool saving) {
        const int position = position_of(doc);
        if (position >= 0)
            tab_bar_->set_tab_saving(position, saving);
    });

    connect(tab_bar_, &document_tab_bar::current_changed, this, [this](int index) { on_tab_current_changed(index); });
    connect(tab_bar_, &document_tab_bar::tab_close_requested, this,
            [this](int index) { on_tab_close_requested(index); });
    connect(tab_bar_, &document_tab_bar::tab_moved, this, [this](int from, int to) { on_tab_moved(from, to); });
    connect(tab_bar_, &document_tab_bar::close_all_requested, this, [this] { manager_.close_all({}); });

    // The first tab becomes current by itself; that must not change the
    // manager's selection, which is shown once all tabs are there.
    selecting_ = true;
    for (document* doc : manager_.get_documents())
        on_document_added(doc);
    selecting_ = false;
    on_after_document_selected();
}

document_list_widget::~document_list_widget()
{
    // The pages are the stack's children; only the connections go first, so
    // no document signal reaches a half-destroyed list.
    added_connection_.disconnect();
    removed_connection_.disconnect();
    selected_connection_.disconnect();
    saving_connection_.disconnect();
    holders_connection_.disconnect();
    choosing_connection_.disconnect();
    entries_.clear();
}

QWidget* document_list_widget::get_page(document* doc) const
{
    const auto found = entries_.find(doc);
    return found == entries_.end() ? nullptr : found->second.widget;
}

int document_list_widget::position_of(const document* doc) const
{
    const auto found = std::find(documents_.begin(), documents_.end(), doc);
    return found == documents_.end() ? -1 : static_cast<int>(found - documents_.begin());
}

void document_list_widget::on_document_added(document* doc)
{
    if (entries_.count(doc) != 0)
        return;
    QWidget* widget = create_page_(doc);
    const QString text = tab_text(doc->get_name());
    widget_entry entry;
    entry.widget = widget;
    entry.name_connection = doc->name_changed.connect([this, doc](const std::wstring& name) {
        const int position = position_of(doc);
        if (position >= 0)
            tab_bar_->set_tab_text(position, tab_text(name));
    });
    entry.modified_connection = doc->modified_changed.connect([this, doc](bool modified) {
        const int position = position_of(doc);
        if (position >= 0)
            tab_bar_->set_tab_modified(position, modified);
    });
    // A file that another tab may hold is typed into by the tab that keeps
    // it: until that is known, the page keeps what the user types.
    if (auto* loadable = qobject_cast<loadable_document_widget*>(widget))
        loadable->hold_keys_while([this, doc] { return manager_.is_finding_holders(doc); });
    documents_.push_back(doc);
    entries_.emplace(doc, std::move(entry));
    stack_->addWidget(widget);
    // A document is added because the user opened it: its page takes the
    // keyboard when it is shown (the manager selects it next, or the tab bar
    // at once when it is the only tab).
    focus_when_selected_ = doc;
    tab_bar_->add_tab(text);
}

void document_list_widget::on_document_removed(document* doc)
{
    const int position = position_of(doc);
    const auto found = entries_.find(doc);
    if (position < 0 || found == entries_.end())
        return;
    QWidget* widget = found->second.widget;
    if (focus_when_selected_ == doc)
        focus_when_selected_ = nullptr;
    // Whether the user was typing in the closing page: the page that takes
    // its place then gets the keyboard, once the manager has chosen it.
    const QWidget* focus = window()->focusWidget();
    if (focus && (focus == widget || widget->isAncestorOf(focus)))
        focus_next_selected_ = true;
    stack_->removeWidget(widget);
    documents_.erase(documents_.begin() + position);
    entries_.erase(found);
    // The tab now at the removed one's place is not offered to the manager:
    // the manager picks the next selection itself and announces it.
    selecting_ = true;
    tab_bar_->remove_tab(position);
    selecting_ = false;
    delete widget;
}

void document_list_widget::on_holders_known(document* opened, document* kept)
{
    auto* page = qobject_cast<loadable_document_widget*>(get_page(opened));
    if (!page)
        return;
    if (opened == kept) {
        page->release_keys();
        return;
    }
    // The opened tab gives way: what the user typed into it goes to the tab
    // the manager selects in its place, or at once where that tab is shown
    // already (the user went to it while it was looked for).
    loadable_document_widget::kept_inputs keys = page->take_kept_keys();
    QWidget* kept_page = get_page(kept);
    if (kept_page && manager_.get_selected_document() == kept) {
        loadable_document_widget::send_keys(*kept_page, keys);
        return;
    }
    keys_for_selected_ = {kept, std::move(keys)};
}

void document_list_widget::on_choosing_text_to_keep(document* opened)
{
    // What the user typed at the tab asked about is part of its text, which
    // the answer keeps or lets go with it: it goes in now, in order, while
    // the page still holds the keyboard (the question takes it next).
    if (auto* page = qobject_cast<loadable_document_widget*>(get_page(opened)))
        page->release_keys(true);
}

void document_list_widget::on_after_document_selected()
{
    document* selected = manager_.get_selected_document();
    const document* added = std::exchange(focus_when_selected_, nullptr);
    auto [keys_for, keys] = std::exchange(keys_for_selected_, {});
    const bool typed_for = selected && selected == keys_for && !keys.empty();
    const bool take_focus = std::exchange(focus_next_selected_, false) || (selected && selected == added) || typed_for;
    if (!selected)
        return;
    const int position = position_of(selected);
    if (position < 0)
        return;
    selecting_ = true;
    tab_bar_->set_current_index(position);
    selecting_ = false;
    QWidget* page = entries_.at(selected).widget;
    stack_->setCurrentWidget(page);
    if (take_focus)
        page->setFocus(Qt::OtherFocusReason);
    if (typed_for)
        loadable_document_widget::send_keys(*page, keys);
}

void document_list_widget::on_tab_current_changed(int index)
{
    if (selecting_ || index < 0 || index >= static_cast<int>(documents_.size()))
        return;
    document* doc = documents_[static_cast<std::size_t>(index)];
    stack_->setCurrentWidget(entries_.at(doc).widget);
    manager_.set_selected_document(doc);
}

void document_list_widget::on_tab_moved(int from, int to)
{
    const int size = static_cast<int>(documents_.size());
    if (from < 0 || from >= size || to < 0 || to >= size)
        return;
    document* doc = documents_[static_cast<std::size_t>(from)];
    documents_.erase(documents_.begin() + from);
    documents_.insert(documents_.begin() + to, doc);
}

void document_list_widget::on_tab_close_requested(int index)
{
    if (index < 0 || index >= static_cast<int>(documents_.size()))
        return;
    manager_.close_document(documents_[static_cast<std::size_t>(index)], false);
}

} // namespace quobit::ui
