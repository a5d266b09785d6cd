/*
 * Talks to the X server through a connection of its own, opened in the constructor and closed in
 * the destructor. Every query waits synchronously for its xcb reply. Exists goes through Geometry.
 * Draw reads the window's depth and its current pixels, paints the picture over them in a QImage
 * kept in FComposed, and writes the result back with one put-image request.
 */
#include "platform/ForeignWindow.h"

#include <QPainter>

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

// A failed connection still has to be disconnected. FConnection is then null, and every method
// returns false or an empty rectangle.
TForeignWindow::TForeignWindow(quint32 id) : FId(id) {
    FConnection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(FConnection)) {
        xcb_disconnect(FConnection);
        FConnection = nullptr;
    }
}

TForeignWindow::~TForeignWindow() {
    if (FConnection)
        xcb_disconnect(FConnection);
}

bool TForeignWindow::Exists() {
    return !Geometry().isEmpty();
}

bool TForeignWindow::Viewable() {
    if (!FConnection || FId == 0)
        return false;
    xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
        FConnection, xcb_get_window_attributes(FConnection, FId), nullptr);
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    free(reply);
    return viewable;
}

QRect TForeignWindow::Geometry() {
    if (!FConnection || FId == 0)
        return QRect();
    xcb_get_geometry_reply_t* reply =
        xcb_get_geometry_reply(FConnection, xcb_get_geometry(FConnection, FId), nullptr);
    QRect rect;
    if (reply)
        rect = QRect(reply->x, reply->y, reply->width, reply->height);
    free(reply);
    return rect;
}

bool TForeignWindow::Draw(int x, int y, const QImage& picture) {
    if (!FConnection || picture.isNull())
        return false;
    // Only the part of the picture inside the window is drawn.
    const QRect inside = QRect(QPoint(x, y), picture.size()) & QRect(QPoint(0, 0), Geometry().size());
    if (inside.isEmpty())
        return false;
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(FConnection, xcb_get_geometry(FConnection, FId), nullptr);
    const int depth = geometry ? geometry->depth : 0;
    free(geometry);
    // 24- and 32-bit true colour keep a pixel in 32 bits, as QImage::Format_RGB32 does.
    if (depth != 24 && depth != 32)
        return false;
    // The background is read and composed again only when the clipped rectangle moves or changes
    // size. Example: a 100x80 window and a 50x50 picture at (-10, 60) clip to a 40x20 rectangle at
    // (0, 60), and the picture is painted at (-10, 0) inside it.
    if (FComposed.isNull() || FComposedAt != inside.topLeft() || FComposed.size() != inside.size()) {
        QImage background(inside.size(), QImage::Format_RGB32);
        background.fill(Qt::black);
        xcb_get_image_reply_t* image = xcb_get_image_reply(
            FConnection,
            xcb_get_image(FConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, FId, inside.x(), inside.y(),
                          inside.width(), inside.height(), ~0u),
            nullptr);
        // Rows are copied as packed 4-byte pixels. When the reply is missing or shorter than the
        // RGB32 buffer, the background stays black.
        if (image && xcb_get_image_data_length(image) >= int(background.sizeInBytes())) {
            const uint8_t* data = xcb_get_image_data(image);
            for (int row = 0; row < inside.height(); ++row)
                memcpy(background.scanLine(row), data + row * inside.width() * 4,
                       inside.width() * 4);
        }
        free(image);
        QPainter painter(&background);
        painter.drawImage(QPoint(x, y) - inside.topLeft(), picture);
        painter.end();
        FComposed = background;
        FComposedAt = inside.topLeft();
    }
    const xcb_gcontext_t gc = xcb_generate_id(FConnection);
    xcb_create_gc(FConnection, gc, FId, 0, nullptr);
    xcb_put_image(FConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, FId, gc, FComposed.width(),
                  FComposed.height(), FComposedAt.x(), FComposedAt.y(), 0, depth,
                  uint32_t(FComposed.sizeInBytes()), FComposed.constBits());
    xcb_free_gc(FConnection, gc);
    // Nothing is sent until the flush; a non-positive return means the connection failed.
    return xcb_flush(FConnection) > 0;
}
