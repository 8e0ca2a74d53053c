// The hanging figure: one round-headed little gymnast on a pair of rings, drawn from a few
// joint positions per pose so all eight frames are obviously the same character.
#include <QPainter>
#include <cmath>
#include <vector>

#include "tools/make_sheets/paint_kit.h"
#include "tools/make_sheets/parts_art.h"

namespace sheets {
namespace {

constexpr unsigned kSkin = 0xffd2a6;
constexpr unsigned kSkinShade = 0xeea77a;
constexpr unsigned kHair = 0x6a3a1c;
constexpr unsigned kHairLight = 0x8c5430;
constexpr unsigned kShirt = 0x3aa8f2;
constexpr unsigned kShirtShade = 0x2478c4;
constexpr unsigned kShorts = 0x283a8c;
constexpr unsigned kShoe = 0xe8383d;
constexpr unsigned kShoeLight = 0xff8a7e;
constexpr unsigned kCheek = 0xff8fa0;
constexpr unsigned kMouth = 0x9c1b2e;
constexpr unsigned kTongue = 0xff7080;
constexpr unsigned kTear = 0x7fd6ff;
// The same value as the rope core in DrawRopesAboveFrame; changed alone, the rope would switch
// colour at the frame's top edge.
constexpr unsigned kRope = 0xe9d3a0;
constexpr unsigned kRing = 0xe8b67a;
constexpr unsigned kRingShade = 0xb87a42;
constexpr unsigned kBar = 0xd9dee8;
constexpr unsigned kBarShade = 0x8d96a8;

// Left column of each rope's two-pixel core, in frame coordinates. With one ink column on either
// side the ropes cover 20..23 and 85..88.
constexpr int kRopeX[2] = {21, 86};  // must match the ropes drawn above the frame on the board
// The space the poses are laid out in, with x = 54 as the middle. The image itself takes its size
// from place::kFigure, so the two have to agree.
constexpr int kFrameW = 108, kFrameH = 148;

// Expressions for DrawFace, not the Face that board.cpp passes to Font; within this unnamed
// namespace the name means this one.
enum class Face { kSmile, kBlink, kWorried, kGrimace, kScream, kCry, kCheer };

// One pose in frame pixels, before the rig's swing is applied. The torso is given by its four
// edges, not by a size. Points start at (0, 0), so a joint that a pose forgets pulls its limb to
// the frame's top left corner.
struct Body {
  QPointF head;         // centre of the head
  QPointF shoulder[2];  // left, right (as seen)
  QPointF elbow[2];
  QPointF hand[2];
  QPointF hip[2];
  QPointF knee[2];
  QPointF foot[2];
  qreal torso_top = 0, torso_bottom = 0, torso_left = 0, torso_right = 0;
  Face face = Face::kSmile;
  bool open_hand[2] = {false, false};  // a waving hand shows its palm
};

// The fill goes over the stroke and hides its inner half, so a pen of 2.0 leaves a rim of one
// pixel outside the path. Callers that want ink inside the edge too stroke the path again
// afterwards.
void Outlined(QPainter& p, const QPainterPath& path, QColor fill, qreal ink = 2.0) {
  p.strokePath(path, QPen(Rgb(pal::kInk), ink, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.fillPath(path, fill);
}

// The whole chain is inked before it is coloured, so no ink line crosses the elbow or knee. The
// ink pen is 2 wider, which leaves one pixel of rim on each side. `pts` must hold at least one
// point, because the path starts at its front.
void Limb(QPainter& p, const std::vector<QPointF>& pts, qreal width, QColor colour) {
  QPainterPath path(pts.front());
  for (std::size_t i = 1; i < pts.size(); ++i) path.lineTo(pts[i]);
  p.strokePath(path, QPen(Rgb(pal::kInk), width + 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.strokePath(path, QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

// DrawBody ends the sleeves with t = 0.4: from shoulder (46, 80) to elbow (36, 63) that gives (42,
// 73.2).
QPointF Lerp(QPointF a, QPointF b, qreal t) { return a + (b - a) * t; }

void Hand(QPainter& p, QPointF c, bool open) {
  QPainterPath h;
  h.addEllipse(c, open ? 4.2 : 3.6, open ? 4.2 : 3.6);
  if (open) {
    // Three little fingers and a thumb spread out.
    for (const double a : {-125.0, -90.0, -55.0, 5.0}) {
      // Degrees with y pointing down, so -90 is straight up and the thumb at 5 points right on
      // both hands.
      const double r = a * M_PI / 180.0;
      QPainterPath f;
      f.addEllipse(c + QPointF(5.0 * std::cos(r), 5.0 * std::sin(r)), 1.8, 1.8);
      // Merging the fingers into the palm makes one outline run round the whole hand; inked
      // separately, they would show lines where they overlap it.
      h = h.united(f);
    }
  }
  Outlined(p, h, Rgb(kSkin), 2.0);
}

void Shoe(QPainter& p, QPointF ankle, QPointF knee) {
  // Toes point away from the body's middle line a little, like dangling feet.
  const QPointF dir = ankle - knee;
  const qreal len = std::hypot(dir.x(), dir.y());
  // Pushes the shoe 2.5 pixels past the ankle along the line of the shin: knee (49, 118) and ankle
  // (49, 131) put its centre at (49, 133.5). Knee and ankle must differ, since the length is a
  // divisor.
  const QPointF c = ankle + dir / len * 2.5;
  QPainterPath s;
  s.addEllipse(c, 4.8, 3.6);
  Outlined(p, s, Rgb(kShoe), 2.0);
  QPainterPath shine;
  shine.addEllipse(c + QPointF(-1.5, -1.3), 1.6, 0.9);
  p.fillPath(shine, Rgb(kShoeLight));
}

void Eye(QPainter& p, QPointF c) {
  QPainterPath e;
  e.addEllipse(c, 1.9, 2.7);
  p.fillPath(e, Rgb(pal::kInk));
  QPainterPath glint;
  glint.addEllipse(c + QPointF(0.6, -0.9), 0.8, 0.8);
  p.fillPath(glint, Qt::white);
}

void Stroke(QPainter& p, const QPainterPath& path, qreal w, QColor c = Rgb(pal::kInk)) {
  p.strokePath(path, QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

// `tip` is the pointed top and the drop hangs below it, 2.2 times `size` tall: a sweat drop of
// size 2.2 is about 4.8 pixels long.
void Drop(QPainter& p, QPointF tip, qreal size, QColor colour) {
  QPainterPath d;
  d.moveTo(tip);
  d.cubicTo(tip + QPointF(size * 0.9, size * 1.2), tip + QPointF(size * 0.8, size * 2.2), tip + QPointF(0, size * 2.2));
  d.cubicTo(tip + QPointF(-size * 0.8, size * 2.2), tip + QPointF(-size * 0.9, size * 1.2), tip);
  Outlined(p, d, colour, 1.4);
}

// Places every feature relative to the head's centre `h`, so a face follows the head in any pose.
// The cheeks are painted first so that the crying face's tears can run over them.
void DrawFace(QPainter& p, QPointF h, Face face) {
  const QPointF le = h + QPointF(-5.5, 2);
  const QPointF re = h + QPointF(5.5, 2);
  QPainterPath cheeks;
  cheeks.addEllipse(h + QPointF(-10, 7), 3.2, 2.0);
  cheeks.addEllipse(h + QPointF(10, 7), 3.2, 2.0);
  p.fillPath(cheeks, Rgb(kCheek));
  switch (face) {
    case Face::kSmile: {
      Eye(p, le);
      Eye(p, re);
      QPainterPath m(h + QPointF(-3.5, 7.5));
      m.quadTo(h + QPointF(0, 11.5), h + QPointF(3.5, 7.5));
      Stroke(p, m, 1.4);
      break;
    }
    case Face::kBlink: {
      for (const QPointF e : {le, re}) {
        QPainterPath lid(e + QPointF(-2.3, 0));
        lid.quadTo(e + QPointF(0, 1.8), e + QPointF(2.3, 0));
        Stroke(p, lid, 1.4);
      }
      // The same mouth as in kSmile, point for point, so that going from one face to the other
      // moves nothing but the eyes.
      QPainterPath m(h + QPointF(-3.5, 7.5));
      m.quadTo(h + QPointF(0, 11.5), h + QPointF(3.5, 7.5));
      Stroke(p, m, 1.4);
      break;
    }
    case Face::kWorried: {
      QPainterPath el;
      el.addEllipse(le + QPointF(0, 0.5), 1.6, 2.2);
      el.addEllipse(re + QPointF(0, 0.5), 1.6, 2.2);
      p.fillPath(el, Rgb(pal::kInk));
      // Brows lifted at the middle.
      QPainterPath b1(le + QPointF(-3, -3.5));
      b1.lineTo(le + QPointF(1.8, -5.5));
      QPainterPath b2(re + QPointF(3, -3.5));
      b2.lineTo(re + QPointF(-1.8, -5.5));
      Stroke(p, b1, 1.3);
      Stroke(p, b2, 1.3);
      // A wobbly mouth.
      QPainterPath m(h + QPointF(-4, 9.5));
      // The first arc bows up and the second down, and the ends sit at slightly different heights.
      m.quadTo(h + QPointF(-2, 7.8), h + QPointF(0, 9.3));
      m.quadTo(h + QPointF(2, 10.8), h + QPointF(4, 9.0));
      Stroke(p, m, 1.3);
      break;
    }
    case Face::kGrimace: {
      // Eyes squeezed shut into > <.
      QPainterPath e1(le + QPointF(-2.3, -2.2));
      e1.lineTo(le + QPointF(1.8, 0));
      e1.lineTo(le + QPointF(-2.3, 2.2));
      QPainterPath e2(re + QPointF(2.3, -2.2));
      e2.lineTo(re + QPointF(-1.8, 0));
      e2.lineTo(re + QPointF(2.3, 2.2));
      Stroke(p, e1, 1.5);
      Stroke(p, e2, 1.5);
      // Gritted teeth.
      QPainterPath teeth;
      teeth.addRoundedRect(QRectF(h.x() - 5, h.y() + 6.5, 10, 5), 2, 2);
      Outlined(p, teeth, Qt::white, 1.6);
      QPainterPath gaps(QPointF(h.x() - 5, h.y() + 9));
      gaps.lineTo(h.x() + 5, h.y() + 9);
      // moveTo lifts the pen, so one path holds the bite line and two uprights, which split the
      // mouth into six teeth.
      gaps.moveTo(h.x() - 1.7, h.y() + 6.5);
      gaps.lineTo(h.x() - 1.7, h.y() + 11.5);
      gaps.moveTo(h.x() + 1.7, h.y() + 6.5);
      gaps.lineTo(h.x() + 1.7, h.y() + 11.5);
      Stroke(p, gaps, 0.7);
      break;
    }
    case Face::kScream: {
      for (const QPointF e : {le, re}) {
        QPainterPath w;
        w.addEllipse(e + QPointF(0, -0.5), 3.0, 3.4);
        Outlined(p, w, Qt::white, 1.4);
        QPainterPath pupil;
        pupil.addEllipse(e + QPointF(0, -0.3), 1.0, 1.0);
        p.fillPath(pupil, Rgb(pal::kInk));
      }
      QPainterPath b1(le + QPointF(-3, -5.5));
      b1.quadTo(le + QPointF(0, -7.5), le + QPointF(2.5, -6));
      QPainterPath b2(re + QPointF(3, -5.5));
      b2.quadTo(re + QPointF(0, -7.5), re + QPointF(-2.5, -6));
      Stroke(p, b1, 1.3);
      Stroke(p, b2, 1.3);
      QPainterPath mouth;
      mouth.addEllipse(h + QPointF(0, 10), 4.6, 5.2);
      Outlined(p, mouth, Rgb(kMouth), 1.6);
      QPainterPath tongue;
      tongue.addEllipse(h + QPointF(0, 13), 2.8, 1.7);
      p.fillPath(tongue.intersected(mouth), Rgb(kTongue));
      break;
    }
    case Face::kCry: {
      for (const QPointF e : {le, re}) {
        QPainterPath lid(e + QPointF(-2.4, 0.8));
        lid.quadTo(e + QPointF(0, -1.8), e + QPointF(2.4, 0.8));
        Stroke(p, lid, 1.5);
      }
      // Tears streaming down both cheeks.
      for (const int side : {-1, 1}) {
        QPainterPath stream;
        // `side` picks the eye and also mirrors the x offsets, so both streams drift outwards.
        const QPointF e = side < 0 ? le : re;
        stream.moveTo(e + QPointF(side * 1.0, 1.5));
        stream.cubicTo(e + QPointF(side * 2.5, 6), e + QPointF(side * 1.5, 10), e + QPointF(side * 2.5, 14));
        p.strokePath(stream, QPen(Rgb(0x2a74c8), 3.4, Qt::SolidLine, Qt::RoundCap));
        p.strokePath(stream, QPen(Rgb(kTear), 2.0, Qt::SolidLine, Qt::RoundCap));
      }
      QPainterPath mouth;
      mouth.moveTo(h + QPointF(-4.5, 11.5));
      // The control point lies 7 above the corners and the curve rises half of that, to 8 below
      // the head's centre; closing the path gives a downturned mouth with a flat lower edge.
      mouth.quadTo(h + QPointF(0, 4.5), h + QPointF(4.5, 11.5));
      mouth.closeSubpath();
      Outlined(p, mouth, Rgb(kMouth), 1.5);
      break;
    }
    case Face::kCheer: {
      for (const QPointF e : {le, re}) {
        QPainterPath arc(e + QPointF(-2.4, 0.8));
        arc.quadTo(e + QPointF(0, -2.6), e + QPointF(2.4, 0.8));
        Stroke(p, arc, 1.5);
      }
      QPainterPath mouth;
      mouth.moveTo(h + QPointF(-5, 6.5));
      mouth.lineTo(h + QPointF(5, 6.5));
      mouth.quadTo(h + QPointF(4.5, 13), h + QPointF(0, 13));
      mouth.quadTo(h + QPointF(-4.5, 13), h + QPointF(-5, 6.5));
      Outlined(p, mouth, Rgb(kMouth), 1.5);
      QPainterPath tongue;
      tongue.addEllipse(h + QPointF(0, 12), 2.8, 1.8);
      // The tongue reaches 13.8 below the head's centre but the mouth ends at 13, so the
      // intersection trims it to the lip.
      p.fillPath(tongue.intersected(mouth), Rgb(kTongue));
      break;
    }
  }
}

// Works from back to front: ears, skull, shade and hair held inside the skull, then the outline
// again, the curl and the face. The face has to come last or the fringe could cover the brows.
void DrawHead(QPainter& p, QPointF h, Face face) {
  constexpr qreal r = 15.5;
  QPainterPath head;
  head.addEllipse(h, r, r);
  // Ears first, so the head's outline runs over them.
  QPainterPath ears;
  ears.addEllipse(h + QPointF(-r + 0.5, 3), 3.2, 3.8);
  ears.addEllipse(h + QPointF(r - 0.5, 3), 3.2, 3.8);
  Outlined(p, ears, Rgb(kSkin), 2.0);
  Outlined(p, head, Rgb(kSkin), 2.2);
  p.save();
  // The hair shape below runs 2 pixels past the skull on purpose, and this clip rounds it off. The
  // restore must come before the curl, which rises above the head and would be cut away.
  p.setClipPath(head);
  // One soft shade along the lower right of the face.
  QPainterPath lit;
  lit.addEllipse(h + QPointF(-1.8, -1.8), r, r);
  // `lit` is the head's circle moved up and left by 1.8; what it leaves uncovered is a crescent up
  // to about 2.5 pixels wide.
  p.fillPath(head.subtracted(lit), Rgb(kSkinShade));
  // Hair: a cap with a fringe cut in three soft points.
  QPainterPath hair(h + QPointF(-r - 2, 1));
  hair.lineTo(h + QPointF(-r - 2, -r - 2));
  hair.lineTo(h + QPointF(r + 2, -r - 2));
  hair.lineTo(h + QPointF(r + 2, 1));
  hair.quadTo(h + QPointF(12, -6), h + QPointF(7, -5));
  hair.quadTo(h + QPointF(5, -9), h + QPointF(1, -6));
  hair.quadTo(h + QPointF(-2, -10), h + QPointF(-6, -6));
  hair.quadTo(h + QPointF(-12, -7), h + QPointF(-r - 2, 1));
  hair.closeSubpath();
  p.fillPath(hair, Rgb(kHair));
  QPainterPath hair_shine(h + QPointF(-9, -11));
  hair_shine.quadTo(h + QPointF(-4, -14.5), h + QPointF(2, -13.5));
  Stroke(p, hair_shine, 1.6, Rgb(kHairLight));
  // The top and sides of the hair lie outside the clip, so this stroke shows just along the
  // fringe.
  Stroke(p, hair, 1.2);
  p.restore();
  // Outlined left ink outside the edge alone; this stroke also covers the inner side, where hair
  // and shade meet the rim.
  Stroke(p, QPainterPath(head), 2.2);
  // A cowlick on top, the character's trademark.
  QPainterPath curl(h + QPointF(1, -r + 0.5));
  curl.cubicTo(h + QPointF(0, -r - 6), h + QPointF(7, -r - 7), h + QPointF(6, -r - 3));
  Stroke(p, curl, 3.4);
  Stroke(p, curl, 1.6, Rgb(kHair));
  DrawFace(p, h, face);
}

void DrawTorso(QPainter& p, const Body& b) {
  QPainterPath shirt;
  shirt.addRoundedRect(QRectF(b.torso_left, b.torso_top, b.torso_right - b.torso_left, b.torso_bottom - b.torso_top), 6,
                       6);
  Outlined(p, shirt, Rgb(kShirt));
  // setClipPath replaces the frame's clip set in DrawFigureFrame; the restore below brings that
  // one back.
  p.save();
  p.setClipPath(shirt);
  // Starts 5 pixels inside the right edge and is 6 wide; the clip trims the extra pixel and rounds
  // the strip's corners with the shirt.
  p.fillRect(QRectF(b.torso_right - 5, b.torso_top, 6, b.torso_bottom - b.torso_top), Rgb(kShirtShade));
  // A star on the chest.
  const QPointF c((b.torso_left + b.torso_right) / 2 - 0.5, b.torso_top + 11);
  QPainterPath star;
  // Ten points, 36 degrees apart from the top, switch between the outer and inner radius to make
  // five tips.
  for (int i = 0; i < 10; ++i) {
    const double a = -M_PI / 2 + i * M_PI / 5;
    const double r = (i % 2 == 0) ? 5.2 : 2.2;
    const QPointF pt = c + QPointF(r * std::cos(a), r * std::sin(a));
    if (i == 0)
      star.moveTo(pt);
    else
      star.lineTo(pt);
  }
  star.closeSubpath();
  Outlined(p, star, Rgb(pal::kGold), 1.2);
  p.restore();
  Stroke(p, shirt, 2.0);
  QPainterPath shorts;
  // Reaches from 7 above the shirt's hem to 4 below it. With the hem at 101 that is 94..105, which
  // covers the round upper ends of the legs at hip height 103.
  shorts.addRoundedRect(QRectF(b.torso_left, b.torso_bottom - 7, b.torso_right - b.torso_left, 11), 4, 4);
  Outlined(p, shorts, Rgb(kShorts));
}

void DrawBody(QPainter& p, const Body& b) {
  // Legs behind the shorts, arms and hands over the ropes, the head last.
  for (int s = 0; s < 2; ++s) {
    Limb(p, {b.hip[s], b.knee[s], b.foot[s]}, 6.5, Rgb(kSkin));
    Shoe(p, b.foot[s], b.knee[s]);
  }
  DrawTorso(p, b);
  for (int s = 0; s < 2; ++s) {
    Limb(p, {b.shoulder[s], b.elbow[s], b.hand[s]}, 5.5, Rgb(kSkin));
    // Short sleeves in the shirt's colour.
    Limb(p, {b.shoulder[s], Lerp(b.shoulder[s], b.elbow[s], 0.4)}, 7.5, Rgb(kShirt));
    Hand(p, b.hand[s], b.open_hand[s]);
  }
  DrawHead(p, b.head, b.face);
}

// Flat caps end both strokes on the same line, so no ink closes the rope's ends. The widths 4 and
// 2 match the hard-edged ropes in Crossbar.
void Rope(QPainter& p, QPointF a, QPointF b) {
  QPainterPath r(a);
  r.lineTo(b);
  p.strokePath(r, QPen(Rgb(pal::kInk), 4, Qt::SolidLine, Qt::FlatCap));
  p.strokePath(r, QPen(Rgb(kRope), 2, Qt::SolidLine, Qt::FlatCap));
}

void Ring(QPainter& p, QPointF c) {
  QPainterPath ring;
  ring.addEllipse(c, 8, 8);
  QPainterPath hole;
  hole.addEllipse(c, 4.5, 4.5);
  // Cutting the hole out of the path, instead of painting over it, lets the backdrop show through
  // the ring.
  ring = ring.subtracted(hole);
  Outlined(p, ring, Rgb(kRing), 1.8);
  // The lower part of the ring in shade.
  QPainterPath lower;
  lower.addRect(QRectF(c.x() - 9, c.y() + 1.5, 18, 9));
  p.fillPath(ring.intersected(lower), Rgb(kRingShade));
  Stroke(p, ring, 1.2);
}

// The crossbar and the two ropes that hold it from above; ropes stay vertical so they meet the
// board's ropes at the frame's top edge in every pose.
void Crossbar(QPainter& p, qreal left_y, qreal right_y) {
  p.save();
  // Without smoothing the rope columns land on whole pixels, as they do in DrawRopesAboveFrame.
  // The restore below turns smoothing on again for the bar, which may be tilted.
  p.setRenderHint(QPainter::Antialiasing, false);
  const qreal ys[2] = {left_y, right_y};
  for (int s = 0; s < 2; ++s) {
    // Starts one pixel above the frame so the rope leaves no gap at the top, and ends one pixel
    // below the bar's centre line, where the bar painted next hides the end.
    p.fillRect(QRectF(kRopeX[s] - 1, -1, 4, ys[s] + 2), Rgb(pal::kInk));
    p.fillRect(QRectF(kRopeX[s], -1, 2, ys[s] + 2), Rgb(kRope));
  }
  p.restore();
  QPainterPath bar;
  // The rope cores are centred on 22 and 87, so 9 and 11 give the same overhang of 10 pixels at
  // both ends: the bar runs from 12 to 97.
  const QPointF a(kRopeX[0] - 9, left_y), b(kRopeX[1] + 11, right_y);
  bar.moveTo(a);
  bar.lineTo(b);
  p.strokePath(bar, QPen(Rgb(pal::kInk), 7.5, Qt::SolidLine, Qt::RoundCap));
  p.strokePath(bar, QPen(Rgb(kBarShade), 5.5, Qt::SolidLine, Qt::RoundCap));
  QPainterPath top;
  top.moveTo(a + QPointF(0, -1));
  top.lineTo(b + QPointF(0, -1));
  p.strokePath(top, QPen(Rgb(kBar), 2.5, Qt::SolidLine, Qt::RoundCap));
}

// The base for the hanging poses. `shift_y` moves the body while the hands stay on the rings; the
// elbows follow by 0.6 of it, so the arms bend or stretch instead of coming loose. A negative
// value pulls the body up.
Body Hanging(qreal shift_y = 0) {
  Body b;
  b.hand[0] = {30, 45};
  b.hand[1] = {78, 45};
  b.head = {54, 59 + shift_y};
  b.shoulder[0] = {46, 80 + shift_y};
  b.shoulder[1] = {62, 80 + shift_y};
  b.elbow[0] = {36, 63 + shift_y * 0.6};
  b.elbow[1] = {72, 63 + shift_y * 0.6};
  b.torso_left = 43;
  b.torso_right = 65;
  b.torso_top = 75 + shift_y;
  b.torso_bottom = 101 + shift_y;
  b.hip[0] = {49.5, 103 + shift_y};
  b.hip[1] = {58.5, 103 + shift_y};
  b.knee[0] = {49, 118 + shift_y};
  b.knee[1] = {59, 118 + shift_y};
  b.foot[0] = {49, 131 + shift_y};
  b.foot[1] = {59, 131 + shift_y};
  return b;
}

// `dir` is -1 for lines to the left and 1 to the right. The three lines fan out from 4 to 5 pixels
// apart.
void MotionLines(QPainter& p, QPointF at, int dir) {
  for (int i = 0; i < 3; ++i) {
    QPainterPath l(at + QPointF(dir * 2, -4 + i * 4));
    l.lineTo(at + QPointF(dir * 7, -5 + i * 5));
    Stroke(p, l, 1.3, Qt::white);
  }
}

// Each side uses the centre as its control point, which draws the sides inwards and leaves four
// sharp tips.
void Sparkle(QPainter& p, QPointF c, qreal r) {
  QPainterPath s;
  s.moveTo(c + QPointF(0, -r));
  s.quadTo(c, c + QPointF(r, 0));
  s.quadTo(c, c + QPointF(0, r));
  s.quadTo(c, c + QPointF(-r, 0));
  s.quadTo(c, c + QPointF(0, -r));
  Outlined(p, s, Rgb(pal::kGoldLight), 1.0);
}

// Rings hang on short straps from the crossbar; the whole swinging part turns about the bar's middle.
void HangingRig(QPainter& p, qreal swing_deg, const Body& body) {
  // Drawn before the rotation, so the bar stays level and the ropes vertical while the rings and
  // the body swing.
  Crossbar(p, 13, 13);
  p.save();
  // Moves the pivot (54, 16) to the origin, turns, and moves it back. With y pointing down a
  // positive angle swings the figure to the left: at 3.5 degrees a point 100 pixels below the
  // pivot shifts by about 6.
  p.translate(54, 16);
  p.rotate(swing_deg);
  p.translate(-54, -16);
  const QPointF ring[2] = {{30, 38}, {78, 38}};
  for (int s = 0; s < 2; ++s) {
    // Begins inside the bar's thickness so the strap stays attached when it swings: at 3.5 degrees
    // the right strap's top sinks to about 16.5, and the bar's ink reaches 16.75.
    Rope(p, QPointF(ring[s].x(), 15), ring[s] + QPointF(0, -7.5));
    Ring(p, ring[s]);
  }
  // Painted in the rings' rotated space, so a hand at (30, 45) stays on the lower band of the ring
  // centred at (30, 38).
  DrawBody(p, body);
  p.restore();
}

void Sweat(QPainter& p, QPointF at) { Drop(p, at, 2.2, Rgb(kTear)); }

// The fallen frames: the crossbar has come down low and tilted, the rings lie on the floor.
void FallenRig(QPainter& p) {
  Crossbar(p, 116, 126);
  Rope(p, {28, 118}, {20, 128});
  Ring(p, {16, 134});
  Rope(p, {82, 126}, {90, 130});
  Ring(p, {93, 136});
}

// Leaves elbows and hands at (0, 0): the caller must set them before DrawBody, as both fallen
// poses do.
Body Sitting() {
  Body b;
  b.head = {54, 93};
  b.torso_left = 43;
  b.torso_right = 65;
  b.torso_top = 109;
  b.torso_bottom = 133;
  b.shoulder[0] = {46, 113};
  b.shoulder[1] = {62, 113};
  b.hip[0] = {48, 134};
  b.hip[1] = {60, 134};
  b.knee[0] = {39, 138};
  b.knee[1] = {69, 138};
  b.foot[0] = {31, 139};
  b.foot[1] = {77, 139};
  return b;
}

void FloorShadow(QPainter& p) {
  QPainterPath s;
  s.addEllipse(QPointF(54, 143), 30, 2.5);
  // Half transparent, so it has to be painted before the body; afterwards it would darken the
  // shoes that overlap it.
  p.fillPath(s, QColor(0x40, 0x05, 0x12, 120));
}

void Paint(QPainter& p, Pose pose) {
  switch (pose) {
    case Pose::kRest: {
      HangingRig(p, 0, Hanging());
      break;
    }
    case Pose::kCalm: {
      Body b = Hanging();
      b.face = Face::kBlink;
      // The feet move twice as far as the knees, to the left like the swing of 3.5 degrees, so the
      // legs bend along with it.
      b.foot[0] += QPointF(-2, 0);
      b.foot[1] += QPointF(-2, 0);
      b.knee[0] += QPointF(-1, 0);
      b.knee[1] += QPointF(-1, 0);
      HangingRig(p, 3.5, b);
      break;
    }
    case Pose::kWorried: {
      Body b = Hanging();
      b.face = Face::kWorried;
      // Knees pulled together, feet apart: a nervous dangle.
      b.knee[0] = {51, 117};
      b.knee[1] = {57, 117};
      b.foot[0] = {47, 130};
      b.foot[1] = {61, 130};
      HangingRig(p, -1.5, b);
      p.save();
      p.translate(54, 16);
      // HangingRig has already undone its own rotation, so the sweat needs the same pivot and
      // angle again to stay beside the head. Change the two angles together; the struggling and
      // cheering poses repeat this pattern.
      p.rotate(-1.5);
      p.translate(-54, -16);
      Sweat(p, {73, 48});
      p.restore();
      break;
    }
    case Pose::kStruggleA:
    case Pose::kStruggleB: {
      const bool a = pose == Pose::kStruggleA;
      Body b = Hanging(-3);
      b.face = Face::kGrimace;
      b.elbow[0] = {33, 66};
      b.elbow[1] = {75, 66};
      // `kick` and `hang` are indices into the leg arrays. In A the left leg kicks, with knee (37,
      // 100) and foot (28, 111), while the right one hangs with its foot at (62, 129); B is the
      // mirror image about x = 54.
      const int kick = a ? 0 : 1;
      const int hang = 1 - kick;
      const qreal dir = a ? -1 : 1;
      b.knee[kick] = {54 + dir * 17, 100};
      b.foot[kick] = {54 + dir * 26, 111};
      b.knee[hang] = {54 - dir * 6, 116};
      b.foot[hang] = {54 - dir * 8, 129};
      // The swing goes against the kick: in A the leg flies left and the body turns to the right.
      HangingRig(p, a ? -3 : 3, b);
      p.save();
      p.translate(54, 16);
      p.rotate(a ? -3 : 3);
      p.translate(-54, -16);
      MotionLines(p, b.foot[kick] + QPointF(dir * 3, 2), a ? -1 : 1);
      Sweat(p, {a ? 74.0 : 34.0, 44});
      Sweat(p, {a ? 36.0 : 72.0, 50});
      p.restore();
      break;
    }
    case Pose::kFallenA: {
      // The rig and the shadow come first so that the figure sits in front of the tilted bar,
      // which passes behind its shirt.
      FallenRig(p);
      FloorShadow(p);
      Body b = Sitting();
      b.face = Face::kScream;
      // Hands thrown up beside the head in fright.
      b.elbow[0] = {33, 110};
      b.elbow[1] = {75, 110};
      b.hand[0] = {29, 92};
      b.hand[1] = {79, 92};
      b.open_hand[0] = b.open_hand[1] = true;
      DrawBody(p, b);
      // Shock marks.
      for (const int s : {-1, 1}) {
        QPainterPath l(QPointF(54 + s * 19, 72));
        l.lineTo(54 + s * 24, 66);
        l.moveTo(54 + s * 22, 78);
        l.lineTo(54 + s * 28, 75);
        Stroke(p, l, 1.8, Qt::white);
      }
      break;
    }
    case Pose::kFallenB: {
      FallenRig(p);
      FloorShadow(p);
      Body b = Sitting();
      b.face = Face::kCry;
      // Arms flung out to both sides.
      b.elbow[0] = {30, 112};
      b.elbow[1] = {78, 112};
      b.hand[0] = {14, 104};
      b.hand[1] = {94, 104};
      b.open_hand[0] = b.open_hand[1] = true;
      DrawBody(p, b);
      // Tears flying off.
      Drop(p, {33, 84}, 1.8, Rgb(kTear));
      Drop(p, {75, 84}, 1.8, Rgb(kTear));
      Drop(p, {27, 94}, 1.4, Rgb(kTear));
      Drop(p, {81, 94}, 1.4, Rgb(kTear));
      break;
    }
    case Pose::kCheer: {
      // Built from an empty Body, not from Hanging, because the left hand lets go and the body
      // moves over towards the right ring. Its ring on the left is still drawn by HangingRig and
      // hangs empty.
      Body b;
      b.face = Face::kCheer;
      b.hand[1] = {78, 45};
      b.head = {60, 61};
      b.shoulder[0] = {52, 82};
      b.shoulder[1] = {67, 81};
      b.elbow[1] = {76, 64};
      b.torso_left = 48;
      b.torso_right = 70;
      b.torso_top = 77;
      b.torso_bottom = 103;
      // The free arm waves wide.
      b.elbow[0] = {36, 80};
      b.hand[0] = {24, 64};
      b.open_hand[0] = true;
      b.hip[0] = {55, 105};
      b.hip[1] = {64, 105};
      b.knee[0] = {49, 118};
      b.knee[1] = {68, 119};
      b.foot[0] = {44, 130};
      b.foot[1] = {72, 131};
      HangingRig(p, 2, b);
      p.save();
      p.translate(54, 16);
      p.rotate(2);
      p.translate(-54, -16);
      for (int i = 0; i < 3; ++i) {
        QPainterPath arc;
        // Puts the pen on the arc's start; arcTo alone would first draw a line from the path's
        // origin. The rectangles share the centre (21, 61) and the radius grows by 3 a step, so
        // the waves stay parallel.
        arc.arcMoveTo(QRectF(10 - i * 3, 50 - i * 3, 22 + i * 6, 22 + i * 6), 120);
        arc.arcTo(QRectF(10 - i * 3, 50 - i * 3, 22 + i * 6, 22 + i * 6), 120, 50);
        if (i > 0) Stroke(p, arc, 1.4, Qt::white);
      }
      p.restore();
      // Outside the rotation, so the sparkles keep their places in the frame whatever the swing.
      Sparkle(p, {90, 70}, 5);
      Sparkle(p, {14, 100}, 4);
      Sparkle(p, {92, 100}, 3.5);
      break;
    }
  }
}

}  // namespace

QImage DrawFigureFrame(const QImage& backdrop, Pose pose) {
  // The copy carries the curtain behind the figure and has its own pixels, so `backdrop` stays
  // unpainted and can serve for the next pose. From here on coordinates count from the corner of
  // place::kFigure.
  QImage frame = backdrop.copy(place::kFigure);
  QPainter p(&frame);
  p.setRenderHint(QPainter::Antialiasing, true);
  // Nothing but the ropes may touch the frame's edge, or the frames would not fit the board seamlessly.
  p.setClipRect(QRect(0, 0, kFrameW, kFrameH));
  Paint(p, pose);
  return frame;
}

}  // namespace sheets
