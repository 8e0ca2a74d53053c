// A QR code as an SVG element, for the projector page: drawn by the server from Debian's
// libqrencode, so the page needs no script and no picture from anywhere.
#pragma once

#include <optional>
#include <string>

namespace vkc {

/// `<svg>` of the QR code of `text` (error correction M, a quiet zone of four modules), black
/// on white, sized by the page's style; nullopt when the text does not fit a QR code.
std::optional<std::string> QrSvg(const std::string& text);

}  // namespace vkc
