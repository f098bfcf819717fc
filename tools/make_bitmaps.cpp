// Draws Sonafex's own bitmaps under resources/: the title screen "title.bmp",
// the title card "titlecard.bmp", the labels "librarian.bmp" and
// "semantic.bmp", and the application icon "sonafex.svg" with its raster
// twin "sonafex.ico" for the Windows program. The lettering comes
// from the pixel font below and, for the big title, from pen strokes on the
// same grid, all drawn for Sonafex; nothing is read from the system, so the
// files come out byte for byte the same on every machine.
// Usage: sonafex-make-bitmaps OUTPUT_FOLDER
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Each glyph is 5 columns by 7 rows above the baseline plus 2 rows of
// descender. Blank columns at either side are trimmed when the font is built,
// so narrow letters like "i" and "l" do not leave holes in a word.
constexpr int kGlyphRows = 9;
// Rows 0 to 6 hold the letter down to the baseline, and rows 7 and 8 hold the descender.
// textHeight relies on this split.
constexpr int kCapRows = 7;

// Most entries list only seven strings, so rows 7 and 8 stay empty views. An empty row counts as
// blank, while a row that is present must be as wide as the first one.
struct GlyphSource {
  char ch;
  std::array<std::string_view, kGlyphRows> rows;
  int bearing = 0;  // blank columns kept on each side, so a dot does not hug its neighbours
};

