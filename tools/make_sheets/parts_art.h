// The pieces of the parts sheet, drawn one by one and placed by DrawPartsSheet.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <array>

namespace sheets {

/// Where the game puts things on its screen; the board art is drawn around these.
namespace place {
inline constexpr QRect kBoard(0, 0, 545, 290);
inline constexpr QRect kFigure(219, 5, 108, 148);
inline constexpr QRect kMeter(8, 100, 173, 28);
inline constexpr QRect kStrip(374, 101, 171, 67);  // the button strip
inline constexpr QRect kNextButton(374, 101, 30, 67);
inline constexpr QRect kPlaySettings(474, 101, 33, 67);
inline constexpr QRect kHelpHotSpot(511, 173, 29, 8);  // the word HELP
inline constexpr int kHoleX = 13, kHoleY = 204, kHoleW = 44, kHoleH = 58, kHolePitch = 53;
/// Widths of the twenty meter bars from the left; lighting k bars copies their summed width.
inline constexpr std::array<int, 20> kBarWidths = {9, 9, 9, 9, 8, 9, 9, 8, 9, 9, 9, 8, 9, 9, 9, 8, 9, 9, 9, 6};
/// The clickable parts of the button strip, screen x from..to inclusive, y 103..165.
inline constexpr std::array<std::array<int, 2>, 5> kZones = {
    {{376, 401}, {409, 435}, {443, 470}, {477, 504}, {510, 538}}};
inline constexpr int kZoneTop = 103, kZoneBottom = 165;
}  // namespace place

/// The eight moods of the hanging figure.
enum class Pose { kRest, kCalm, kWorried, kStruggleA, kStruggleB, kFallenA, kFallenB, kCheer };

/// The board with everything but the figure and its rig: curtain, score boxes, the unlit meter,
/// the title plate with HELP, the card rack.
QImage DrawBackdrop();
/// The figure's 108 × 148 frame: the backdrop's piece at the figure's place with the rig
/// (ropes, crossbar, rings) and the figure in the given pose.
QImage DrawFigureFrame(const QImage& backdrop, Pose pose);
/// The two ropes above the figure's place, from the top of the board down to the frame.
void DrawRopesAboveFrame(QImage& board);
/// The meter's 173 × 28 picture: all bars unlit (cyan) or lit (red).
QImage DrawMeter(bool lit);

/// One upright button with a vertical caption, drawn over a copy of the board at its place.
enum class ButtonColour { kYellow, kBlue, kGreen, kOrange, kPink };
/// Draws the button whose screen rectangle is zone (inclusive x range, y 103..165) onto piece,
/// which shows the board from screen point origin.
void DrawButton(QImage& piece, QPoint origin, int zone_left, int zone_right, ButtonColour colour,
                const QString& caption);

/// The how-to-play panel, 127 × 148, on the about dialog's brown.
QImage DrawHelpPanel();

}  // namespace sheets
