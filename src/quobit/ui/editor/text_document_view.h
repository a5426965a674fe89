#pragma once

#include "quobit/text/text_document.h"
#include "quobit/ui/editor/document_widget.h"
#include "tmvc/qt/native/text_view_impl.h"

#include <boost/signals2/connection.hpp>

#include <QTextEdit>

#include <map>
#include <string>
#include <vector>

class QAction;

namespace quobit {
class ai_document;
}
namespace quobit::async {
class event_queue;
}
namespace quobit::text {
class text_agent;
class text_popup;
} // namespace quobit::text

namespace quobit::ui {

class font_model;
class text_actions_actions;

// The editor of one open AI text document: the text laid out as a centred
// page, the document's popups as small framed widgets just above the text
// they cover (with the covered text highlighted), the context menu with the
// user's text actions and their shortcuts inside the editor.
//
// The text document is the one source of the text: every edit made here, the
// context menu's included, goes through its edit controller, and the editor
// only mirrors the model. The view owns no document data.
//
// Popup widgets are removed while their own button may still be delivering
// its click (Accept, Reject and Cancel remove the popup at once), so they are
// hidden at once and deleted on a later turn.
//
// The view holds no agent: a new chat replaces the document's agent (and takes
// the old one's popups with it), so every Accept, Reject, Cancel and text
// action reaches the agent that the document has at that moment.
//
// No meta-object of its own: moc cannot read the editor's template headers.
class text_document_view : public document_widget {
public:
    using text_view_type = tmvc::qt::native::text_view_impl<QTextEdit, quobit::text::text_document::model_type,
                                                            quobit::text::text_document::selection_model_type,
                                                            quobit::text::text_document::controller_type>;

    // Without parent. Every reference must outlive the view; `ai_document`
    // gives the agent (none while its chat is not there); `queue` runs the
    // re-placement of a moved popup on a later turn.
    text_document_view(quobit::document& document, quobit::text::text_document& text_document,
                       quobit::ai_document& ai_document, text_actions_actions& text_actions, font_model& font_model,
                       quobit::async::event_queue& queue);
    ~text_document_view() override;

    text_view_type* text_view() const { return text_view_; }
    // The widget shown for a popup; null when it has none.
    QWidget* popup_widget(const quobit::text::text_popup* popup) const;
    const std::vector<QAction*>& shortcut_actions() const { return shortcut_actions_; }
    // Builds and opens the context menu at `global_pos`, not blocking.
    QMenu* show_context_menu(const QPoint& global_pos);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void on_popup_added(quobit::text::text_popup* popup);
    void on_popup_removed(quobit::text::text_popup* popup);
    void on_popup_changed(quobit::text::text_popup* popup);
    void on_action_failed(const std::wstring& error);
    // The document's agent, when `widget` is still the widget shown for
    // `popup`: a hidden widget of a popup that has gone answers nothing.
    quobit::text::text_agent* agent_for(const quobit::text::text_popup* popup, const QWidget* widget) const;
    // The text's margins inside the page, on the root frame of the editor's
    // document, written (all in one) only when one of them changes, which
    // only a new width does, and only one that takes the room above the page
    // away or gives it back. `widget_lays_out`: the widget is about to lay
    // the text out again by itself (a new width of the viewport).
    void update_margins(bool widget_lays_out);
    // The width left for the page beside the vertical scroll bar in an
    // editor `editor_width` pixels wide.
    int area_width(int editor_width) const;
    // Centres the page in an editor `editor_width` pixels wide: the room
    // beside it is the viewport's margins. Returns the viewport's width.
    int place_page(int editor_width);
    // Hands a pointer event from beside the page to the page; false for any
    // other event.
    bool forward_beside_the_page(QEvent& event);
    // Shows the text without wrapping, for good, once its wrapped lines
    // would be too tall for the editor's layout.
    void update_wrapping();
    // Puts the text under a layout of its own that lays out only the lines
    // shown, each one row, however many there are.
    void use_unwrapped_layout();
    // Around a large insert: the text goes into the editor under the bottom
    // margin of a text too tall to wrap, kept once it is in only if it is.
    void margin_before_large_insert();
    void margin_after_large_insert();
    // Says once in the window's status bar that the text is not wrapped.
    void tell_unwrapped();
    // The room under the last line: the viewport's height less one row, so
    // that the last line can be scrolled up to the top of the view.
    int scroll_room() const;
    // The vertical scroll bar's range: the widget's own maximum for the text
    // (`widget_maximum`; the text's lines when it has a bottom margin), and
    // the room under the last line. Kept by the view, not written into the
    // document, so that a new height lays nothing out.
    void extend_scroll_range(int widget_maximum);
    // The height of the text's lines at one row each, its top margin
    // included.
    int unwrapped_height() const;
    // The height of one line of the text as laid out.
    int row_height() const;
    void on_document_size_changed(const QSizeF& size);
    // Scrolls the caret into view when it is not.
    void keep_cursor_visible();
    void place_popup(const quobit::text::text_popup& popup, QWidget& widget);
    void place_all_popups();
    void update_popup_highlights();
    void rebuild_action_shortcuts();

    quobit::text::text_document& text_document_;
    quobit::ai_document& ai_document_;
    text_actions_actions& text_actions_;
    font_model& font_model_;
    quobit::async::event_queue& queue_;
    text_view_type* text_view_;
    std::map<const quobit::text::text_popup*, QWidget*> popup_widgets_;
    std::vector<QAction*> shortcut_actions_;
    const int page_width_ = 800;
    // The scroll bar's maximum as the widget last set it.
    int widget_maximum_ = 0;
    // The height of the text laid out so far, as the layout last reported it
    // less the bottom margin.
    int text_height_ = 0;
    // The root frame's bottom margin as last written.
    int bottom_margin_ = 0;
    bool extending_ = false;
    bool forwarding_ = false;
    bool unwrapped_ = false;
    bool unwrapped_told_ = false;
    bool margin_held_ = false;
    QMetaObject::Connection range_connection_;
    QMetaObject::Connection size_connection_;
    boost::signals2::scoped_connection popup_added_connection_;
    boost::signals2::scoped_connection popup_removed_connection_;
    boost::signals2::scoped_connection popup_changed_connection_;
    boost::signals2::scoped_connection action_failed_connection_;
    boost::signals2::scoped_connection before_insert_connection_;
    boost::signals2::scoped_connection inserted_connection_;
    boost::signals2::scoped_connection font_connection_;
    boost::signals2::scoped_connection actions_connection_;
};

} // namespace quobit::ui