// clang-format off
const GlyphSource kGlyphSources[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {"###", ".#.", ".#.", ".#.", ".#.", ".#.", "###"}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "##..#", "##..#", "#.#.#", "#..##", "#..##", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".###.", "#...#", "#....", ".###.", "....#", "#...#", ".###."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},

    {'a', {".....", ".....", ".###.", "....#", ".####", "#...#", ".####"}},
    {'b', {"#....", "#....", "####.", "#...#", "#...#", "#...#", "####."}},
    {'c', {".....", ".....", ".###.", "#....", "#....", "#...#", ".###."}},
    {'d', {"....#", "....#", ".####", "#...#", "#...#", "#...#", ".####"}},
    {'e', {".....", ".....", ".###.", "#...#", "#####", "#....", ".###."}},
    {'f', {"..##", ".#..", ".#..", "###.", ".#..", ".#..", ".#.."}},
    {'g', {".....", ".....", ".####", "#...#", "#...#", "#...#", ".####", "....#", ".###."}},
    {'h', {"#....", "#....", "#.##.", "##..#", "#...#", "#...#", "#...#"}},
    {'i', {".#.", "...", "##.", ".#.", ".#.", ".#.", "###"}},
    {'j', {"...#", "....", "..##", "...#", "...#", "...#", "...#", "#..#", ".##."}},
    {'k', {"#....", "#....", "#..#.", "#.#..", "##...", "#.#..", "#..#."}},
    {'l', {"##.", ".#.", ".#.", ".#.", ".#.", ".#.", "###"}},
    {'m', {".....", ".....", "##.#.", "#.#.#", "#.#.#", "#.#.#", "#.#.#"}},
    {'n', {".....", ".....", "#.##.", "##..#", "#...#", "#...#", "#...#"}},
    {'o', {".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."}},
    {'p', {".....", ".....", "####.", "#...#", "#...#", "#...#", "####.", "#....", "#...."}},
    {'q', {".....", ".....", ".####", "#...#", "#...#", "#...#", ".####", "....#", "....#"}},
    {'r', {".....", ".....", "#.##.", "##..#", "#....", "#....", "#...."}},
    {'s', {".....", ".....", ".####", "#....", ".###.", "....#", "####."}},
    {'t', {".#..", ".#..", "####", ".#..", ".#..", ".#..", "..##"}},
    {'u', {".....", ".....", "#...#", "#...#", "#...#", "#..##", ".##.#"}},
    {'v', {".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'w', {".....", ".....", "#...#", "#...#", "#.#.#", "#.#.#", ".#.#."}},
    {'x', {".....", ".....", "#...#", ".#.#.", "..#..", ".#.#.", "#...#"}},
    {'y', {".....", ".....", "#...#", "#...#", "#...#", "#...#", ".####", "....#", ".###."}},
    {'z', {".....", ".....", "#####", "...#.", "..#..", ".#...", "#####"}},

    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {".#.", "##.", ".#.", ".#.", ".#.", ".#.", "###"}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {".###.", "#...#", "....#", "..##.", "....#", "#...#", ".###."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},

    {'.', {".", ".", ".", ".", ".", ".", "#"}, 1},
    {',', {"..", "..", "..", "..", "..", ".#", ".#", "#."}, 1},
    {':', {".", ".", "#", ".", ".", ".", "#"}, 1},
    {'-', {"....", "....", "....", "####", "....", "....", "...."}},
    {'/', {"....#", "....#", "...#.", "..#..", ".#...", "#....", "#...."}},
    {'(', {"..#", ".#.", "#..", "#..", "#..", ".#.", "..#"}},
    {')', {"#..", ".#.", "..#", "..#", "..#", ".#.", "#.."}},
    {'\'', {"#", "#", ".", ".", ".", ".", "."}},
};
// clang-format on

constexpr int kSpaceWidth = 3;

// A width of 0 marks a character the font does not have, so a usable glyph needs a positive width
// even when it has no ink, as the space does.
struct Glyph {
  int width = 0;
  std::array<std::uint8_t, kGlyphRows> rows{};  // bit c set = ink in column c
  // The column test also keeps the shift count in range, so callers may probe outside the glyph
  // and simply get no ink.
  bool ink(int column, int row) const {
    return column >= 0 && column < width && row >= 0 && row < kGlyphRows && ((rows[row] >> column) & 1u) != 0;
  }
};

// Being noreturn, it lets strokeLetter end in a call to it without a return statement. Its exit
// status 3 stands apart from the 1 and 2 that main returns.
[[noreturn]] void fail(const char* what, char ch) {
  std::fprintf(stderr, "font: %s for '%c'\n", what, ch);
  std::exit(3);
}

// A typo in the tables above must stop the build of the pictures, not draw a
// quietly broken letter.
std::array<Glyph, 128> buildFont() {
  // The table is indexed by character code, and the slots nobody fills keep width 0.
  std::array<Glyph, 128> font{};
  // The space has no ink, so the "no ink" check would reject it as a table entry. It gets its
  // width by hand instead.
  font[' '].width = kSpaceWidth;
  for (const GlyphSource& source : kGlyphSources) {
    const std::size_t columns = source.rows[0].size();
    // These start values lie beyond either end, so the first '#' replaces both of them. If last is
    // still -1 after the scan, the glyph is blank.
    int first = static_cast<int>(columns), last = -1;
    for (std::string_view row : source.rows) {
      if (!row.empty() && row.size() != columns) fail("rows of different widths", source.ch);
      for (std::size_t c = 0; c < row.size(); ++c) {
        if (row[c] != '#' && row[c] != '.') fail("stray character", source.ch);
        if (row[c] == '#') {
          first = std::min(first, static_cast<int>(c));
          last = std::max(last, static_cast<int>(c));
        }
      }
    }
    if (last < 0) fail("no ink", source.ch);
    Glyph& glyph = font[static_cast<unsigned char>(source.ch)];
    // Ink is shifted left by the trimmed columns and then right by the bearing. The full stop has
    // one ink column and a bearing of 1, so its width is 1 + 2 = 3 and its ink lands in bit 1.
    // Width must stay within 8 because a row is a single byte.
    glyph.width = last - first + 1 + 2 * source.bearing;
    // The bound on the row's own size skips the empty descender rows, which would otherwise be
    // read past their end.
    for (int r = 0; r < kGlyphRows; ++r)
      for (int c = first; c <= last && c < static_cast<int>(source.rows[r].size()); ++c)
        if (source.rows[r][c] == '#') glyph.rows[r] |= static_cast<std::uint8_t>(1u << (c - first + source.bearing));
  }
  return font;
}

// The font is built and checked on the first call and then shared, so a bad table entry ends the
// program when the first character is looked up.
const std::array<Glyph, 128>& font() {
  static const std::array<Glyph, 128> built = buildFont();
  return built;
}

// Every text routine gets its glyphs here, so an unsupported character stops the program instead
// of leaving a gap. The cast to unsigned char turns negative char values into codes of 128 or
// more, which are refused before the table is indexed.
const Glyph& glyphFor(char ch) {
  const auto code = static_cast<unsigned char>(ch);
  if (code >= 128 || (font()[code].width == 0)) fail("no glyph", ch);
  return font()[code];
}

// One bit per pixel; true is white, as in the BMP colour table below.
class Bitmap {
 public:
  // The width is widened to size_t before the multiplication, so the product is not formed in int.
  // Both sizes must not be negative.
  Bitmap(int width, int height, bool fill) : width_(width), height_(height), bits_(std::size_t(width) * height, fill) {}
  int width() const { return width_; }
  int height() const { return height_; }
  // Anything outside the bitmap reads as false. erode and dilate depend on this when their window
  // hangs over an edge.
  bool get(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_ && bits_[index(x, y)]; }
  // Writes outside the bitmap are dropped, so shapes may overlap the border and are clipped pixel
  // by pixel.
  void set(int x, int y, bool white) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_) bits_[index(x, y)] = white;
  }
  void fillRect(int x, int y, int w, int h, bool white) {
    for (int yy = y; yy < y + h; ++yy)
      for (int xx = x; xx < x + w; ++xx) set(xx, yy, white);
  }
  // Both ends are included, unlike fillRect, which takes a width. A step of 2 gives a dotted line
  // starting at x0, and the step must be positive or the loop would not end.
  void hline(int x0, int x1, int y, bool white, int step = 1) {
    for (int x = x0; x <= x1; x += step) set(x, y, white);
  }
  void vline(int x, int y0, int y1, bool white, int step = 1) {
    for (int y = y0; y <= y1; y += step) set(x, y, white);
  }
  // The last column and row are x + w - 1 and y + h - 1, so the frame covers exactly w by h
  // pixels, with the corners drawn twice.
  void frame(int x, int y, int w, int h, bool white) {
    hline(x, x + w - 1, y, white);
    hline(x, x + w - 1, y + h - 1, white);
    vline(x, y, y + h - 1, white);
    vline(x + w - 1, y, y + h - 1, white);
  }
  // Paints `colour` wherever `mask` is set, with the mask's corner at (x, y).
  void stamp(const Bitmap& mask, int x, int y, bool colour) {
    // Unset mask pixels leave the target alone, so lettering can go over an existing picture
    // without a box around it.
    for (int my = 0; my < mask.height(); ++my)
      for (int mx = 0; mx < mask.width(); ++mx)
        if (mask.get(mx, my)) set(x + mx, y + my, colour);
  }

 private:
  // There is no range check here. get and set test the coordinates before they call it.
  std::size_t index(int x, int y) const { return std::size_t(y) * width_ + x; }
  int width_;
  int height_;
  std::vector<bool> bits_;
};

