#pragma once

#include <QDockWidget>

class QLabel;
class QToolBar;

namespace quobit::ui {

// A dock with a compact header in place of the toolkit's title bar: the title
// on the left, the subclass's tool buttons and a "Close" button on the right,
// above a 1-px line in the theme's border colour. The header's actions are
// added once, when the dock is first shown; "Close" is always the last.
class dock_widget : public QDockWidget {
    Q_OBJECT
public:
    dock_widget(const QString& title, QWidget* parent);
    ~dock_widget() override;

    QString title() const;
    // Sets the header's text and the dock's window title.
    void set_title(const QString& title);
    // Installs the header (true) or an empty title bar of no height (false).
    void set_title_bar_visible(bool visible);

    // Appends the subclass's actions to `toolbar`. The header asks once,
    // before adding its "Close"; the close bars of the main window's dock tab
    // bars ask again, for their own toolbars, whenever they refill.
    virtual void add_title_bar_actions(QToolBar* toolbar);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* title_label_;
    QToolBar* title_toolbar_;
    QWidget* title_bar_;
    QWidget* empty_title_bar_;
    bool actions_added_ = false;
    bool title_bar_visible_ = true;
};

} // namespace quobit::ui
