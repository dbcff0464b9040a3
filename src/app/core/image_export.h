#pragma once
// Saving the graph picture as an image file; the format follows the file's extension.

#include <QImage>
#include <optional>
#include <string>

namespace tam {

enum class ImageFormat { Bmp, Png, Gif, Tiff, Jpeg };

inline constexpr int kJpegQuality = 85;

// The format of a file name's extension (any case): bmp/dib, png, gif, tif/tiff,
// jpg/jpeg/jpe/jfif. None for no extension (also when the last "." lies in a folder part).
std::optional<ImageFormat> ImageFormatOf(const std::string& fileName);

// Writes the picture; "" when written, else the reason. GIF keeps the picture's exact colours
// when it has at most 256 of them.
std::string SaveImageFile(const QImage& picture, const std::string& fileName);

} // namespace tam