// Scales and spacing count in different units: spacing is in font pixels and grows with scaleX,
// while the extra bold column is one output pixel whatever the scale.
struct Style {
  int scaleX = 1;
  int scaleY = 1;
  bool bold = false;  // doubles every stroke one pixel to the right
  int spacing = 1;    // font pixels between glyphs
};

// Bold is not part of the advance, so a doubled stroke takes its extra pixel from the space after
// the glyph.
int glyphAdvance(const Glyph& glyph, const Style& style) {
  return (glyph.width + style.spacing) * style.scaleX;
}

// Each advance includes the space after its glyph, so the last one is taken off again and the bold
// column added. For "1.1" in the default style, three advances of 3 + 1 make 12, less 1 gives 11.
int textWidth(std::string_view text, const Style& style) {
  if (text.empty()) return 0;
  int width = 0;
  for (char ch : text) width += glyphAdvance(glyphFor(ch), style);
  return width - style.spacing * style.scaleX + (style.bold ? 1 : 0);
}

// Nine rows count only if some glyph has ink below the baseline. "Semantic" at scaleY 2 has none
// and measures 7 * 2 = 14, so it is centred by its visible height.
int textHeight(std::string_view text, const Style& style) {
  const bool descends = std::any_of(text.begin(), text.end(), [](char ch) {
    const Glyph& glyph = glyphFor(ch);
    return glyph.rows[kCapRows] != 0 || glyph.rows[kCapRows + 1] != 0;
  });
  return (descends ? kGlyphRows : kCapRows) * style.scaleY;
}

// The lettering as a mask the size of the text, top at the cap line.
Bitmap renderText(std::string_view text, const Style& style) {
  // The mask has room for descenders whatever the text, so it can be taller than textHeight
  // reports. The minimum width of 1 keeps an empty text from giving an empty bitmap.
  Bitmap mask(std::max(1, textWidth(text, style)), kGlyphRows * style.scaleY, false);
  int left = 0;
  for (char ch : text) {
    const Glyph& glyph = glyphFor(ch);
    for (int row = 0; row < kGlyphRows; ++row)
      for (int column = 0; column < glyph.width; ++column) {
        // A bold block is one pixel wider than its cell and overlaps the next column. Setting a
        // pixel twice does no harm, so neighbouring blocks merge into one stroke.
        if (glyph.ink(column, row))
          mask.fillRect(left + column * style.scaleX, row * style.scaleY, style.scaleX + (style.bold ? 1 : 0),
                        style.scaleY, true);
      }
    left += glyphAdvance(glyph, style);
  }
  return mask;
}

// Only the ink is painted, in `colour`; the target's background shows through between the strokes.
void drawText(Bitmap& target, int x, int y, std::string_view text, const Style& style, bool colour) {
  target.stamp(renderText(text, style), x, y, colour);
}

// Half of an odd width is rounded down, which puts the extra pixel to the right of centreX.
void drawCentred(Bitmap& target, int centreX, int y, std::string_view text, const Style& style, bool colour) {
  drawText(target, centreX - textWidth(text, style) / 2, y, text, style, colour);
}

// Square structuring element: a pixel survives if everything within `radius` is set.
Bitmap erode(const Bitmap& mask, int radius) {
  Bitmap out(mask.width(), mask.height(), false);
  for (int y = 0; y < mask.height(); ++y)
    for (int x = 0; x < mask.width(); ++x) {
      bool all = true;
      for (int dy = -radius; dy <= radius && all; ++dy)
        for (int dx = -radius; dx <= radius && all; ++dx) all = mask.get(x + dx, y + dy);
      out.set(x, y, all);
    }
  return out;
}

// The result has the size of the input, so growth past the border is cut off. A caller that needs
// all of it must leave at least `radius` blank pixels around the shape, as titleScreen does with
// its padded copy.
Bitmap dilate(const Bitmap& mask, int radius) {
  Bitmap out(mask.width(), mask.height(), false);
  for (int y = 0; y < mask.height(); ++y)
    for (int x = 0; x < mask.width(); ++x) {
      bool any = false;
      for (int dy = -radius; dy <= radius && !any; ++dy)
        for (int dx = -radius; dx <= radius && !any; ++dx) any = mask.get(x + dx, y + dy);
      out.set(x, y, any);
    }
  return out;
}

