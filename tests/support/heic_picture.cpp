/*
 * Paints an image in one flat colour and encodes it in memory with libheif. The context holds the
 * encoded picture from the encode call until the writer has copied it out, so it is freed after
 * both.
 */
#include "support/heic_picture.h"

#include <libheif/heif.h>

namespace korvel::test {

std::optional<QByteArray> encodedHeic(QSize size, QColor colour)
{
    heif_context *context = heif_context_alloc();
    heif_encoder *encoder = nullptr;
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code != heif_error_Ok) {
        heif_context_free(context);
        return std::nullopt;
    }
    heif_encoder_set_lossy_quality(encoder, 90);
    heif_image *image = nullptr;
    heif_image_create(size.width(), size.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, size.width(), size.height(), 8);
    int stride = 0;
    uint8_t *plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // Rows may be padded, so the row offset comes from the stride libheif reports, not
            // from width * 3.
            uint8_t *pixel = plane + y * stride + x * 3;
            pixel[0] = uint8_t(colour.red());
            pixel[1] = uint8_t(colour.green());
            pixel[2] = uint8_t(colour.blue());
        }
    }
    const bool encoded = heif_context_encode_image(context, image, encoder, nullptr, nullptr).code == heif_error_Ok;
    heif_image_release(image);
    heif_encoder_release(encoder);
    QByteArray bytes;
    if (encoded) {
        heif_writer writer{};
        writer.writer_api_version = 1;
        // libheif hands the finished file to this callback; the last argument of
        // heif_context_write arrives as target, here the byte array.
        writer.write = [](heif_context *, const void *data, size_t length, void *target) {
            static_cast<QByteArray *>(target)->append(static_cast<const char *>(data), qsizetype(length));
            return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
        };
        heif_context_write(context, &writer, &bytes);
    }
    heif_context_free(context);
    // A failed encode also leaves the array empty and ends as nullopt.
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

} // namespace korvel::test
