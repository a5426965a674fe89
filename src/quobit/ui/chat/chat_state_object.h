#pragma once

#include <QObject>
#include <QString>
#include <QTextObjectInterface>

namespace quobit::ui {

// Draws the chat's "Thinking..." indicator as a text object: the text with a
// light band sweeping across it; `advance` moves the band.
class chat_state_object : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    chat_state_object(const QString& text, QObject* parent);

    QSizeF intrinsicSize(QTextDocument* document, int position, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int position,
                    const QTextFormat& format) override;

    // Moves the band by 0.05, back to the start after the end; returns the new phase.
    double advance();
    double get_phase() const { return phase_; }

private:
    QString text_;
    double phase_ = 0;
};

} // namespace quobit::ui
