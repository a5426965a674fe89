#include "quobit/ui/editor/loadable_document_widget.h"

#include "quobit/session/loadable_document.h"
#include "quobit/ui/editor/loadable_document_widget_error.h"
#include "quobit/ui/editor/loadable_document_widget_placeholder.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLayout>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace quobit::ui {

namespace {

// Enough for what a user types while a page gets ready; past it, keys are
// refused rather than kept without end.
constexpr std::size_t max_kept_keys = 4096;

// The pages alive, for the commands chosen for their documents.
std::vector<loadable_document_widget*>& live_pages()
{
    static std::vector<loadable_document_widget*> pages;
    return pages;
}

// The document whose kept inputs are given on now.
quobit::document* giving_for = nullptr;

// The document of the outermost document page that `page` is or is in: the
// one its tab holds.
quobit::document* document_shown_by(QWidget& page)
{
    quobit::document* found = nullptr;
    for (QWidget* widget = &page; widget; widget = widget->parentWidget())
        if (auto* shown = qobject_cast<document_widget*>(widget))
            found = &shown->document();
    return found;
}

// The widget in `page` that a key typed at it goes to.
QWidget* key_target(QWidget& page)
{
    if (QWidget* focus = page.focusWidget())
        return focus;
    QWidget* target = &page;
    while (target->focusProxy())
        target = target->focusProxy();
    return target;
}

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

// The enabled action that `sequence` is a shortcut of for a key typed at
// `target`: one of the target's own or of a widget it is in, where the
// action's context reaches the target, before one of the window's; null if
// none.
QAction* shortcut_action(QWidget& target, const QKeySequence& sequence)
{
    const auto matches = [&sequence](QAction* action) {
        return action->isEnabled() && action->shortcuts().contains(sequence);
    };
    for (QWidget* widget = &target; widget; widget = widget->parentWidget()) {
        for (QAction* action : widget->actions()) {
            if (action->shortcutContext() == Qt::WidgetShortcut && widget != &target)
                continue;
            if (matches(action))
                return action;
        }
        if (widget->isWindow())
            break;
    }
    QWidget* window = target.window();
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        for (QAction* action : widget->actions()) {
            const Qt::ShortcutContext context = action->shortcutContext();
            if ((context == Qt::WindowShortcut || context == Qt::ApplicationShortcut) && matches(action))
                return action;
        }
    }
    return nullptr;
}

// Gives the key press `key` to the action it is a shortcut of for `target`,
// as the window does for a key typed there: unless the target asks for the
// key itself. False when no action takes it.
bool trigger_shortcut(QWidget& target, const QKeyEvent& key)
{
    if (key.key() == 0 || key.key() == Qt::Key_unknown)
        return false;
    QKeyEvent ask(QEvent::ShortcutOverride, key.key(), key.modifiers(), key.text(), key.isAutoRepeat(),
                  static_cast<quint16>(key.count()));
    ask.setAccepted(false);
    QCoreApplication::sendEvent(&target, &ask);
    if (ask.isAccepted())
        return false;
    const QKeySequence sequence(QKeyCombination(key.modifiers() & ~Qt::KeypadModifier, Qt::Key(key.key())));
    QAction* action = shortcut_action(target, sequence);
    if (!action)
        return false;
    action->trigger();
    return true;
}

} // namespace

