/*
 * Shows a font by writing its family and size in that font, and changes it through a font dialog
 * or a reset to the default. Both paths store the font with set_font() first and emit font_changed
 * after, so a listener reading font() gets the new one.
 */
#include "quobit/ui/app/font_select_widget.h"

#include "quobit/ui/widgets/ui_theme.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace quobit::ui {

font_select_widget::font_select_widget(const QFont& font, const QFont& default_font, QWidget* parent)
    : QWidget(parent), font_(font), default_font_(default_font)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    font_edit_ = new QLineEdit(this);
    font_edit_->setReadOnly(true);
    font_edit_->setFixedHeight(50);
    // Room for 40 digits in the widget's own font, so the minimum width does not vary with the
    // font on show.
    font_edit_->setMinimumWidth(QFontMetrics(QWidget::font()).horizontalAdvance(QString(40, QChar('0'))));
    font_edit_->setAlignment(Qt::AlignCenter);
    layout->addWidget(font_edit_);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    auto* select_button = new QPushButton(tr("Select..."));
    reset_button_ = new QPushButton(tr("Reset"));
    buttons->addWidget(select_button);
    buttons->addWidget(reset_button_);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    connect(select_button, &QPushButton::clicked, this, [this] { select(); });
    connect(reset_button_, &QPushButton::clicked, this, [this] {
        set_font(default_font_);
        font_changed();
    });
    // Has to follow the creation of the line and the reset button, since set_font() uses both.
    set_font(font);
}

font_select_widget::~font_select_widget() = default;

void font_select_widget::select()
{
    // The dialog may answer after the chooser is gone.
    QPointer<font_select_widget> self(this);
    ui_theme::instance().show_font_dialog(font_, this, [self](const QFont& chosen) {
        if (!self)
            return;
        self->set_font(chosen);
        self->font_changed();
    });
}

void font_select_widget::set_font(const QFont& font)
{
    font_ = font;
    font_edit_->setFont(font);
    font_edit_->setText(QString("%1 %2pt").arg(font.family()).arg(font.pointSize()));
    // The whole font is compared, so a change of weight alone also enables the button.
    reset_button_->setEnabled(font_ != default_font_);
}

} // namespace quobit::ui
