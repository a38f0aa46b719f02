/*
 * Decodes HEIF pictures into QImage through a table of libheif functions that is looked up at run
 * time and shared by every call. Each public function gets the table from heif() and reports
 * failure by its return value, with a text in `error` where it takes one. Size queries and
 * decoding both go through openPrimary(), which yields a context and the handle of the main
 * picture. Decoding then asks libheif for interleaved RGB or RGBA pixels, picks a whole reduction
 * factor and lets reducedImage() build a QImage with memory of its own. The libheif objects sit in
 * unique pointers, so an early return frees them.
 */
#include "core/storage/heif_image.h"

#include <libheif/heif.h>

#include <QLibrary>
#include <QLoggingCategory>
#include <algorithm>
#include <cstring>
#include <vector>
#include <memory>

namespace korvel {

namespace {
Q_LOGGING_CATEGORY(lcHeif, "korvel.heif")

// libheif and its codecs (x265, aom, dav1d, de265) are loaded the first time
// a picture needs them, not with the program: most libraries never hold one.
struct Heif {
// decltype takes the pointer type from libheif's header without referring to the symbol itself, so
// calls through the table are type-checked although the address is found only at run time.
#define KORVEL_HEIF_FUNCTION(name) decltype(&::name) name = nullptr;
    KORVEL_HEIF_FUNCTION(heif_init)
    KORVEL_HEIF_FUNCTION(heif_check_filetype)
    KORVEL_HEIF_FUNCTION(heif_context_alloc)
    KORVEL_HEIF_FUNCTION(heif_context_free)
    KORVEL_HEIF_FUNCTION(heif_context_set_maximum_image_size_limit)
    KORVEL_HEIF_FUNCTION(heif_context_read_from_memory_without_copy)
    KORVEL_HEIF_FUNCTION(heif_context_get_primary_image_handle)
    KORVEL_HEIF_FUNCTION(heif_image_handle_release)
    KORVEL_HEIF_FUNCTION(heif_image_handle_get_width)
    KORVEL_HEIF_FUNCTION(heif_image_handle_get_height)
    KORVEL_HEIF_FUNCTION(heif_image_handle_has_alpha_channel)
    KORVEL_HEIF_FUNCTION(heif_decode_image)
    KORVEL_HEIF_FUNCTION(heif_image_release)
    KORVEL_HEIF_FUNCTION(heif_image_get_plane_readonly)
    KORVEL_HEIF_FUNCTION(heif_image_get_width)
    KORVEL_HEIF_FUNCTION(heif_image_get_height)
#undef KORVEL_HEIF_FUNCTION
};

// The library's functions, or null when it cannot be loaded (then no HEIF
// picture can be read).
const Heif *heif()
{
    // A local static is initialised once even when several threads arrive together; the others
    // wait. A failed load is kept as well: the null pointer stays for the rest of the run and
    // later calls do not try again.
    static const std::unique_ptr<const Heif> loaded = []() -> std::unique_ptr<const Heif> {
        // The major version of the interface the program was built against.
        QLibrary library(QStringLiteral("heif"), KORVEL_HEIF_SOVERSION);
        if (!library.load()) {
            qCWarning(lcHeif).noquote() << "HEIF pictures cannot be read:" << library.errorString();
            return nullptr;
        }
        auto functions = std::make_unique<Heif>();
        bool complete = true;
        // `function` is a reference to a table field, so its reference is stripped to get the
        // pointer type to cast to. `complete` turns false at the first missing symbol and stays
        // false, while the remaining names are still looked up.
        const auto resolve = [&library, &complete](auto &function, const char *name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(library.resolve(name));
            complete = complete && function;
        };
// One name serves as both the field and, turned into a string, the symbol to look up, so the two
// cannot drift apart. A function added to Heif must be added to this list too, or its pointer
// stays null without `complete` noticing.
#define KORVEL_HEIF_RESOLVE(name) resolve(functions->name, #name);
        KORVEL_HEIF_RESOLVE(heif_init)
        KORVEL_HEIF_RESOLVE(heif_check_filetype)
        KORVEL_HEIF_RESOLVE(heif_context_alloc)
        KORVEL_HEIF_RESOLVE(heif_context_free)
        KORVEL_HEIF_RESOLVE(heif_context_set_maximum_image_size_limit)
        KORVEL_HEIF_RESOLVE(heif_context_read_from_memory_without_copy)
        KORVEL_HEIF_RESOLVE(heif_context_get_primary_image_handle)
        KORVEL_HEIF_RESOLVE(heif_image_handle_release)
        KORVEL_HEIF_RESOLVE(heif_image_handle_get_width)
        KORVEL_HEIF_RESOLVE(heif_image_handle_get_height)
        KORVEL_HEIF_RESOLVE(heif_image_handle_has_alpha_channel)
        KORVEL_HEIF_RESOLVE(heif_decode_image)
        KORVEL_HEIF_RESOLVE(heif_image_release)
        KORVEL_HEIF_RESOLVE(heif_image_get_plane_readonly)
        KORVEL_HEIF_RESOLVE(heif_image_get_width)
        KORVEL_HEIF_RESOLVE(heif_image_get_height)
#undef KORVEL_HEIF_RESOLVE
        if (!complete) {
            // One missing function rejects the whole library, so code that holds a non-null table
            // may call any of its functions without a check.
            qCWarning(lcHeif) << "HEIF pictures cannot be read: the library lacks functions";
            return nullptr;
        }
        // Stays loaded for the program's life: its codecs register with it.
        functions->heif_init(nullptr);
        return functions;
    }();
    return loaded.get();
}

void setUnavailable(QString *error)
{
    if (error)
        *error = QStringLiteral("HEIF pictures cannot be read here");
}

// The deleters call heif() again without testing for null: a context, handle or image can exist
// only after the table was loaded, and the table does not change afterwards. unique_ptr skips the
// deleter for a null pointer.
struct ContextDeleter {
    void operator()(heif_context *context) const { heif()->heif_context_free(context); }
};
struct HandleDeleter {
    void operator()(heif_image_handle *handle) const { heif()->heif_image_handle_release(handle); }
};
struct ImageDeleter {
    void operator()(heif_image *image) const { heif()->heif_image_release(image); }
};
using Context = std::unique_ptr<heif_context, ContextDeleter>;
using Handle = std::unique_ptr<heif_image_handle, HandleDeleter>;
using Picture = std::unique_ptr<heif_image, ImageDeleter>;

// The text is copied into a QString, so it stays valid after the context is freed on the caller's
// return.
void setError(QString *error, const heif_error &failure)
{
    if (error)
        *error = QString::fromUtf8(failure.message ? failure.message : "HEIF error");
}

// The primary picture of `bytes`, which must outlive the context (libheif
// reads them in place).
struct Primary {
    // Members are destroyed in reverse order, so the handle is released before the context it came
    // from. Keep the context declared first.
    Context context;
    Handle handle;
};

// Opens the container and finds its main picture without decoding pixels. A `maxSide` of 0 or less
// leaves libheif's own size limit as it is.
std::optional<Primary> openPrimary(const Heif &heif, const QByteArray &bytes, int maxSide, QString *error)
{
    Primary primary{Context(heif.heif_context_alloc()), nullptr};
    if (!primary.context) {
        if (error)
            *error = QStringLiteral("out of memory");
        return std::nullopt;
    }
    // Must come before the read, so that the limit already applies while libheif parses the file.
    if (maxSide > 0)
        heif.heif_context_set_maximum_image_size_limit(primary.context.get(), maxSide);
    heif_error failure = heif.heif_context_read_from_memory_without_copy(primary.context.get(), bytes.constData(),
                                                                    size_t(bytes.size()), nullptr);
    if (failure.code != heif_error_Ok) {
        setError(error, failure);
        return std::nullopt;
    }
    heif_image_handle *handle = nullptr;
    failure = heif.heif_context_get_primary_image_handle(primary.context.get(), &handle);
    if (failure.code != heif_error_Ok) {
        setError(error, failure);
        return std::nullopt;
    }
    primary.handle.reset(handle);
    return primary;
}

} // namespace

bool looksLikeHeif(const QByteArray &head)
{
    // Bytes 4 to 7 of such a file hold the box type "ftyp". Testing them first also means that
    // other kinds of file never cause libheif to be loaded.
    if (head.size() < 12 || std::memcmp(head.constData() + 4, "ftyp", 4) != 0)
        return false;
    const Heif *library = heif();
    if (!library)
        return false;
    const heif_filetype_result kind =
        library->heif_check_filetype(reinterpret_cast<const uint8_t *>(head.constData()), int(head.size()));
    // "Maybe" counts as a yes, since the final answer comes when the file is opened; a format
    // libheif recognises but does not support counts as a no.
    return kind == heif_filetype_yes_supported || kind == heif_filetype_maybe;
}

std::optional<QSize> heifImageSize(const QByteArray &bytes, QString *error)
{
    const Heif *library = heif();
    if (!library) {
        setUnavailable(error);
        return std::nullopt;
    }
    std::optional<Primary> primary = openPrimary(*library, bytes, 0, error);
    if (!primary)
        return std::nullopt;
    // The handle's size is the one shown: libheif applies rotation to it.
    return QSize(library->heif_image_handle_get_width(primary->handle.get()),
                 library->heif_image_handle_get_height(primary->handle.get()));
}

namespace {

// The interleaved 8-bit plane as an image, every `factor` x `factor` block
// averaged into one pixel (blocks at the edges may be smaller).
QImage reducedImage(const uint8_t *plane, int stride, int width, int height, bool alpha, int factor)
{
    const int channels = alpha ? 4 : 3;
    const QImage::Format format = alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
    // Without reduction the rows are still copied one by one, because the two strides may differ:
    // QImage pads each line to 4 bytes, so 5 RGB pixels take 15 bytes but a 16-byte line.
    if (factor <= 1) {
        QImage image(width, height, format);
        if (image.isNull())
            return {};
        const size_t lineBytes = size_t(width) * size_t(channels);
        for (int y = 0; y < height; ++y)
            std::memcpy(image.scanLine(y), plane + size_t(y) * size_t(stride), lineBytes);
        return image;
    }
    // Rounded up so that a partial block at the edge gets a pixel: a width of 10 with factor 4
    // gives (10 + 3) / 4 = 3 columns, covering 4, 4 and 2 source pixels.
    const int outWidth = (width + factor - 1) / factor;
    const int outHeight = (height + factor - 1) / factor;
    QImage image(outWidth, outHeight, format);
    if (image.isNull())
        return {};
    // Holds the channel sums of a single output row and is cleared for each one, so the working
    // memory does not grow with the height.
    std::vector<quint64> sums(size_t(outWidth) * size_t(channels));
    for (int oy = 0; oy < outHeight; ++oy) {
        std::fill(sums.begin(), sums.end(), 0);
        const int firstRow = oy * factor;
        const int rows = std::min(factor, height - firstRow);
        for (int r = 0; r < rows; ++r) {
            // Widened to size_t before multiplying, as the byte offset into a large plane can
            // exceed an int.
            const uint8_t *line = plane + size_t(firstRow + r) * size_t(stride);
            for (int ox = 0; ox < outWidth; ++ox) {
                quint64 *sum = sums.data() + size_t(ox) * size_t(channels);
                const int end = std::min(width, (ox + 1) * factor);
                for (int x = ox * factor; x < end; ++x) {
                    const uint8_t *pixel = line + size_t(x) * size_t(channels);
                    for (int c = 0; c < channels; ++c)
                        sum[c] += pixel[c];
                }
            }
        }
        uchar *out = image.scanLine(oy);
        for (int ox = 0; ox < outWidth; ++ox) {
            // The pixels that really fell into this block, fewer at the right and bottom edges;
            // dividing by factor * factor there would darken them. Adding count / 2 rounds to
            // nearest: a sum of 10 over 4 pixels gives 12 / 4 = 3. The result cannot pass 255.
            const quint64 count = quint64(rows) * quint64(std::min(factor, width - ox * factor));
            for (int c = 0; c < channels; ++c)
                out[ox * channels + c] = uchar((sums[size_t(ox) * size_t(channels) + size_t(c)] + count / 2) / count);
        }
    }
    return image;
}

} // namespace

QImage decodeHeif(const QByteArray &bytes, int maxSide, QString *error, QSize atLeast)
{
    const Heif *library = heif();
    if (!library) {
        setUnavailable(error);
        return {};
    }
    std::optional<Primary> primary = openPrimary(*library, bytes, maxSide, error);
    if (!primary)
        return {};
    heif_image_handle *handle = primary->handle.get();
    const int width = library->heif_image_handle_get_width(handle);
    const int height = library->heif_image_handle_get_height(handle);
    // Checked on the handle's size, before the costly decoding. A side of exactly `maxSide` is
    // accepted.
    if (maxSide > 0 && (width > maxSide || height > maxSide)) {
        if (error)
            *error = QStringLiteral("the image is larger than %1 pixels on a side").arg(maxSide);
        return {};
    }
    // This one flag chooses the chroma asked of libheif as well as the bytes per pixel and QImage
    // format in reducedImage(); they must agree, or pixels would be read at the wrong offsets.
    const bool alpha = library->heif_image_handle_has_alpha_channel(handle);
    heif_image *decoded = nullptr;
    const heif_error failure = library->heif_decode_image(handle, &decoded, heif_colorspace_RGB,
                                                 alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                                                 nullptr);
    if (failure.code != heif_error_Ok) {
        setError(error, failure);
        return {};
    }
    // `plane` below points into this picture's memory, so the picture has to live until
    // reducedImage() has returned.
    Picture picture(decoded);
    int stride = 0;
    const uint8_t *plane = library->heif_image_get_plane_readonly(picture.get(), heif_channel_interleaved, &stride);
    const int planeWidth = library->heif_image_get_width(picture.get(), heif_channel_interleaved);
    const int planeHeight = library->heif_image_get_height(picture.get(), heif_channel_interleaved);
    if (!plane || planeWidth <= 0 || planeHeight <= 0) {
        if (error)
            *error = QStringLiteral("the HEIF picture has no pixels");
        return {};
    }
    // The smaller ratio wins, so neither side falls below the request: 4000 x 3000 for at least
    // 500 x 500 gives min(8, 6) = 6 and a 667 x 500 image. A side of 0 or less in `atLeast` sets
    // no condition, and the other side decides alone. A request larger than the picture divides to
    // 0 and is raised to 1, so nothing is enlarged.
    int factor = 1;
    if (atLeast.width() > 0 || atLeast.height() > 0) {
        const int across = atLeast.width() > 0 ? planeWidth / atLeast.width() : planeHeight / atLeast.height();
        const int down = atLeast.height() > 0 ? planeHeight / atLeast.height() : across;
        factor = std::max(1, std::min(across, down));
    }
    QImage image = reducedImage(plane, stride, planeWidth, planeHeight, alpha, factor);
    // The plane and its size were checked above, so a null image here means that QImage could not
    // allocate its pixels.
    if (image.isNull() && error)
        *error = QStringLiteral("out of memory");
    return image;
}

} // namespace korvel