// The title letters as pen strokes on the font's own 5 by 7 grid (x 0..4,
// y 0..6), so they keep the font's proportions but draw clean diagonals and
// corners at a size where blown-up pixels would show stairs.
struct Stroke {
  std::vector<std::array<int, 2>> points;
};

struct StrokeLetter {
  char ch;
  std::vector<Stroke> strokes;
};

// Only the seven letters of the title are present, so another word needs its letters added here
// first. The icon takes its "S" from this list too, so a change to that letter alters the title
// screen and both icon files.
const std::vector<StrokeLetter>& strokeLetters() {
  static const std::vector<StrokeLetter> letters = {
      {'S', {{{{4, 1}, {3, 0}, {1, 0}, {0, 1}, {0, 2}, {1, 3}, {3, 3}, {4, 4}, {4, 5}, {3, 6}, {1, 6}, {0, 5}}}}},
      {'O', {{{{1, 0}, {3, 0}, {4, 1}, {4, 5}, {3, 6}, {1, 6}, {0, 5}, {0, 1}, {1, 0}}}}},
      {'N', {{{{0, 6}, {0, 0}, {4, 6}, {4, 0}}}}},
      {'A', {{{{0, 6}, {0, 1}, {1, 0}, {3, 0}, {4, 1}, {4, 6}}}, {{{0, 3}, {4, 3}}}}},
      {'F', {{{{4, 0}, {0, 0}, {0, 6}}}, {{{0, 3}, {3, 3}}}}},
      {'E', {{{{4, 0}, {0, 0}, {0, 6}, {4, 6}}}, {{{0, 3}, {3, 3}}}}},
      {'X', {{{{0, 0}, {4, 6}}}, {{{4, 0}, {0, 6}}}}},
  };
  return letters;
}

const StrokeLetter& strokeLetter(char ch) {
  for (const StrokeLetter& letter : strokeLetters())
    if (letter.ch == ch) return letter;
  fail("no stroke letter", ch);
}

// Every pixel within `radius` of the segment, i.e. a round pen.
void drawSegment(Bitmap& mask, double x0, double y0, double x1, double y1, double radius) {
  // The box around the segment is one pixel larger than needed on each side, so truncation to int
  // cannot cut off part of the pen's edge.
  const double dx = x1 - x0, dy = y1 - y0, length2 = dx * dx + dy * dy;
  const int left = static_cast<int>(std::min(x0, x1) - radius) - 1,
            right = static_cast<int>(std::max(x0, x1) + radius) + 1;
  const int top = static_cast<int>(std::min(y0, y1) - radius) - 1,
            bottom = static_cast<int>(std::max(y0, y1) + radius) + 1;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) {
      // Distances are measured from the centre of the pixel, hence the added half.
      const double px = x + 0.5, py = y + 0.5;
      // t is the place on the segment nearest the pixel, 0 at one end and 1 at the other. Clamping
      // it makes the distance count from the end point beyond either end, which gives round caps
      // and joins. A segment of length zero uses t = 0 and draws a dot, with no division by zero.
      double t = length2 > 0 ? ((px - x0) * dx + (py - y0) * dy) / length2 : 0;
      t = std::clamp(t, 0.0, 1.0);
      const double ex = x0 + t * dx - px, ey = y0 + t * dy - py;
      if (ex * ex + ey * ey <= radius * radius) mask.set(x, y, true);
    }
}

// `unit` pixels per grid step, letters `gap` pixels apart.
Bitmap renderStrokes(std::string_view text, int unit, int radius, int gap) {
  // Four grid steps plus the pen's radius on both sides. The title uses unit 12, radius 8 and gap
  // 12: a letter is 48 + 16 = 64 wide, seven letters with six gaps make 520, and the height is 72
  // + 16 = 88. The text must not be empty, since the width would then be negative.
  const int letterWidth = 4 * unit + 2 * radius;
  const int count = static_cast<int>(text.size());
  Bitmap mask(count * letterWidth + (count - 1) * gap, 6 * unit + 2 * radius, false);
  for (int i = 0; i < count; ++i) {
    const int originX = i * (letterWidth + gap) + radius, originY = radius;
    for (const Stroke& stroke : strokeLetter(text[std::size_t(i)]).strokes)
      for (std::size_t p = 0; p + 1 < stroke.points.size(); ++p)
        drawSegment(mask, originX + stroke.points[p][0] * unit, originY + stroke.points[p][1] * unit,
                    originX + stroke.points[p + 1][0] * unit, originY + stroke.points[p + 1][1] * unit, radius);
  }
  return mask;
}

// Shifting the value out, low byte first, gives the same bytes whatever the byte order of the
// host. `size` may be at most 4, the width of the value.
void putLE(std::string& bytes, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xffu);
}

