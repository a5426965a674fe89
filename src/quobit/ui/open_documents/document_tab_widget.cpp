#include "quobit/ui/open_documents/document_tab_widget.h"

#include "quobit/ui/widgets/image_icon.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdlib>

namespace quobit::ui {

namespace {

QWidget* make_spacer(QWidget* parent, int width)
{
    auto* spacer = new QWidget(parent);
    spacer->setFixedWidth(width);
    spacer->setAttribute(Qt::WA_TransparentForMouseEvents);
    return spacer;
}

} // namespace

document_tab_widget::document_tab_widget(const QString& text, QWidget* parent)
    : QWidget(parent), text_(text), toolbar_(new QToolBar(this)), label_(new QLabel), close_button_(new QToolButton),
      close_icon_(image_icon(QStringLiteral("close"))), modified_icon_(image_icon(QStringLiteral("dot-filled")))
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    toolbar_->setFloatable(false);
    toolbar_->setMovable(false);
    toolbar_->setIconSize(QSize(16, 16));
    toolbar_->setAutoFillBackground(true);
    toolbar_->setBackgroundRole(QPalette::Window);
    toolbar_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    toolbar_->installEventFilter(this);
    layout->addWidget(toolbar_);

    const int spacing = style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing);
    toolbar_->addWidget(make_spacer(toolbar_, spacing));
    // A document's name is shown as it is, never taken for markup.
    label_->setTextFormat(Qt::PlainText);
    label_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The elided text is measured in the label's own font.
    label_->installEventFilter(this);
    update_label();
    toolbar_->addWidget(label_);
    toolbar_->addWidget(make_spacer(toolbar_, spacing / 2));

    close_button_->setAutoRaise(true);
    close_button_->setFocusPolicy(Qt::NoFocus);
    // It fills its own background, in the tab's colour: a new icon repaints
    // the button alone, not the tab under it.
    close_button_->setAutoFillBackground(true);
    close_button_->setBackgroundRole(backgroundRole());
    toolbar_->addWidget(close_button_);
    connect(close_button_, &QToolButton::clicked, this, &document_tab_widget::close_requested);
    update_close_icon();
    // Its icon turns into the modified mark and back with every edit and
    // undo; both are of one size, and a button of a fixed size lays neither
    // the tab bar nor the window out again for a new icon.
    close_button_->ensurePolished();
    close_button_->setFixedSize(close_button_->sizeHint());
    // The modified mark is drawn now, once, so that the first edit takes it
    // from the pixmap cache rather than reading and drawing its image file.
    modified_icon_.pixmap(toolbar_->iconSize(), devicePixelRatioF());
}

void document_tab_widget::set_text(const QString& text)
{
    text_ = text;
    update_label();
}

void document_tab_widget::update_label()
{
    const QFontMetrics metrics = label_->fontMetrics();
    const QString shown = metrics.elidedText(text_, Qt::ElideMiddle, metrics.averageCharWidth() * max_label_characters);
    label_->setText(shown);
    // The tip is rich text, so that a name that looks like markup still shows
    // as typed, with its spaces kept.
    const QString tip = saving_ ? tr("Saving %1...").arg(text_) : text_;
    setToolTip(shown == tip ? QString()
                            : QStringLiteral("<p style=\"white-space:pre-wrap\">%1</p>").arg(tip.toHtmlEscaped()));
}

void document_tab_widget::set_saving(bool saving)
{
    saving_ = saving;
    label_->setEnabled(!saving);
    update_label();
}

void document_tab_widget::set_modified(bool modified)
{
    modified_ = modified;
    update_close_icon();
}

void document_tab_widget::set_selected(bool selected)
{
    selected_ = selected;
    const auto role = selected ? QPalette::Base : QPalette::Window;
    setBackgroundRole(role);
    toolbar_->setBackgroundRole(role);
    close_button_->setBackgroundRole(role);
    update();
    toolbar_->update();
}

void document_tab_widget::update_close_icon()
{
    const bool close = hovered_ || !modified_;
    const QString name = close ? QStringLiteral("close") : QStringLiteral("dot-filled");
    if (name == close_icon_name_)
        return;
    close_icon_name_ = name;
    close_button_->setIcon(close ? close_icon_ : modified_icon_);
}

bool document_tab_widget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == label_ && event->type() == QEvent::FontChange)
        update_label();
    if (watched != toolbar_)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            press_position_ = mapFromGlobal(mouse->globalPosition().toPoint());
            dragging_ = false;
        }
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if ((mouse->buttons() & Qt::LeftButton) && !dragging_) {
            const QPoint global = mouse->globalPosition().toPoint();
            const QPoint delta = mapFromGlobal(global) - press_position_;
            if (std::abs(delta.x()) + std::abs(delta.y()) > QApplication::startDragDistance()) {
                dragging_ = true;
                emit drag_started(global);
            }
        }
        return QWidget::eventFilter(watched, event);
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && !dragging_)
            emit activated();
        dragging_ = false;
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void document_tab_widget::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update_close_icon();
    QWidget::enterEvent(event);
}

void document_tab_widget::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update_close_icon();
    QWidget::leaveEvent(event);
}

} // namespace quobit::ui
