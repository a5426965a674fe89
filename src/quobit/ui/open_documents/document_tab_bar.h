#pragma once

#include <QList>
#include <QPoint>
#include <QWidget>

class QHBoxLayout;
class QScrollArea;
class QToolBar;

namespace quobit::ui {

class document_tab_widget;

// The row of document tabs: a horizontally scrolling strip of tabs with
// "Close All" at its right end and a 1-px line along its bottom. It knows
// nothing of documents; its owner adds, removes, renames and marks tabs by
// index and listens to its signals. The current tab is scrolled into view
// whenever it changes and whenever the strip or its viewport changes size.
// Nothing in the bar takes the keyboard focus.
class document_tab_bar : public QWidget {
    Q_OBJECT
public:
    explicit document_tab_bar(QWidget* parent);

    int add_tab(const QString& text);
    // Emits `current_changed` for the tab that is current afterwards (or -1),
    // even when the current index kept its number.
    void remove_tab(int index);
    void set_tab_text(int index, const QString& text);
    void set_tab_modified(int index, bool modified);
    void set_tab_saving(int index, bool saving);
    void set_current_index(int index);

    int current_index() const { return current_; }
    int count() const { return static_cast<int>(tabs_.size()); }
    int tab_at(const QPoint& pos) const;
    document_tab_widget* tab(int index) const { return tabs_.value(index); }
    QToolBar* toolbar() const { return toolbar_; }

signals:
    void current_changed(int index);
    void tab_close_requested(int index);
    void tab_moved(int from, int to);
    void close_all_requested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void start_drag(document_tab_widget* tab);
    void show_current_tab();
    void show_current_tab_later();

    QScrollArea* scroll_area_;
    QWidget* tabs_container_;
    QHBoxLayout* tabs_layout_;
    QToolBar* toolbar_;
    QList<document_tab_widget*> tabs_;
    int current_ = -1;
    int drag_index_ = -1;
    bool show_current_pending_ = false;
};

} // namespace quobit::ui
