/*
 * Lets the user pick an icon file or drop the current icon, and keeps the result as Base64 text
 * with a format name. An upload passes from the file chooser's callback into use_file, which
 * leaves before touching icon_ when a step fails. Uploading and clearing both set the modified
 * flag and refresh the preview before raising changed, so a listener already reads the new state.
 */
#include "quobit/ui/text_actions/icon_select_widget.h"

#include "quobit/ui/widgets/image_icon.h"
#include "quobit/ui/widgets/ui_theme.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QPointer>
#include <QToolButton>

namespace quobit::ui {

icon_select_widget::icon_select_widget(QWidget* parent) : QToolBar(parent)
{
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(16, 16));
    setStyleSheet("QToolBar { border: 1px solid palette(mid); background-color: palette(base); }");

    preview_button_ = new QToolButton;
    preview_button_->setFixedSize(24, 24);
    // This button only displays the icon; disabling it keeps it from reacting to clicks.
    preview_button_->setEnabled(false);
    addWidget(preview_button_);
    // The expanding spacer pushes the two command buttons to the far end of the bar.
    auto* spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addWidget(spacer);
    upload_button_ = new QToolButton;
    upload_button_->setIcon(image_icon("upload-16"));
    upload_button_->setToolTip(tr("Upload icon…"));
    addWidget(upload_button_);
    clear_button_ = new QToolButton;
    clear_button_->setIcon(image_icon("delete-16"));
    clear_button_->setToolTip(tr("Clear icon"));
    addWidget(clear_button_);

    connect(upload_button_, &QToolButton::clicked, this, [this] { upload(); });
    connect(clear_button_, &QToolButton::clicked, this, [this] { clear_icon(); });
    refresh_preview();
}

icon_select_widget::~icon_select_widget() = default;

void icon_select_widget::set_icon(std::optional<quobit::text_action_icon> icon)
{
    icon_ = std::move(icon);
    modified_ = false;
    refresh_preview();
}

void icon_select_widget::upload()
{
    // The answer may come after the chooser is gone.
    QPointer<icon_select_widget> self(this);
    ui_theme::instance().choose_open_file(this, tr("Select Icon"), QString(), tr("Images (*.svg *.png *.jpg *.ico)"),
                                          [self](const QString& path) {
                                              // An empty path means no file was chosen and leaves
                                              // the icon as it is.
                                              if (self && !path.isEmpty())
                                                  self->use_file(path);
                                          });
}

void icon_select_widget::use_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(tr("Failed to read icon file: %1").arg(file.errorString()));
        return;
    }
    const QByteArray bytes = file.readAll();
    // The limit is inclusive: 65536 bytes are kept as they are, 65537 are converted.
    if (bytes.size() <= max_unconverted_size) {
        // The content is not decoded on this branch, so the suffix alone names the format:
        // Logo.SVG is stored as "svg".
        icon_.emplace(bytes.toBase64().toStdString(), QFileInfo(path).suffix().toLower().toStdString());
    } else {
        QPixmap pixmap;
        if (!pixmap.loadFromData(bytes)) {
            fail(tr("Failed to load icon image data."));
            return;
        }
        // The image is fitted inside the square without distortion: 640 x 320 becomes 16 x 8.
        const QPixmap scaled = pixmap.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QByteArray png;
        // The buffer writes straight into png, which therefore holds the encoded bytes after save.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!scaled.save(&buffer, "PNG")) {
            fail(tr("Failed to convert icon to PNG."));
            return;
        }
        icon_.emplace(png.toBase64().toStdString(), "png");
    }
    modified_ = true;
    refresh_preview();
    changed();
}

void icon_select_widget::clear_icon()
{
    icon_.reset();
    modified_ = true;
    refresh_preview();
    changed();
}

void icon_select_widget::fail(const QString& message)
{
    ui_theme::instance().show_error(this, tr("Icon Error"), message);
}

void icon_select_widget::refresh_preview()
{
    if (icon_) {
        const QPixmap pixmap = text_action_icon(*icon_).pixmap(QSize(16, 16), QIcon::Normal, QIcon::Off);
        QIcon preview;
        preview.addPixmap(pixmap, QIcon::Normal, QIcon::Off);
        // The preview button stays disabled, and without a pixmap for that mode Qt would draw a
        // greyed one.
        preview.addPixmap(pixmap, QIcon::Disabled, QIcon::Off);
        preview_button_->setIcon(preview);
    } else {
        preview_button_->setIcon(QIcon());
    }
    // With no icon the button is off, so a click cannot report a clearing that changes nothing.
    clear_button_->setEnabled(icon_.has_value());
}

} // namespace quobit::ui
