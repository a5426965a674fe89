#pragma once

#include <QIcon>
#include <QPoint>
#include <QString>
#include <QWidget>

class QLabel;
class QToolBar;
class QToolButton;

namespace quobit::ui {

// One tab of the document tab bar: the document's name and a close button
// whose icon doubles as the modified mark (a filled dot while the document has
// unsaved changes and the pointer is not over the tab).
//
// A name wider than `max_label_characters` average characters is elided in
// the middle, so that its start and its extension stay in sight, and the tab's
// tool tip holds it whole: a long name would otherwise push the other tabs and
// the tab's own close button out of the strip.
class document_tab_widget : public QWidget {
    Q_OBJECT
public:
    static constexpr int max_label_characters = 40;

    document_tab_widget(const QString& text, QWidget* parent);

    void set_text(const QString& text);
    // The whole name, also when the tab shows it elided.
    QString text() const { return text_; }
    void set_modified(bool modified);
    bool is_modified() const { return modified_; }
    // While the document is being written its name is shown greyed, and the
    // tab tells so in its tool tip.
    void set_saving(bool saving);
    bool is_saving() const { return saving_; }
    void set_selected(bool selected);
    bool is_selected() const { return selected_; }
    // "close" or "dot-filled": the icon the close button shows.
    QString close_icon_name() const { return close_icon_name_; }
    QToolButton* close_button() const { return close_button_; }
    // The tab's body, whose mouse events the tab watches.
    QToolBar* body() const { return toolbar_; }

signals:
    void activated();
    void close_requested();
    void drag_started(QPoint global_pos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void update_close_icon();
    void update_label();

    QString text_;
    QToolBar* toolbar_;
    QLabel* label_;
    QToolButton* close_button_;
    bool modified_ = false;
    bool saving_ = false;
    bool hovered_ = false;
    QPoint press_position_;
    bool dragging_ = false;
    bool selected_ = false;
    QString close_icon_name_;
    // Made once: the button changes between them with every change of the
    // modified state, and a new icon would be read and drawn anew.
    QIcon close_icon_;
    QIcon modified_icon_;
};

} // namespace quobit::ui
