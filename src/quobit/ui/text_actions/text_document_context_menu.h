#pragma once

#include <QMenu>

namespace quobit::ui {

// The text editor's context menu. Its text action entries draw themselves as
// the menu's own items would, for which they need the menu's style option of
// an item (kept protected by QMenu).
class text_document_context_menu : public QMenu {
    Q_OBJECT

public:
    explicit text_document_context_menu(QWidget* parent = nullptr);
    ~text_document_context_menu() override;

    using QMenu::initStyleOption;
};

} // namespace quobit::ui
