#include "quobit/ui/text_document_view.h"

#include "quobit/async/event_queue.h"
#include "quobit/documents/ai_document.h"
#include "quobit/documents/text_action.h"
#include "quobit/documents/text_action_list.h"
#include "quobit/text/text_action.h"
#include "quobit/text/text_agent.h"
#include "quobit/text/text_modification.h"
#include "quobit/ui/font_model.h"
#include "quobit/ui/install_auto_hide_scrollbars.h"
#include "quobit/ui/start_text_action.h"
#include "quobit/ui/text_action_widget.h"
#include "quobit/ui/text_actions_actions.h"
#include "quobit/ui/text_document_context_menu.h"
#include "quobit/ui/text_modification_widget.h"
#include "quobit/ui/ui_theme.h"
#include "tmvc/qt/native/cursor_for_range.h"
#include "utf/qt_conversion.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QCursor>
#include <QFontMetrics>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextFrameFormat>
#include <QVBoxLayout>

namespace quobit::ui {

namespace {

const QColor running_action_color(255, 255, 0, 160);
const QColor modification_color(144, 238, 144, 160);

} // namespace

text_document_view::text_document_view(quobit::document& document, quobit::text::text_document& text_document,
                                       quobit::ai_document& ai_document, text_actions_actions& text_actions,
                                       font_model& font_model, quobit::async::event_queue& queue)
    : document_widget(document, nullptr), text_document_(text_document), ai_document_(ai_document),
      text_actions_(text_actions), font_model_(font_model), queue_(queue),
      text_view_(new text_view_type(text_document.model, text_document.selection, text_document.controller))
{
    setFocusProxy(text_view_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(text_view_);

    text_view_->setBackgroundRole(QPalette::Base);
    text_view_->setAutoFillBackground(true);
    text_view_->setContextMenuPolicy(Qt::CustomContextMenu);
    text_view_->setFrameStyle(0);
    text_view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text_view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_view_->setFont(font_model_.font());
    install_auto_hide_scrollbars(text_view_);
    // The margins go in before the text: written into a full document, they
    // would make the widget lay all of it out again.
    update_margins();
    text_view_->init();

    QObject::connect(text_view_, &QTextEdit::cursorPositionChanged, text_view_,
                     [this] { text_view_->ensureCursorVisible(); });
    QObject::connect(text_view_, &QWidget::customContextMenuRequested, text_view_,
                     [this](const QPoint&) { show_context_menu(QCursor::pos()); });

    popup_added_connection_ =
        text_document_.popup_added.connect([this](quobit::text::text_popup* p) { on_popup_added(p); });
    popup_removed_connection_ =
        text_document_.popup_removed.connect([this](quobit::text::text_popup* p) { on_popup_removed(p); });
    popup_changed_connection_ =
        text_document_.popup_changed.connect([this](quobit::text::text_popup* p) { on_popup_changed(p); });
    action_failed_connection_ =
        text_document_.action_failed.connect([this](const std::wstring& error) { on_action_failed(error); });
    font_connection_ = font_model_.font_changed.connect([this] { text_view_->setFont(font_model_.font()); });
    actions_connection_ = text_actions_.get_action_list().changed.connect([this] { rebuild_action_shortcuts(); });

    rebuild_action_shortcuts();
    update_popup_highlights();
}

text_document_view::~text_document_view() = default;

QWidget* text_document_view::popup_widget(const quobit::text::text_popup* popup) const
{
    const auto found = popup_widgets_.find(popup);
    return found == popup_widgets_.end() ? nullptr : found->second;
}

void text_document_view::resizeEvent(QResizeEvent* event)
{
    update_margins();
    place_all_popups();
    document_widget::resizeEvent(event);
}

void text_document_view::showEvent(QShowEvent* event)
{
    update_margins();
    place_all_popups();
    document_widget::showEvent(event);
}

// ---- popups -----------------------------------------------------------------

void text_document_view::on_popup_added(quobit::text::text_popup* popup)
{
    if (!popup)
        return;
    QWidget* widget = nullptr;
    if (auto* action = dynamic_cast<quobit::text::text_action*>(popup)) {
        // The editor's own selection would hide the highlight of the text being processed.
        QTextCursor cursor = text_view_->textCursor();
        cursor.clearSelection();
        text_view_->setTextCursor(cursor);
        auto* action_widget = new text_action_widget(text_view_->viewport(), action);
        action_widget->cancel_requested.connect([this, action, action_widget] {
            if (quobit::text::text_agent* agent = agent_for(action, action_widget))
                agent->cancel_action(action);
        });
        widget = action_widget;
    } else if (auto* modification = dynamic_cast<quobit::text::text_modification*>(popup)) {
        auto* modification_widget = new text_modification_widget(text_view_->viewport(), modification);
        modification_widget->accept_requested.connect([this, modification, modification_widget] {
            if (quobit::text::text_agent* agent = agent_for(modification, modification_widget))
                agent->accept_modification(modification);
        });
        modification_widget->reject_requested.connect([this, modification, modification_widget] {
            if (quobit::text::text_agent* agent = agent_for(modification, modification_widget))
                agent->reject_modification(modification);
        });
        widget = modification_widget;
    } else {
        return;
    }
    popup_widgets_[popup] = widget;
    widget->setFixedSize(widget->sizeHint());
    widget->show();
    place_popup(*popup, *widget);
    update_popup_highlights();
}

quobit::text::text_agent* text_document_view::agent_for(const quobit::text::text_popup* popup,
                                                        const QWidget* widget) const
{
    // Compared with the live widget, not by the popup's address alone: a new
    // popup may have been made where a removed one was.
    if (popup_widget(popup) != widget)
        return nullptr;
    return ai_document_.get_agent();
}

void text_document_view::on_popup_removed(quobit::text::text_popup* popup)
{
    const auto found = popup_widgets_.find(popup);
    if (found == popup_widgets_.end())
        return;
    QWidget* widget = found->second;
    popup_widgets_.erase(found);
    // The widget's own button may still be delivering the click that removed
    // the popup: gone from sight now, destroyed once that has returned.
    widget->hide();
    widget->deleteLater();
    update_popup_highlights();
}

void text_document_view::on_popup_changed(quobit::text::text_popup* popup)
{
    // The edit is still being applied and the editor does not show it yet:
    // measure on a later turn, if the view and the popup's widget still exist.
    // The popup is only looked up by its address, never read before it is
    // found among the live widgets.
    QPointer<text_document_view> self(this);
    queue_.post_action([self, popup] {
        if (!self)
            return;
        const auto found = self->popup_widgets_.find(popup);
        if (found == self->popup_widgets_.end())
            return;
        self->place_popup(*found->first, *found->second);
        self->update_popup_highlights();
    });
}

void text_document_view::place_popup(const quobit::text::text_popup& popup, QWidget& widget)
{
    const QTextCursor cursor = tmvc::qt::native::cursor_for_range(text_view_, popup.range.start, popup.range.start);
    const QRect rect = text_view_->cursorRect(cursor);
    widget.move(rect.left(), rect.top() - widget.sizeHint().height() - 5);
}

void text_document_view::place_all_popups()
{
    for (const auto& [popup, widget] : popup_widgets_)
        place_popup(*popup, *widget);
}

void text_document_view::update_popup_highlights()
{
    QList<QTextEdit::ExtraSelection> selections;
    for (const auto& popup : text_document_.popups()) {
        if (popup->range.empty())
            continue;
        QTextEdit::ExtraSelection selection;
        selection.cursor = tmvc::qt::native::cursor_for_range(text_view_, popup->range.start, popup->range.end);
        // Text typed right after the popup's text is not covered by it: the
        // highlight keeps its end there, as the popup does.
        selection.cursor.setKeepPositionOnInsert(true);
        const bool running = dynamic_cast<const quobit::text::text_action*>(popup.get()) != nullptr;
        selection.format.setBackground(QBrush(running ? running_action_color : modification_color, Qt::SolidPattern));
        selections.append(selection);
    }
    text_view_->setExtraSelections(selections);
}

// ---- page layout -------------------------------------------------------------

void text_document_view::update_margins()
{
    QTextDocument* document = text_view_->document();
    QTextFrame* root = document->rootFrame();
    QTextFrameFormat format = root->frameFormat();
    const QRect viewport = text_view_->viewport()->rect();
    // The widget lays the document out again from its start whenever the
    // viewport's width changes.
    const bool width_changed = viewport.width() != laid_out_width_;
    laid_out_width_ = viewport.width();
    const int excess = viewport.right() - viewport.left() + 1 - page_width_;
    int left = 50;
    int right = 50;
    int top = 50;
    if (excess >= 0) {
        left = excess / 2 + 50;
        right = excess / 2 + excess % 2 + 50;
        top = left < 100 ? 50 : 100;
    }
    const int bottom = viewport.height() - QFontMetrics(text_view_->font()).lineSpacing();
    if (format.leftMargin() == left && format.rightMargin() == right && format.topMargin() == top
        && format.bottomMargin() == bottom)
        return;
    format.setLeftMargin(left);
    format.setRightMargin(right);
    format.setTopMargin(top);
    format.setBottomMargin(bottom);
    // A new root frame format makes the widget lay the document out again: all
    // of it at once when its layout has come to the end, but only what it has
    // laid out so far while a layout from the start is under way (the rest
    // follows on later turns). The widget starts one for a new width, keeping
    // the view in place; unless the width has just done so, the same is asked
    // of it here.
    if (!document->pageSize().isNull() && !width_changed)
        text_view_->setLineWrapColumnOrWidth(text_view_->lineWrapColumnOrWidth());
    // Formats only: nothing for the editor to read back into the model.
    const auto formats_only = text_view_->format_change();
    root->setFrameFormat(format);
}

// ---- context menu, shortcuts, failures ------------------------------------

QMenu* text_document_view::show_context_menu(const QPoint& global_pos)
{
    auto* menu = new text_document_context_menu(text_view_);
    // The adapter's own menu: its entries edit through the controller, where
    // QTextEdit's would edit the widget behind the model's back.
    QMenu* standard = text_view_->createStandardContextMenu(text_view_->viewport()->mapFromGlobal(global_pos));
    for (QAction* action : standard->actions()) {
        action->setParent(menu);
        menu->addAction(action);
    }
    delete standard;
    menu->addSeparator();
    text_actions_.add_actions(menu, true, &ai_document_);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(global_pos);
    return menu;
}

void text_document_view::rebuild_action_shortcuts()
{
    for (QAction* action : shortcut_actions_) {
        text_view_->removeAction(action);
        delete action;
    }
    shortcut_actions_.clear();
    for (const auto& text_action : text_actions_.get_action_list().get_actions()) {
        if (text_action->get_shortcut().empty())
            continue;
        auto* action = new QAction(utf::to_qstring(text_action->get_name()), text_view_);
        action->setShortcut(
            QKeySequence::fromString(utf::to_qstring(text_action->get_shortcut()), QKeySequence::PortableText));
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(action, &QAction::triggered, text_view_, [this, prompt = text_action->get_prompt()] {
            if (text_document_.has_selection())
                start_text_action(ai_document_, prompt, this);
        });
        text_view_->addAction(action);
        shortcut_actions_.push_back(action);
    }
}

void text_document_view::on_action_failed(const std::wstring& error)
{
    ui_theme::instance().show_error(this, QWidget::tr("Error executing text action"),
                                    QWidget::tr("Error executing text action: ") + utf::to_qstring(error));
}

} // namespace quobit::ui