std::string encodeBmp(const Bitmap& bitmap) {
  // BMP rows are padded to a multiple of 4 bytes. A width of 84 gives (84 + 31) / 32 = 3 words, so
  // 12 bytes, although 11 would hold the pixels.
  const std::uint32_t stride = ((static_cast<std::uint32_t>(bitmap.width()) + 31u) / 32u) * 4u;
  const std::uint32_t imageSize = stride * static_cast<std::uint32_t>(bitmap.height());
  // File header, info header and two palette entries of 4 bytes each: 62 bytes before the first
  // pixel. This must change if the palette does.
  const std::uint32_t pixelOffset = 14 + 40 + 2 * 4;
  std::string bytes = "BM";
  putLE(bytes, pixelOffset + imageSize, 4);
  putLE(bytes, 0, 4);  // reserved
  putLE(bytes, pixelOffset, 4);
  putLE(bytes, 40, 4);  // BITMAPINFOHEADER
  putLE(bytes, static_cast<std::uint32_t>(bitmap.width()), 4);
  putLE(bytes, static_cast<std::uint32_t>(bitmap.height()), 4);  // positive: rows stored bottom-up
  putLE(bytes, 1, 2);                                            // planes
  putLE(bytes, 1, 2);                                            // bits per pixel
  putLE(bytes, 0, 4);                                            // no compression
  putLE(bytes, imageSize, 4);
  putLE(bytes, 2835, 4);  // 72 dots per inch
  putLE(bytes, 2835, 4);
  putLE(bytes, 2, 4);  // colours used
  putLE(bytes, 0, 4);
  putLE(bytes, 0x000000, 4);  // index 0: black
  putLE(bytes, 0xffffff, 4);  // index 1: white
  // Rows go out from the bottom up to match the positive height written above.
  for (int y = bitmap.height() - 1; y >= 0; --y) {
    std::string row(stride, '\0');
    // The leftmost pixel of each group of eight sits in the highest bit. Pixel 10 goes to byte 1
    // as 0x80 >> 2 = 0x20. A set bit selects palette entry 1, white, and the padding bits stay
    // zero.
    for (int x = 0; x < bitmap.width(); ++x)
      if (bitmap.get(x, y)) row[std::size_t(x) / 8] = static_cast<char>(row[std::size_t(x) / 8] | (0x80 >> (x % 8)));
    bytes += row;
  }
  return bytes;
}

