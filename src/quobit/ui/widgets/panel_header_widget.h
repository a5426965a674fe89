#pragma once

#include <QWidget>

class QAction;
class QLabel;
class QToolBar;
class QToolButton;

namespace quobit::ui {

// The header of a panel: the title on the left, tool buttons on the right,
// above a 1-px line in the theme's border colour.
class panel_header_widget : public QWidget {
    Q_OBJECT
public:
    panel_header_widget(const QString& title, QWidget* parent);

    void add_action(QAction* action);
    // A new auto-raised tool button at the right end, for the caller to set up.
    QToolButton* add_tool_button();
    QString title() const;
    void set_title(const QString& title);

private:
    QLabel* title_label_;
    QToolBar* toolbar_;
};

} // namespace quobit::ui
