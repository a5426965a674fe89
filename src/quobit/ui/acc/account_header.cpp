/*
 * Stacks up to three centred labels without margins or gaps, so that the form around it decides
 * the spacing. The texts are copied into the labels on construction and no pointer to them is
 * kept.
 */
#include "quobit/ui/acc/account_header.h"

#include "quobit/ui/widgets/ui_theme.h"
#include "utf/qt_conversion.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quobit::ui::acc {

account_header::account_header(const std::wstring& name, const std::wstring& email, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (!name.empty()) {
        auto* name_label = new QLabel(utf::to_qstring(name));
        name_label->setObjectName("name");
        // A label guesses the format by default, and a name such as "<b>Ann</b>" would lose its
        // tags and turn bold; the address below is guarded likewise.
        name_label->setTextFormat(Qt::PlainText);
        name_label->setAlignment(Qt::AlignCenter);
        name_label->setFont(ui_theme::instance().title_font());
        layout->addWidget(name_label);
    }
    auto* email_label = new QLabel(utf::to_qstring(email));
    email_label->setObjectName("email");
    email_label->setTextFormat(Qt::PlainText);
    email_label->setAlignment(Qt::AlignCenter);
    // Starts from the label's own font, so that only the weight changes.
    QFont bold = email_label->font();
    bold.setWeight(QFont::Bold);
    email_label->setFont(bold);
    layout->addWidget(email_label);
    auto* provider_label = new QLabel(tr("(Signed in with email)"));
    provider_label->setObjectName("provider");
    provider_label->setAlignment(Qt::AlignCenter);
    provider_label->setFont(ui_theme::instance().small_font());
    layout->addWidget(provider_label);
}

} // namespace quobit::ui::acc
