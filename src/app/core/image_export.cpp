/*
 * Works out an image file's bytes in memory from a picture and saves them, the format chosen from
 * the file name's extension. ImageFormatOf maps the lower-cased extension to a format.
 * SaveImageFile then sends a GIF through giflib, after the picture is reduced to an indexed
 * palette, and every other format through Qt's image writer into a byte buffer. Each encoder
 * reports a failure in a reason string, and only with an empty reason are the bytes handed to
 * SaveTextFile.
 */
#include "app/core/image_export.h"

#include <QBuffer>
#include <QImageWriter>
#include <gif_lib.h>
#include <unordered_map>
#include <vector>

#include "model/textfmt.h"
#include "platform/text_file.h"

namespace tam {

namespace {

// The text after the last dot, lower-cased; a slash or backslash in it means the dot belongs to a
// folder name, so "a.b/c" gives "".
std::string Extension(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) return "";
    const std::string ext = name.substr(dot + 1);
    if (ext.find('/') != std::string::npos || ext.find('\\') != std::string::npos) return "";
    return AsciiLower(ext);
}

// Exact palette of up to 256 colours, or Qt's 8-bit conversion of a richer picture.
QImage Indexed(const QImage& picture) {
    // Alpha is forced opaque below, so colours that differ only in alpha share one entry; each new
    // colour takes the next index in the order first met.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    std::unordered_map<QRgb, int> index;
    QList<QRgb> table;
    QImage out(rgb.size(), QImage::Format_Indexed8);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* o = out.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            auto [it, added] = index.try_emplace(in[x] | 0xff000000u, int(table.size()));
            if (added) {
                // A 257th distinct colour drops the exact table and returns Qt's own 8-bit
                // conversion of the whole picture instead.
                if (table.size() == 256) return rgb.convertToFormat(QImage::Format_Indexed8);
                table.push_back(in[x] | 0xff000000u);
            }
            o[x] = static_cast<uchar>(it->second);
        }
    }
    out.setColorTable(table);
    return out;
}

// giflib's output callback: UserData is the string given to EGifOpen, and returning n reports
// every byte as written.
int AppendToString(GifFileType* gif, const GifByteType* bytes, int n) {
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), n);
    return n;
}

// The GIF file's bytes; "" in `reason` when encoded.
std::string EncodeGif(const QImage& picture, std::string& reason) {
    const QImage img = Indexed(picture);
    // The colour map must hold a power of two entries.
    int mapSize = 2;
    while (mapSize < img.colorCount()) mapSize *= 2;
    std::vector<GifColorType> colours(mapSize, GifColorType{0, 0, 0});
    for (int i = 0; i < img.colorCount(); ++i) {
        const QRgb c = img.color(i);
        colours[i] = GifColorType{GifByteType(qRed(c)), GifByteType(qGreen(c)), GifByteType(qBlue(c))};
    }
    std::string bytes;
    int err = 0;
    GifFileType* gif = EGifOpen(&bytes, AppendToString, &err);
    if (!gif) {
        reason = GifErrorString(err) ? GifErrorString(err) : "cannot start the GIF encoder";
        return "";
    }
    ColorMapObject* map = GifMakeMapObject(mapSize, colours.data());
    // The steps chain by short-circuit: after the first failure no later one runs, nor does any
    // EGifPutLine below.
    bool ok = map && EGifPutScreenDesc(gif, img.width(), img.height(), 8, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, img.width(), img.height(), false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < img.height(); ++y)
        ok = EGifPutLine(gif, const_cast<GifByteType*>(img.constScanLine(y)), img.width()) == GIF_OK;
    if (!ok) reason = GifErrorString(gif->Error) ? GifErrorString(gif->Error) : "encoding failed";
    // The map is freed whether or not the encoding got through.
    GifFreeMapObject(map);
    int closeErr = 0;
    // The file is closed even after a failure; a close error is kept only when no earlier reason
    // was set.
    if (EGifCloseFile(gif, &closeErr) != GIF_OK && reason.empty())
        reason = GifErrorString(closeErr) ? GifErrorString(closeErr) : "encoding failed";
    // Bytes come back even on failure; SaveImageFile discards them whenever the reason is not
    // empty.
    return bytes;
}

std::string EncodeWithQt(const QImage& picture, ImageFormat f, std::string& reason) {
    // Indexed by the ImageFormat order; the GIF slot is empty because GIF never takes this path.
    static const char* const kQtFormat[] = {"bmp", "png", "", "tiff", "jpeg"};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, kQtFormat[static_cast<int>(f)]);
    if (f == ImageFormat::Jpeg) writer.setQuality(kJpegQuality);
    // Every format is given 32-bit RGB, so any alpha in the picture is not written.
    if (!writer.write(picture.convertToFormat(QImage::Format_RGB32))) reason = writer.errorString().toStdString();
    return bytes.toStdString();
}

} // namespace

std::optional<ImageFormat> ImageFormatOf(const std::string& fileName) {
    static const std::unordered_map<std::string, ImageFormat> kExt = {
        {"bmp", ImageFormat::Bmp},  {"dib", ImageFormat::Bmp},  {"png", ImageFormat::Png},
        {"gif", ImageFormat::Gif},  {"tif", ImageFormat::Tiff}, {"tiff", ImageFormat::Tiff},
        {"jpg", ImageFormat::Jpeg}, {"jpeg", ImageFormat::Jpeg}, {"jpe", ImageFormat::Jpeg},
        {"jfif", ImageFormat::Jpeg}};
    auto it = kExt.find(Extension(fileName));
    if (it == kExt.end()) return std::nullopt;
    return it->second;
}

std::string SaveImageFile(const QImage& picture, const std::string& fileName) {
    const std::optional<ImageFormat> f = ImageFormatOf(fileName);
    // An unknown extension is reported before a null picture.
    if (!f) return "no image format for this file name";
    if (picture.isNull()) return "no picture";
    // Encoded whole in memory first, then saved as every file is: the target changes only when the
    // new image is complete on disk, and a failure to write it is reported.
    std::string reason;
    const std::string bytes = *f == ImageFormat::Gif ? EncodeGif(picture, reason) : EncodeWithQt(picture, *f, reason);
    if (!reason.empty()) return reason;
    return SaveTextFile(fileName, bytes).error;
}

} // namespace tam
