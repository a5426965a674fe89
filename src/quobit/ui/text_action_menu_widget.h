#pragma once

#include <boost/signals2/signal.hpp>

#include <QWidget>

class QAction;
class QHBoxLayout;
class QToolButton;

namespace quobit::ui {

class text_document_context_menu;

// One text action in the text editor's context menu: drawn exactly as the
// menu's own item for the action (icon, text, shortcut, highlight, enabled
// state), with an edit and a delete button left of the shortcut column. A
// left click outside the buttons, or the menu triggering the action (Return
// on the highlighted entry), asks to run the action. The widget only
// reports; whoever placed it decides what the requests do.
class text_action_menu_widget : public QWidget {
public:
    // `action` is the QWidgetAction that shows this widget, in `menu`.
    text_action_menu_widget(QAction* action, text_document_context_menu* menu, QWidget* parent);
    ~text_action_menu_widget() override;

    boost::signals2::signal<void()> triggered;
    boost::signals2::signal<void()> edit_requested;
    boost::signals2::signal<void()> delete_requested;

    QToolButton* get_edit_button() const { return edit_button_; }
    QToolButton* get_delete_button() const { return delete_button_; }

    QSize sizeHint() const override;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QAction* action_;
    text_document_context_menu* menu_;
    QHBoxLayout* layout_;
    QToolButton* edit_button_;
    QToolButton* delete_button_;
};

} // namespace quobit::ui