bool writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffered bytes, so a write error may show up only now. The stream is
  // therefore tested after this call; a failed open leaves it in the failed state as well.
  out.close();
  if (!out) std::fprintf(stderr, "cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

// A short keyboard, white keys lit on the black screen.
void drawKeyboard(Bitmap& screen, int left, int top, int whiteKeys, int keyWidth, int keyHeight) {
  // Each key is drawn two pixels narrower than its pitch, and those two unlit columns form the
  // line between neighbours. The black keys have to come after this, as they are cut out of the
  // white ones.
  for (int key = 0; key < whiteKeys; ++key) screen.fillRect(left + key * keyWidth, top, keyWidth - 2, keyHeight, true);
  const int blackWidth = keyWidth * 3 / 5;
  const int blackHeight = keyHeight * 3 / 5;
  // Stopping one key early keeps a black key from hanging over the right end. Key 0 counts as a C,
  // so positions 2 and 6 in each group of seven are E and B.
  for (int key = 0; key + 1 < whiteKeys; ++key) {
    const int inOctave = key % 7;
    if (inOctave == 2 || inOctave == 6) continue;  // no black key between E-F and B-C
    // This is the second of the two dark columns between the keys. With a pitch of 24 the black
    // key is 14 wide and covers gap - 7 to gap + 6, seven pixels on each side of the middle of the
    // seam.
    const int gap = left + (key + 1) * keyWidth - 1;
    screen.fillRect(gap - blackWidth / 2, top, blackWidth, blackHeight, false);
  }
}

void drawDiamond(Bitmap& screen, int cx, int cy, int radius, bool white) {
  // Each row narrows by one pixel per side away from the middle: radius 5 gives 11 pixels at the
  // centre and a single one at the top and bottom.
  for (int dy = -radius; dy <= radius; ++dy) {
    const int half = radius - std::abs(dy);
    screen.hline(cx - half, cx + half, cy + dy, white);
  }
}

Bitmap titleScreen() {
  constexpr int kWidth = 640, kHeight = 400, kCentre = kWidth / 2;
  Bitmap screen(kWidth, kHeight, false);

  // The window crops about 16 pixels on the left and top and 5 to 17 on the
  // other sides, so the frame sits 24 pixels in and nothing crosses it.
  screen.frame(24, 20, kWidth - 48, kHeight - 40, true);
  // Together with the frame before it this makes a line two pixels thick; the next call adds a
  // thin one inside. The corner diamonds are centred midway between the outermost and innermost
  // frame, for example at x = 27 between 24 and 30.
  screen.frame(25, 21, kWidth - 50, kHeight - 42, true);
  screen.frame(30, 26, kWidth - 60, kHeight - 52, true);
  for (int x : {27, kWidth - 28})
    for (int y : {23, kHeight - 24}) drawDiamond(screen, x, y, 5, true);

  // Big inline lettering with a dithered drop shadow.
  const Bitmap letters = renderStrokes("SONAFEX", 12, 8, 12);
  const int titleLeft = kCentre - letters.width() / 2, titleTop = 64;
  constexpr int kShadow = 7;
  // The border of kShadow pixels leaves room for the shadow on the right and below, and for the
  // widening by dilate on every side.
  Bitmap padded(letters.width() + 2 * kShadow, letters.height() + 2 * kShadow, false);
  padded.stamp(letters, kShadow, kShadow, true);
  // The letters grown by two pixels. Shadow dots are not set inside this area, which leaves a dark
  // rim between letter and shadow.
  const Bitmap clearance = dilate(padded, 2);
  // A shadow pixel is one whose neighbour seven to the left and seven up is part of a letter.
  // Keeping only those where x + y is even gives a checkerboard that reads as grey. Subtracting
  // kShadow from the screen position undoes the padding.
  for (int y = 0; y < padded.height(); ++y)
    for (int x = 0; x < padded.width(); ++x)
      if (padded.get(x - kShadow, y - kShadow) && !clearance.get(x, y) && (x + y) % 2 == 0)
        screen.set(titleLeft - kShadow + x, titleTop - kShadow + y, true);
  screen.stamp(letters, titleLeft, titleTop, true);
  // The pixels in `inner` but not in `core` form a black line two pixels thick, two pixels inside
  // the edge. Across a straight 16 pixel stroke that gives 2 white, 2 black, 8 white, 2 black, 2
  // white. The letters must be stamped before this line is cut into them.
  const Bitmap inner = erode(letters, 2), core = erode(letters, 4);
  for (int y = 0; y < letters.height(); ++y)
    for (int x = 0; x < letters.width(); ++x)
      if (inner.get(x, y) && !core.get(x, y)) screen.set(titleLeft + x, titleTop + y, false);

  // Rules framing the subtitle.
  const int ruleLeft = 70, ruleRight = kWidth - 71;
  screen.fillRect(ruleLeft, 174, ruleRight - ruleLeft + 1, 2, true);
  screen.hline(ruleLeft, ruleRight, 178, true, 2);
  drawCentred(screen, kCentre, 190, "ATARI EDITOR LIBRARIES READER", Style{.scaleX = 2, .scaleY = 2, .spacing = 2},
              true);
  screen.hline(ruleLeft, ruleRight, 216, true, 2);
  screen.fillRect(ruleLeft, 219, ruleRight - ruleLeft + 1, 2, true);
  drawCentred(screen, kCentre, 234, "Version 1.1", Style{.scaleX = 2, .scaleY = 2}, true);

  // Fifteen white keys make two octaves and a closing C, 15 * 24 = 360 pixels, so the keyboard
  // starts at x = 140.
  drawKeyboard(screen, kCentre - (15 * 24) / 2, 272, 15, 24, 76);
  return screen;
}

Bitmap titleCard() {
  constexpr int kWidth = 84, kHeight = 119;
  const std::array<std::string_view, 6> lines = {"ATARI EDITOR", "libraries", "reader", "Sonafex", "Version", "1.1"};
  Bitmap card(kWidth, kHeight, true);
  const Style plain{};
  const Style name{.bold = true};
  // Six lines of cap height and five one-pixel rules; the ten gaps beside the
  // rules and the two margins get an equal share of what is left, and the
  // margins take any remainder.
  const int inked = 6 * kCapRows + 5;
  const int gap = (kHeight - inked) / 12;
  int y = (kHeight - inked - 10 * gap) / 2;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The bold style is chosen by comparing the text, so changing that entry in `lines` means
    // changing this test as well.
    drawCentred(card, kWidth / 2, y, lines[i], lines[i] == "Sonafex" ? name : plain, false);
    y += kCapRows + gap;
    // Leaving before the rule is drawn keeps the last line free of one below it. For the others y
    // moves on by 7 + 6, then 1 + 6, so the texts start 20 rows apart: 6, 26, 46, 66, 86 and 106.
    if (i + 1 == lines.size()) break;
    card.hline(6, kWidth - 7, y, false, 2);
    y += 1 + gap;
  }
  return card;
}

Bitmap label(int width, int height, std::string_view text) {
  Bitmap bitmap(width, height, true);
  const Style style{.scaleX = 1, .scaleY = 2, .spacing = 2};
  // Both offsets are rounded down. "Semantic" is 51 by 14 pixels, so on the 72 by 24 label it
  // starts at (10, 5).
  drawText(bitmap, (width - textWidth(text, style)) / 2, (height - textHeight(text, style)) / 2, text, style, false);
  return bitmap;
}