loadable_document_widget::loadable_document_widget(widget_factory create_document_widget,
                                                   quobit::loadable_document& document, QWidget* parent)
    : document_widget(document, parent), create_document_widget_(std::move(create_document_widget)),
      loadable_(&document), layout_(new QVBoxLayout(this))
{
    live_pages().push_back(this);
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

loadable_document_widget::~loadable_document_widget()
{
    std::vector<loadable_document_widget*>& pages = live_pages();
    pages.erase(std::remove(pages.begin(), pages.end(), this), pages.end());
}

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

void loadable_document_widget::release_keys(bool now)
{
    if (!loaded_ || !content_)
        return;
    if (now) {
        hand_over_keyboard();
        return;
    }
    QPointer<QWidget> guard(content_);
    QTimer::singleShot(0, Qt::PreciseTimer, content_, [this, guard] {
        if (guard && guard == content_)
            hand_over_keyboard();
    });
}

loadable_document_widget::kept_inputs loadable_document_widget::take_kept_keys()
{
    // What was typed at the page is the user's whether or not the page is
    // shown now: it goes where the caller gives it.
    kept_inputs kept = std::move(kept_keys_);
    kept_keys_.clear();
    return kept;
}

void loadable_document_widget::hand_over_keyboard()
{
    QWidget* page = content_;
    if (focusProxy() == page)
        return;
    const bool take_focus = isVisible() && holds_focus();
    setFocusProxy(page);
    kept_inputs kept = std::move(kept_keys_);
    kept_keys_.clear();
    if (!take_focus && kept.empty())
        return;
    // Keys that move by rows (End, Down, Page Down) are measured at the
    // page's width: the page is shown and laid out in its place before
    // they are typed, not left at the size it was made with until the
    // window gets round to it. Behind another tab it is laid out at the
    // size this page had when it was last shown.
    if (!page->isVisible() && !page->testAttribute(Qt::WA_WState_ExplicitShowHide))
        page->show();
    lay_out_now(*this);
    if (take_focus)
        page->setFocus(Qt::OtherFocusReason);
    send_keys(*page, kept);
}

void loadable_document_widget::send_keys(QWidget& page, const kept_inputs& inputs)
{
    if (inputs.empty())
        return;
    // A key may move the focus out of the page where the user typed (a
    // shortcut that opens a dialog): the rest are not typed elsewhere.
    QPointer<QWidget> guard(&page);
    const auto focus_in_page = [&guard] {
        QWidget* focus = QApplication::focusWidget();
        return focus && (focus == guard || guard->isAncestorOf(focus));
    };
    const bool typed_here = focus_in_page();
    // A dialog opened by a command may give on another page's queue before
    // this one ends.
    quobit::document* const outer = std::exchange(giving_for, document_shown_by(page));
    for (const kept_input& input : inputs) {
        if (!guard || (typed_here && !focus_in_page()))
            break;
        if (input.action) {
            if (input.run)
                input.run();
            continue;
        }
        if (!input.key)
            continue;
        QWidget* target = typed_here ? QApplication::focusWidget() : key_target(*guard);
        // Sent straight to the widget, a key would pass the window's
        // shortcuts by: Ctrl+S typed while the text loaded would be lost.
        if (input.key->type() == QEvent::KeyPress && trigger_shortcut(*target, *input.key))
            continue;
        QCoreApplication::sendEvent(target, input.key.get());
    }
    giving_for = outer;
}

bool loadable_document_widget::keep_command(const quobit::document& document, QAction& action,
                                            std::function<void()> run)
{
    for (loadable_document_widget* page : live_pages()) {
        if (&page->document() != &document || !page->keeping())
            continue;
        page->kept_keys_.push_back(kept_input{nullptr, QPointer<QAction>(&action), std::move(run)});
        return true;
    }
    return false;
}

quobit::document* loadable_document_widget::kept_inputs_document()
{
    return giving_for;
}

bool loadable_document_widget::keeping() const
{
    // Once the loaded page stands for this one, a key that comes up from it
    // is one it refused: not kept. Nor is anything once the load has failed:
    // no page will take it.
    const bool handed_over = content_ && focusProxy() == content_;
    return !handed_over && !failed_ && kept_keys_.size() < max_kept_keys;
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
    if (!keeping()) {
        event.ignore();
        return;
    }
    kept_keys_.push_back(kept_input{std::unique_ptr<QKeyEvent>(event.clone()), nullptr, {}});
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
    failed_ = true;
    kept_keys_.clear();
    show_content(new loadable_document_widget_error(error, nullptr));
}

} // namespace quobit::ui
