#pragma once

#include <QWidget>

#include <string>

namespace quobit::ui::acc {

// Who is signed in: the name in the title font (left out when empty), the
// e-mail address in bold and how the user signed in. Built once; it does not
// follow later changes.
class account_header : public QWidget {
    Q_OBJECT

public:
    account_header(const std::wstring& name, const std::wstring& email, QWidget* parent);
};

} // namespace quobit::ui::acc
