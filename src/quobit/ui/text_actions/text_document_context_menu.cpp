/*
 * Defines the menu's constructor and destructor; a parent given here deletes the menu.
 */
#include "quobit/ui/text_actions/text_document_context_menu.h"

namespace quobit::ui {

text_document_context_menu::text_document_context_menu(QWidget* parent) : QMenu(parent) {}

text_document_context_menu::~text_document_context_menu() = default;

} // namespace quobit::ui