// The icon draws the title's "S" from the same pen strokes, over a
// one-octave keyboard, so the desktop entry matches the title screen.
std::string iconSvg() {
  // The letter is four units wide, so starting two units left of 128 centres it. IconShapes
  // repeats these numbers and those of the keyboard, and both sets must be changed together to
  // keep the two icons alike.
  constexpr int kUnit = 20, kLeft = 128 - 2 * kUnit, kTop = 38;
  std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n"
      "  <title>Sonafex</title>\n"
      "  <rect x=\"8\" y=\"8\" width=\"240\" height=\"240\" rx=\"44\" fill=\"#000\"/>\n"
      "  <rect x=\"18\" y=\"18\" width=\"220\" height=\"220\" rx=\"36\" fill=\"none\" stroke=\"#fff\" "
      "stroke-width=\"3\"/>\n";
  // SVG paints in document order, so the letter and the keys come after the background rectangles,
  // and the black keys after the white ones.
  for (const Stroke& stroke : strokeLetter('S').strokes) {
    svg +=
        "  <polyline fill=\"none\" stroke=\"#fff\" stroke-width=\"22\" stroke-linecap=\"round\" "
        "stroke-linejoin=\"round\" points=\"";
    for (std::size_t p = 0; p < stroke.points.size(); ++p) {
      if (p > 0) svg += ' ';
      svg += std::to_string(kLeft + stroke.points[p][0] * kUnit) + "," +
             std::to_string(kTop + stroke.points[p][1] * kUnit);
    }
    svg += "\"/>\n";
  }
  // Seven keys of 24 are 168 wide and start at 128 - 84 = 44. The letter ends at 38 + 6 * 20 = 158
  // plus half its pen, 169, which leaves it clear of the keys at 180.
  constexpr int kKeyWidth = 24, kKeysLeft = 128 - 7 * kKeyWidth / 2, kKeysTop = 180, kKeyHeight = 40;
  for (int key = 0; key < 7; ++key)
    svg += "  <rect x=\"" + std::to_string(kKeysLeft + key * kKeyWidth + 1) + "\" y=\"" + std::to_string(kKeysTop) +
           "\" width=\"" + std::to_string(kKeyWidth - 2) + "\" height=\"" + std::to_string(kKeyHeight) +
           "\" rx=\"2\" fill=\"#fff\"/>\n";
  // These are the white keys with a black key on their right; 2 and 6 are left out as in
  // drawKeyboard. The first seam is at 44 + 24 = 68, so its black key runs from 61 to 75.
  for (int key : {0, 1, 3, 4, 5})
    svg += "  <rect x=\"" + std::to_string(kKeysLeft + (key + 1) * kKeyWidth - 7) + "\" y=\"" +
           std::to_string(kKeysTop) + "\" width=\"14\" height=\"24\" fill=\"#000\"/>\n";
  return svg + "</svg>\n";
}

// The same picture as the SVG icon, rasterised for the Windows program's icon:
// the shapes are tested at 4 x 4 points per pixel, and the share of points
// inside the rounded square gives the pixel's opacity.
struct IconShapes {
  static constexpr int kUnit = 20, kLeft = 128 - 2 * kUnit, kTop = 38;
  static constexpr int kKeyWidth = 24, kKeysLeft = 128 - 7 * kKeyWidth / 2, kKeysTop = 180, kKeyHeight = 40;

