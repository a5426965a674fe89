/*
 * Turns SVG resources and base64 icon records into icons, and resources into records. Functions
 * that read a resource by name register the resources first.
 */
#include "quobit/ui/widgets/image_icon.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QPixmap>

// Stands outside the namespace because Q_INIT_RESOURCE must not be used inside one.
static void init_quobit_ui_images()
{
    Q_INIT_RESOURCE(images);
}

namespace quobit::ui {

namespace {

QString image_path(const QString& name)
{
    return ":/images/" + name + ".svg";
}

} // namespace

void init_image_resources()
{
    // A local static is initialised once, so later calls skip the registration.
    static const bool initialised = [] {
        init_quobit_ui_images();
        return true;
    }();
    (void)initialised;
}

QIcon image_icon(const QString& name)
{
    init_image_resources();
    return QIcon(image_path(name));
}

QIcon text_action_icon(const quobit::text_action_icon& icon)
{
    QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(icon.get_base64()));
    const QByteArray format = QByteArray::fromStdString(icon.get_format());
    QIcon result;
    for (int size : {16, 24, 32, 48}) {
        // Reading uses up the buffer, so each size decodes the same bytes again from the start.
        // Scaling in the reader lets an SVG render at the target size instead of being resized
        // afterwards.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, format);
        reader.setScaledSize(QSize(size, size));
        // Data that cannot be decoded gives a null pixmap, which QIcon ignores.
        result.addPixmap(QPixmap::fromImage(reader.read()), QIcon::Normal, QIcon::Off);
    }
    return result;
}

std::optional<quobit::text_action_icon> load_image_icon_data(const QString& name)
{
    init_image_resources();
    QFile file(image_path(name));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return quobit::text_action_icon(file.readAll().toBase64().toStdString(), "svg");
}

} // namespace quobit::ui
