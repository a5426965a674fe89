#include "quobit/ui/editor/loadable_document_widget.h"

#include "quobit/session/loadable_document.h"
#include "quobit/ui/editor/loadable_document_widget_error.h"
#include "quobit/ui/editor/loadable_document_widget_placeholder.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace quobit::ui {

namespace {

// Enough for what a user types while a page gets ready; past it, keys are
// refused rather than kept without end.
constexpr std::size_t max_kept_keys = 4096;

// Gives `widget` and every widget in it its place now, parents first, rather
// than when the layout requests posted for them are delivered.
void lay_out_now(QWidget& widget)
{
    if (QLayout* layout = widget.layout())
        layout->activate();
    for (QWidget* child : widget.findChildren<QWidget*>())
        if (QLayout* layout = child->layout())
            layout->activate();
}

} // namespace

loadable_document_widget::loadable_document_widget(widget_factory create_document_widget,
                                                   quobit::loadable_document& document, QWidget* parent)
    : document_widget(document, parent), create_document_widget_(std::move(create_document_widget)),
      loadable_(&document), layout_(new QVBoxLayout(this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    // The page holds the keyboard while it loads, as the editor it stands
    // for would (the stack hands it the focus of the page it replaces, a
    // click or the window's first activation puts it there), so that the
    // loaded editor knows the user is waiting for it.
    setFocusPolicy(Qt::StrongFocus);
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
    loaded_ = false;
    if (content_) {
        if (focusProxy() == content_)
            setFocusProxy(nullptr);
        layout_->removeWidget(content_);
        content_->hide();
        content_->deleteLater();
    }
    content_ = widget;
    if (content_)
        layout_->addWidget(content_);
}

void loadable_document_widget::on_document_loaded(quobit::document* document)
{
    show_loaded(document && create_document_widget_ ? create_document_widget_(*document) : nullptr);
}

void loadable_document_widget::show_loaded(QWidget* page)
{
    show_content(page);
    if (!page)
        return;
    loaded_ = true;
    // The editor takes the keyboard only from this page itself: a document
    // that finishes loading behind another tab, or while the user works
    // elsewhere, must not pull the typing into it. From then on the editor
    // stands for this page in the focus.
    QPointer<QWidget> guard(page);
    QTimer::singleShot(0, Qt::PreciseTimer, page, [this, guard] {
        if (guard && guard == content_ && !(holding_keys_ && holding_keys_()))
            hand_over_keyboard();
    });
}

void loadable_document_widget::hold_keys_while(std::function<bool()> holding)
{
    holding_keys_ = std::move(holding);
}

void loadable_document_widget::release_keys()
{
    if (!loaded_ || !content_)
        return;
    QPointer<QWidget> guard(content_);
    QTimer::singleShot(0, Qt::PreciseTimer, content_, [this, guard] {
        if (guard && guard == content_)
            hand_over_keyboard();
    });
}

std::vector<std::unique_ptr<QKeyEvent>> loadable_document_widget::take_kept_keys()
{
    std::vector<std::unique_ptr<QKeyEvent>> kept = std::move(kept_keys_);
    kept_keys_.clear();
    if (!isVisible() || !holds_focus())
        kept.clear();
    return kept;
}

void loadable_document_widget::hand_over_keyboard()
{
    QWidget* page = content_;
    if (focusProxy() == page)
        return;
    const bool take_focus = isVisible() && holds_focus();
    setFocusProxy(page);
    std::vector<std::unique_ptr<QKeyEvent>> kept = std::move(kept_keys_);
    kept_keys_.clear();
    if (!take_focus)
        return;
    // Keys that move by rows (End, Down, Page Down) are measured at the
    // page's width: the page is shown and laid out in its place before
    // they are typed, not left at the size it was made with until the
    // window gets round to it.
    if (!page->isVisible() && !page->testAttribute(Qt::WA_WState_ExplicitShowHide))
        page->show();
    lay_out_now(*this);
    page->setFocus(Qt::OtherFocusReason);
    send_keys(*page, kept);
}

void loadable_document_widget::send_keys(QWidget& page, const std::vector<std::unique_ptr<QKeyEvent>>& keys)
{
    // A key may move the focus out of the page (a shortcut that opens a
    // dialog): the rest are not typed elsewhere.
    QPointer<QWidget> guard(&page);
    for (const auto& key : keys) {
        QWidget* target = QApplication::focusWidget();
        if (!guard || !target || (target != guard && !guard->isAncestorOf(target)))
            return;
        QCoreApplication::sendEvent(target, key.get());
    }
}

void loadable_document_widget::keyPressEvent(QKeyEvent* event)
{
    keep_key(*event);
}

void loadable_document_widget::keyReleaseEvent(QKeyEvent* event)
{
    keep_key(*event);
}

void loadable_document_widget::keep_key(QKeyEvent& event)
{
    // Once the loaded page stands for this one, a key that comes up from it
    // is one it refused: not kept.
    const bool handed_over = content_ && focusProxy() == content_;
    if (handed_over || kept_keys_.size() >= max_kept_keys) {
        event.ignore();
        return;
    }
    kept_keys_.push_back(std::unique_ptr<QKeyEvent>(event.clone()));
    event.accept();
}

bool loadable_document_widget::holds_focus() const
{
    // A window in which nothing has had the keyboard yet (the first document
    // at start) has no typing to keep either.
    // Nor does the menu bar: it keeps the keyboard once a menu opened from it
    // is closed with Escape, and the user, back from the menu, types on.
    const QWidget* focus = window()->focusWidget();
    return !focus || focus == this || isAncestorOf(focus) || qobject_cast<const QMenuBar*>(focus);
}

void loadable_document_widget::on_load_failed(const std::wstring& error)
{
    show_content(new loadable_document_widget_error(error, nullptr));
}

} // namespace quobit::ui
