// Small helpers shared by every sheet painter: the game's colours, the fonts read
// straight from their Debian files, text turned into outlines, and the pixel work
// that turns a soft drawing into a hard-edged picture with its black/white mask.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRawFont>
#include <QRect>
#include <QString>
#include <functional>
#include <string>

namespace sheets {

/// One colour of the game's palette, as 0xRRGGBB.
inline QColor Rgb(unsigned rgb) { return QColor::fromRgb((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

/// The palette: a few flat colours and one shade each, shared by all three sheets.
namespace pal {
inline constexpr unsigned kInk = 0x1d1430;  // cartoon outlines
inline constexpr unsigned kWhite = 0xffffff;
inline constexpr unsigned kBlack = 0x000000;
inline constexpr unsigned kCurtainLight = 0xd3303f;
inline constexpr unsigned kCurtainShine = 0xe9535c;
inline constexpr unsigned kCurtainDark = 0xa11d33;
inline constexpr unsigned kCurtainDeep = 0x821629;
inline constexpr unsigned kGold = 0xffc93c;
inline constexpr unsigned kGoldLight = 0xffe98f;
inline constexpr unsigned kGoldShade = 0xd48f1c;
inline constexpr unsigned kPanel = 0x1f3272;  // score boxes
inline constexpr unsigned kPanelLight = 0x2f4d9e;
inline constexpr unsigned kPanelInset = 0x101a45;  // number fields and the meter well
inline constexpr unsigned kCyan = 0x40e0f2;
inline constexpr unsigned kCyanLight = 0xb4f7ff;
inline constexpr unsigned kCyanShade = 0x1fa6c4;
inline constexpr unsigned kRed = 0xff3b3b;
inline constexpr unsigned kRedLight = 0xffa08a;
inline constexpr unsigned kRedShade = 0xc41d2c;
inline constexpr unsigned kMagenta = 0xff3ec8;
inline constexpr unsigned kMagentaLight = 0xffa3e8;
inline constexpr unsigned kLabel = 0xffe14a;  // label letters on the score boxes
inline constexpr unsigned kLabelLight = 0xfff6b8;
inline constexpr unsigned kWood = 0xcf9357;
inline constexpr unsigned kWoodLight = 0xe8b67a;
inline constexpr unsigned kWoodShade = 0xa86d3a;
inline constexpr unsigned kWoodDeep = 0x7a4824;
inline constexpr unsigned kHole = 0x23140f;       // inside the card holes
inline constexpr unsigned kHelpBrown = 0x8f4b07;  // the about dialog fills its band with this brown
}  // namespace pal

/// The typefaces, each read from its file in a Debian font package.
enum class Face {
  kRounded,  // Motoya L Maruberi: keys, cards, button captions
  kBold,     // M PLUS 1 Bold: small Japanese labels
  kBlack,    // M PLUS 1 Black: Latin labels, big marks
  kMedium,   // M PLUS 1 Medium: the help panel's lines
  kDisplay,  // Reggae One: the title
};

/// Loads every face; returns an empty string, or what is missing.
std::string LoadFonts();
/// A face at a pixel size. LoadFonts must have succeeded.
QRawFont Font(Face face, qreal pixel_size, bool hinted = false);
/// The glyphs of text in font, noting any character the font lacks for MissingGlyphs (sheets.h):
/// a missing glyph would quietly draw an empty box, and the tool refuses to write such a sheet.
QList<quint32> Glyphs(const QRawFont& font, const QString& text);

/// The outline of text set on one line with its baseline origin at origin.
QPainterPath TextPath(const QRawFont& font, const QString& text, QPointF origin = {}, qreal tracking = 0);
/// The em box of one character set at origin (advance × font height), for centring by design box.
QRectF EmBox(const QRawFont& font, const QString& ch, QPointF origin);
/// Scales and moves path so that its ink box is centred in box and fits it (never enlarged past max_scale).
QPainterPath FitPath(const QPainterPath& path, const QRectF& box, qreal max_scale = 100.0);

/// A picture for a masked copy and its mask, both the same size.
struct Masked {
  QImage picture;  // RGB32, pure white wherever the mask is white
  QImage mask;     // RGB32, pure black where the picture shows, pure white elsewhere
};

/// The hard-edged piece made from a coverage map (Grayscale8, 0 = empty): pixels of coverage at or
/// above threshold are filled by fill(x, y), softened towards outline by their coverage; a ring of
/// outline colour one pixel wide is added around them (diagonals too when diagonal is set).
Masked OutlinedPiece(const QImage& coverage, const std::function<QColor(int x, int y)>& fill, QColor outline,
                     int threshold = 100, bool diagonal = true);
/// The hard-edged piece made from a drawing with transparency: a pixel shows when its alpha is at least
/// threshold, in its own colour made opaque.
Masked PieceFromLayer(const QImage& layer, int threshold = 128);
/// A Grayscale8 coverage map of the given size with path filled (anti-aliased) into it.
QImage Coverage(QSize size, const QPainterPath& path);
/// A coverage map from rows of '#' (full) and anything else (empty), placed at (x, y) of a map of size.
QImage CoverageFromRows(QSize size, const std::vector<std::string>& rows, int x, int y);

/// A new opaque picture filled with one colour.
QImage Canvas(int width, int height, QColor fill = Qt::white);
/// Copies src whole onto dst with its top-left corner at (x, y), no blending.
void Put(QImage& dst, const QImage& src, int x, int y);
/// Copies the rectangle from of src onto dst at (x, y), no blending.
void PutPart(QImage& dst, const QImage& src, const QRect& from, int x, int y);

/// A rounded box with a dark outline, a flat body and one soft shade along its lower and right side.
void RaisedBox(class QPainter& p, const QRectF& box, qreal radius, QColor body, QColor light, QColor shade,
               QColor outline, qreal bevel = 2.0);

}  // namespace sheets
