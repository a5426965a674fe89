#pragma once

#include "quobit/text/text_document.h"
#include "quobit/ui/editor/document_widget.h"
#include "quobit/ui/editor/input_method_text_edit.h"
#include "tmvc/qt/native/text_view_impl.h"

#include <boost/signals2/connection.hpp>

#include <QPointer>
#include <QTextEdit>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QKeyEvent;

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
class line_offsets;
class page_text_layout;
class text_actions_actions;

// The editor of one open AI text document: the text laid out as a centred
// page (by a `page_text_layout`, which wraps every line at the page's column
// and lays out only what is shown, hit or asked for), the document's popups as small framed widgets just above the text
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
    using text_view_type =
        tmvc::qt::native::text_view_impl<input_method_text_edit, quobit::text::text_document::model_type,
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
    quobit::text::text_document& text_document() const { return text_document_; }
    // Where the text's lines start in the whole text.
    std::shared_ptr<const line_offsets> text_offsets() const { return offsets_; }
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
    // Puts the editor's document under a page layout of the view's own,
    // with the page's margins, the room under the last line and the
    // cursor's width.
    void use_page_layout();
    // The editor's document holds other lines of the text.
    void on_window_moved();
    // The text's margins inside the page, given to the page layout: 50 px
    // from the page's sides, and 100 px from its top once there are 50 px
    // beside the page. Only a new value lays anything out again.
    void update_page_margins();
    // The room under the last line: the viewport's height less one row, so
    // that the last line can be scrolled up to the top of the view. Part of
    // the layout's size, so a new height writes nothing into the document.
    void update_room();
    // The width left for the page beside the vertical scroll bar in an
    // editor `editor_width` pixels wide.
    int area_width(int editor_width) const;
    // Centres the page in an editor `editor_width` pixels wide: the room
    // beside it is the viewport's margins. Returns the viewport's width.
    int place_page(int editor_width);
    // Hands a pointer event from beside the page to the page; false for any
    // other event.
    bool forward_beside_the_page(QEvent& event);
    // Around a change that lays every line out again (a new width, font or
    // height): the line at the top of the view (and how far into it the view
    // starts) is recorded before and put back at the top after, and a caret
    // that was in view is kept in view. Calls nest; the outermost counts.
    void begin_keeping_top();
    void end_keeping_top();
    // A line above the view's top laid out taller or shorter than estimated:
    // the view moves by as much, so that what it shows stays where it is.
    void on_corrected(qreal top, qreal old_height, qreal new_height);
    // Lays out the lines from `top` to `bottom` of the viewport (either may
    // lie outside it), what the view shows staying where it is.
    void lay_out_view(int top, int bottom);
    // Around a scroll of the viewport's pixels: the lines coming into view
    // laid out first; the distance the pixels must move.
    int before_scroll();
    void after_scroll();
    void before_paint(const QRect& rect);
    // Lays out what Page Up or Page Down will pass, before the editor hears
    // the key.
    void before_key(const QKeyEvent& event);
    // Scrolls the caret into view when it is not.
    void keep_cursor_visible();
    // The scroll bar's new range, heard before the bar moves its value into
    // it: a text that shrank under the view (an Undo of a large paste at its
    // end, everything deleted) shows its end at the bottom of the view, not
    // its last line alone at the top and white under it.
    void on_scroll_range(int maximum);
    // How far under the end of the text the view reaches (the room shown).
    qreal room_in_view() const;
    void place_popup(const quobit::text::text_popup& popup, QWidget& widget);
    void place_all_popups();
    // Lines laid out other than estimated have moved the text under them:
    // the popups are placed again, at once or once the view has scrolled or
    // painted.
    void popups_moved();
    void update_popup_highlights();
    void rebuild_action_shortcuts();
    void drop_action_shortcuts();

    quobit::text::text_document& text_document_;
    quobit::ai_document& ai_document_;
    text_actions_actions& text_actions_;
    font_model& font_model_;
    quobit::async::event_queue& queue_;
    std::shared_ptr<line_offsets> offsets_;
    text_view_type* text_view_;
    std::map<const quobit::text::text_popup*, QWidget*> popup_widgets_;
    std::vector<QAction*> shortcut_actions_;
    const int page_width_ = 800;
    QPointer<page_text_layout> layout_;
    // Where the view's top was before a change that lays every line out
    // again: a block and how far into it (a fraction of its height), or the
    // scroll bar's value when the view's top lies above the first line.
    struct top_anchor {
        int block = -1;
        qreal fraction = 0;
        int value = 0;
        bool caret_shown = false;
        // How much of the room under the last line was in view, and the
        // view's height: no more room is shown after the change, but for
        // what the view has grown by, while text lies above the view.
        qreal room_shown = 0;
        int view_height = 0;
    };
    std::optional<top_anchor> anchor_;
    int keeping_ = 0;
    bool forwarding_ = false;
    // Where the text that the viewport's pixels show starts: the scroll
    // bar's value when they were scrolled or painted, moved with the lines
    // laid out above it since.
    int shown_top_ = 0;
    bool scrolling_ = false;
    bool painting_ = false;
    bool placing_popups_ = false;
    bool popups_moved_ = false;
    bool placing_posted_ = false;
    std::vector<QMetaObject::Connection> editor_connections_;
    boost::signals2::scoped_connection corrected_connection_;
    boost::signals2::scoped_connection window_connection_;
    boost::signals2::scoped_connection popup_added_connection_;
    boost::signals2::scoped_connection popup_removed_connection_;
    boost::signals2::scoped_connection popup_changed_connection_;
    boost::signals2::scoped_connection action_failed_connection_;
    boost::signals2::scoped_connection font_connection_;
    boost::signals2::scoped_connection actions_connection_;
};

} // namespace quobit::ui