  static bool inRoundedRect(double x, double y, double left, double top, double size, double radius) {
    // The point is pulled to the nearest place in the rectangle left after taking `radius` off
    // each side. Only in the corners does it move in both directions, and there the distance test
    // cuts the arc. The radius must not exceed half the size, or the limits given to clamp would
    // be reversed.
    const double cx = std::clamp(x, left + radius, left + size - radius);
    const double cy = std::clamp(y, top + radius, top + size - radius);
    return x >= left && y >= top && x <= left + size && y <= top + size &&
           (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
  }

  // The same nearest-point test as in drawSegment, but for a single sample, with `reach` as half
  // the pen width.
  static bool nearSegment(double x, double y, double x0, double y0, double x1, double y1, double reach) {
    const double dx = x1 - x0, dy = y1 - y0;
    const double length2 = dx * dx + dy * dy;
    const double t = length2 == 0 ? 0 : std::clamp(((x - x0) * dx + (y - y0) * dy) / length2, 0.0, 1.0);
    const double px = x0 + t * dx - x, py = y0 + t * dy - y;
    return px * px + py * py <= reach * reach;
  }

  // 0: outside, 1: black, 2: white.
  static int inkAt(double x, double y) {
    if (!inRoundedRect(x, y, 8, 8, 240, 44)) return 0;
    // The SVG border is 3 wide and centred on a rectangle at 18 with radius 36, so it reaches 1.5
    // to either side: from 16.5 with radius 37.5 to 19.5 with radius 34.5.
    if (inRoundedRect(x, y, 16.5, 16.5, 223, 37.5) && !inRoundedRect(x, y, 19.5, 19.5, 217, 34.5)) return 2;
    for (const Stroke& stroke : strokeLetter('S').strokes)
      for (std::size_t p = 0; p + 1 < stroke.points.size(); ++p)
        if (nearSegment(x, y, kLeft + stroke.points[p][0] * kUnit, kTop + stroke.points[p][1] * kUnit,
                        kLeft + stroke.points[p + 1][0] * kUnit, kTop + stroke.points[p + 1][1] * kUnit, 11))
          return 2;
    if (y >= kKeysTop && y <= kKeysTop + kKeyHeight && x >= kKeysLeft && x <= kKeysLeft + 7 * kKeyWidth) {
      for (int key : {0, 1, 3, 4, 5}) {
        const double gap = kKeysLeft + (key + 1) * kKeyWidth;
        if (y <= kKeysTop + 24 && x >= gap - 7 && x <= gap + 7) return 1;
      }
      // The position within one key pitch; the first and last unit stay black as the line between
      // keys. At x = 68 the remainder is 0, so the seam shows black below the black key too.
      const double inKey = std::fmod(x - kKeysLeft, kKeyWidth);
      if (inKey >= 1 && inKey <= kKeyWidth - 1) return 2;
    }
    return 1;
  }
};

// One image of the icon file: a 32-bit BGRA bitmap, bottom-up, followed by
// an all-zero AND mask (the alpha channel does the masking).
std::string iconImage(int size) {
  constexpr int kSamples = 4;
  std::string bytes;
  putLE(bytes, 40, 4);
  putLE(bytes, static_cast<std::uint32_t>(size), 4);
  // The icon format counts the colour rows and the mask rows together, so the height field is
  // twice the real one.
  putLE(bytes, static_cast<std::uint32_t>(2 * size), 4);  // colour rows and mask rows
  putLE(bytes, 1, 2);
  putLE(bytes, 32, 2);
  // The six remaining fields of the 40 byte header stay zero, among them compression and the
  // palette counts.
  for (int i = 0; i < 6; ++i) putLE(bytes, 0, 4);
  const double scale = 256.0 / size;
  for (int row = size - 1; row >= 0; --row) {
    for (int column = 0; column < size; ++column) {
      int covered = 0, white = 0;
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx) {
          // Samples sit at the centres of a 4 by 4 grid inside the pixel. At size 16 a pixel spans
          // 16 units, so the first one is sampled at 2, 6, 10 and 14.
          const int ink =
              IconShapes::inkAt((column + (sx + 0.5) / kSamples) * scale, (row + (sy + 0.5) / kSamples) * scale);
          covered += ink != 0;
          white += ink == 2;
        }
      // White is divided by the covered samples, not by all 16, so a pixel on the rounded edge is
      // not darkened by the part outside; its alpha carries that. With 8 samples covered and 2
      // white, the grey is 255 * 2 / 8 = 63 and the alpha 127. A pixel with nothing covered skips
      // the division by zero.
      const int grey = covered == 0 ? 0 : 255 * white / covered;
      for (int channel = 0; channel < 3; ++channel) bytes += static_cast<char>(grey);
      bytes += static_cast<char>(255 * covered / (kSamples * kSamples));
    }
  }
  // The mask has one bit per pixel, with rows padded to 4 bytes like those in encodeBmp: 4 bytes
  // per row up to size 32, and 8 at size 48.
  const std::uint32_t maskStride = ((static_cast<std::uint32_t>(size) + 31u) / 32u) * 4u;
  bytes.append(maskStride * static_cast<std::uint32_t>(size), '\0');
  return bytes;
}

std::string iconFile() {
  constexpr std::array<int, 4> kSizes = {16, 24, 32, 48};
  // Directory and images grow in separate strings, because every directory entry has to come
  // before the first image.
  std::string header, images;
  putLE(header, 0, 2);
  putLE(header, 1, 2);  // an icon
  putLE(header, kSizes.size(), 2);
  // Offsets count from the start of the file. The 6 byte header and four entries of 16 bytes put
  // the first image at 70; it is 40 + 1024 + 64 = 1128 bytes long, so the second starts at 1198.
  std::uint32_t offset = 6 + 16 * kSizes.size();
  for (int size : kSizes) {
    const std::string image = iconImage(size);
    // Width and height have one byte each in the entry, so the sizes in kSizes have to fit that
    // field.
    header += static_cast<char>(size);
    header += static_cast<char>(size);
    header += '\0';  // no palette
    header += '\0';
    putLE(header, 1, 2);   // planes
    putLE(header, 32, 2);  // bits per pixel
    putLE(header, static_cast<std::uint32_t>(image.size()), 4);
    putLE(header, offset, 4);
    offset += static_cast<std::uint32_t>(image.size());
    images += image;
  }
  return header + images;
}

}  // namespace

// Exit status 2 means wrong usage and 1 a file that could not be written.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  // The chain stops at the first failed write: later pictures are not even drawn, and files
  // already written stay in place. The output folder must exist beforehand, since opening a file
  // does not create it.
  const bool ok = writeFile(folder + "/title.bmp", encodeBmp(titleScreen())) &&
                  writeFile(folder + "/titlecard.bmp", encodeBmp(titleCard())) &&
                  writeFile(folder + "/librarian.bmp", encodeBmp(label(138, 19, "Access LIBRARIAN"))) &&
                  writeFile(folder + "/semantic.bmp", encodeBmp(label(72, 24, "Semantic"))) &&
                  writeFile(folder + "/sonafex.svg", iconSvg()) && writeFile(folder + "/sonafex.ico", iconFile());
  return ok ? 0 : 1;
}
