#pragma once
// The pieces of a picture slot: a framed panel whose caption shows while the
// slot is empty, and the image control that fills it with the picture
// stretched to its size.

#include <QFrame>
#include <QPixmap>
#include <QString>

namespace kvelta {

// A framed panel (lowered inner bevel) with a centred caption.
class TCaptionPanel : public QFrame {
    Q_OBJECT

public:
    explicit TCaptionPanel(const QString& caption, QWidget* parent = nullptr);
    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption) {
        caption_ = caption;
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
};

// Transparent while empty, so the panel's caption shows through.
class TImageControl : public QWidget {
    Q_OBJECT

public:
    explicit TImageControl(QWidget* parent = nullptr);

    void SetPicture(const QPixmap& picture);
    void Clear() { SetPicture(QPixmap()); }
    const QPixmap& Picture() const { return picture_; }
    bool IsEmpty() const { return picture_.isNull(); }

signals:
    // The mouse button released over the image, with the point in the image.
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint point);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPixmap picture_;
};

}  // namespace kvelta
