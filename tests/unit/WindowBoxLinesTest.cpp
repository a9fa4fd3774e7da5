// Code page 437's box lines drawn as rectangles: the arms of every character against an
// account of its own (the Unicode names of the characters the bytes show), and the pixels of
// the rectangles at several cell sizes: inside the cell, every line running on to an edge or
// into another line, and the lines of neighbouring cells meeting edge to edge.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "window/Window.h"

namespace {

constexpr int FirstBox = 0xB3;
constexpr int LastBox = 0xDA;

// The box lines by their Unicode names, without "BOX DRAWINGS".
struct Named {
  char32_t Character;
  const char* Name;
};
constexpr Named Names[] = {
    {U'─', "LIGHT HORIZONTAL"},
    {U'│', "LIGHT VERTICAL"},
    {U'┌', "LIGHT DOWN AND RIGHT"},
    {U'┐', "LIGHT DOWN AND LEFT"},
    {U'└', "LIGHT UP AND RIGHT"},
    {U'┘', "LIGHT UP AND LEFT"},
    {U'├', "LIGHT VERTICAL AND RIGHT"},
    {U'┤', "LIGHT VERTICAL AND LEFT"},
    {U'┬', "LIGHT DOWN AND HORIZONTAL"},
    {U'┴', "LIGHT UP AND HORIZONTAL"},
    {U'┼', "LIGHT VERTICAL AND HORIZONTAL"},
    {U'═', "DOUBLE HORIZONTAL"},
    {U'║', "DOUBLE VERTICAL"},
    {U'╒', "DOWN SINGLE AND RIGHT DOUBLE"},
    {U'╓', "DOWN DOUBLE AND RIGHT SINGLE"},
    {U'╔', "DOUBLE DOWN AND RIGHT"},
    {U'╕', "DOWN SINGLE AND LEFT DOUBLE"},
    {U'╖', "DOWN DOUBLE AND LEFT SINGLE"},
    {U'╗', "DOUBLE DOWN AND LEFT"},
    {U'╘', "UP SINGLE AND RIGHT DOUBLE"},
    {U'╙', "UP DOUBLE AND RIGHT SINGLE"},
    {U'╚', "DOUBLE UP AND RIGHT"},
    {U'╛', "UP SINGLE AND LEFT DOUBLE"},
    {U'╜', "UP DOUBLE AND LEFT SINGLE"},
    {U'╝', "DOUBLE UP AND LEFT"},
    {U'╞', "VERTICAL SINGLE AND RIGHT DOUBLE"},
    {U'╟', "VERTICAL DOUBLE AND RIGHT SINGLE"},
    {U'╠', "DOUBLE VERTICAL AND RIGHT"},
    {U'╡', "VERTICAL SINGLE AND LEFT DOUBLE"},
    {U'╢', "VERTICAL DOUBLE AND LEFT SINGLE"},
    {U'╣', "DOUBLE VERTICAL AND LEFT"},
    {U'╤', "DOWN SINGLE AND HORIZONTAL DOUBLE"},
    {U'╥', "DOWN DOUBLE AND HORIZONTAL SINGLE"},
    {U'╦', "DOUBLE DOWN AND HORIZONTAL"},
    {U'╧', "UP SINGLE AND HORIZONTAL DOUBLE"},
    {U'╨', "UP DOUBLE AND HORIZONTAL SINGLE"},
    {U'╩', "DOUBLE UP AND HORIZONTAL"},
    {U'╪', "VERTICAL SINGLE AND HORIZONTAL DOUBLE"},
    {U'╫', "VERTICAL DOUBLE AND HORIZONTAL SINGLE"},
    {U'╬', "DOUBLE VERTICAL AND HORIZONTAL"},
};

// The arms a name tells: its parts are joined by AND; each says its weight (LIGHT or DOUBLE
// before, SINGLE or DOUBLE after) or takes the weight said before the first part.
BoxShape ShapeFromName(std::string_view name) {
  BoxShape shape{Arm::None, Arm::None, Arm::None, Arm::None};
  std::istringstream words{std::string(name)};
  std::vector<std::string> part;
  Arm common = Arm::None;
  const auto take = [&]() {
    Arm weight = common;
    std::vector<std::string> directions;
    for (const std::string& w : part) {
      if (w == "LIGHT" || w == "SINGLE") {
        weight = Arm::Single;
      } else if (w == "DOUBLE") {
        weight = Arm::Double;
      } else {
        directions.push_back(w);
      }
    }
    if (common == Arm::None && !part.empty() && (part.front() == "LIGHT" || part.front() == "DOUBLE"))
      common = weight;
    for (const std::string& d : directions) {
      if (d == "UP" || d == "VERTICAL") shape.Up = weight;
      if (d == "DOWN" || d == "VERTICAL") shape.Down = weight;
      if (d == "LEFT" || d == "HORIZONTAL") shape.Left = weight;
      if (d == "RIGHT" || d == "HORIZONTAL") shape.Right = weight;
    }
    part.clear();
  };
  for (std::string w; words >> w;) {
    if (w == "AND") {
      take();
    } else {
      part.push_back(w);
    }
  }
  take();
  return shape;
}

std::string Describe(const BoxShape& s) {
  const char* weights = "-sd";
  return std::string{'U', weights[static_cast<int>(s.Up)], ' ', 'D', weights[static_cast<int>(s.Down)],
                     ' ', 'L', weights[static_cast<int>(s.Left)], ' ', 'R',
                     weights[static_cast<int>(s.Right)]};
}

TEST(WindowBoxLines, ArmsAreThoseTheCharactersNamesTell) {
  EXPECT_EQ(Describe(ShapeFromName("DOWN SINGLE AND HORIZONTAL DOUBLE")), "U- Ds Ld Rd");
  EXPECT_EQ(Describe(ShapeFromName("DOUBLE UP AND LEFT")), "Ud D- Ld R-");
  size_t found = 0;
  for (int byte = 0; byte < 256; ++byte) {
    const BoxShape shape = BoxLineShape(static_cast<uint8_t>(byte));
    const char32_t shown = Cp437CodePoint(static_cast<uint8_t>(byte));
    const Named* named = nullptr;
    for (const Named& n : Names)
      if (n.Character == shown) named = &n;
    if (byte < FirstBox || byte > LastBox) {
      EXPECT_EQ(named, nullptr) << "byte " << byte;
      EXPECT_EQ(Describe(shape), "U- D- L- R-") << "byte " << byte;
      continue;
    }
    ASSERT_NE(named, nullptr) << "byte " << byte << " shows no box line";
    ++found;
    EXPECT_EQ(Describe(shape), Describe(ShapeFromName(named->Name)))
        << "byte " << byte << ", " << named->Name;
  }
  EXPECT_EQ(found, std::size(Names));
}

// A cell's pixels as the rectangles of a byte paint them.
struct Bitmap {
  int Width = 0;
  int Height = 0;
  std::vector<bool> On;
  bool At(int x, int y) const { return On[static_cast<size_t>(y * Width + x)]; }
};

Bitmap Paint(int byte, int width, int height) {
  Bitmap b{width, height, std::vector<bool>(static_cast<size_t>(width * height), false)};
  CellRect rects[BoxRectsMost];
  const size_t count = BoxLineRects(static_cast<uint8_t>(byte), width, height, rects);
  for (size_t i = 0; i < count; ++i) {
    const CellRect& r = rects[i];
    EXPECT_TRUE(r.Width > 0 && r.Height > 0 && r.X >= 0 && r.Y >= 0 && r.X + r.Width <= width &&
                r.Y + r.Height <= height)
        << "byte " << byte << " in " << width << "x" << height << ": rectangle " << r.X << ","
        << r.Y << " " << r.Width << "x" << r.Height;
    for (int y = r.Y; y < r.Y + r.Height; ++y)
      for (int x = r.X; x < r.X + r.Width; ++x)
        if (x >= 0 && y >= 0 && x < width && y < height) b.On[static_cast<size_t>(y * width + x)] = true;
  }
  return b;
}

// The pixels along one edge: 'U' the top row, 'D' the bottom, 'L' the left column, 'R' the right.
std::string Edge(const Bitmap& b, char edge) {
  std::string pixels;
  const bool row = edge == 'U' || edge == 'D';
  const int n = row ? b.Width : b.Height;
  for (int i = 0; i < n; ++i) {
    const bool on = edge == 'U'   ? b.At(i, 0)
                    : edge == 'D' ? b.At(i, b.Height - 1)
                    : edge == 'L' ? b.At(0, i)
                                  : b.At(b.Width - 1, i);
    pixels.push_back(on ? '#' : '.');
  }
  return pixels;
}

int Runs(const std::string& pixels) {
  int runs = 0;
  for (size_t i = 0; i < pixels.size(); ++i)
    if (pixels[i] == '#' && (i == 0 || pixels[i - 1] == '.')) ++runs;
  return runs;
}

struct CellSize {
  int Width;
  int Height;
};
// From the smallest font size to the largest, DejaVu Sans Mono's cells among them.
constexpr CellSize Sizes[] = {{5, 10}, {6, 11}, {8, 15}, {9, 17}, {10, 19}, {12, 23}, {17, 33}, {29, 57}};

TEST(WindowBoxLines, EachArmReachesItsEdgeAsOneOrTwoLines) {
  for (const CellSize size : Sizes) {
    for (int byte = 0; byte < 256; ++byte) {
      const Bitmap b = Paint(byte, size.Width, size.Height);
      const BoxShape shape = BoxLineShape(static_cast<uint8_t>(byte));
      const Arm arms[] = {shape.Up, shape.Down, shape.Left, shape.Right};
      const char edges[] = {'U', 'D', 'L', 'R'};
      for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Runs(Edge(b, edges[i])), static_cast<int>(arms[i]))
            << "byte " << byte << " in " << size.Width << "x" << size.Height << ", edge "
            << edges[i] << ": " << Edge(b, edges[i]);
    }
  }
}

TEST(WindowBoxLines, LinesOfNeighbouringCellsMeetEdgeToEdge) {
  for (const CellSize size : Sizes) {
    for (int a = FirstBox; a <= LastBox; ++a) {
      const Bitmap left = Paint(a, size.Width, size.Height);
      for (int b = FirstBox; b <= LastBox; ++b) {
        const Bitmap right = Paint(b, size.Width, size.Height);
        const BoxShape sa = BoxLineShape(static_cast<uint8_t>(a));
        const BoxShape sb = BoxLineShape(static_cast<uint8_t>(b));
        if (sa.Right != Arm::None && sa.Right == sb.Left) {
          EXPECT_EQ(Edge(left, 'R'), Edge(right, 'L'))
              << a << " beside " << b << " in " << size.Width << "x" << size.Height;
        }
        if (sa.Down != Arm::None && sa.Down == sb.Up) {
          EXPECT_EQ(Edge(left, 'D'), Edge(right, 'U'))
              << a << " above " << b << " in " << size.Width << "x" << size.Height;
        }
      }
    }
  }
}

// Every stroke of a character runs from an edge to another edge or into another stroke: each
// piece of it (pixels joined side by side) touches two edges at least, so no line stops short.
TEST(WindowBoxLines, NoLineEndsInsideTheCell) {
  for (const CellSize size : Sizes) {
    for (int byte = FirstBox; byte <= LastBox; ++byte) {
      const Bitmap b = Paint(byte, size.Width, size.Height);
      std::vector<int> piece(b.On.size(), -1);
      int pieces = 0;
      for (size_t start = 0; start < b.On.size(); ++start) {
        if (!b.On[start] || piece[start] >= 0) continue;
        std::vector<size_t> todo{start};
        piece[start] = pieces;
        bool touches[4] = {};
        while (!todo.empty()) {
          const size_t at = todo.back();
          todo.pop_back();
          const int x = static_cast<int>(at) % b.Width;
          const int y = static_cast<int>(at) / b.Width;
          touches[0] |= y == 0;
          touches[1] |= y == b.Height - 1;
          touches[2] |= x == 0;
          touches[3] |= x == b.Width - 1;
          const int dx[] = {1, -1, 0, 0};
          const int dy[] = {0, 0, 1, -1};
          for (int k = 0; k < 4; ++k) {
            const int nx = x + dx[k];
            const int ny = y + dy[k];
            if (nx < 0 || ny < 0 || nx >= b.Width || ny >= b.Height) continue;
            const size_t next = static_cast<size_t>(ny * b.Width + nx);
            if (b.On[next] && piece[next] < 0) {
              piece[next] = pieces;
              todo.push_back(next);
            }
          }
        }
        EXPECT_GE(touches[0] + touches[1] + touches[2] + touches[3], 2)
            << "byte " << byte << " in " << size.Width << "x" << size.Height;
        ++pieces;
      }
      EXPECT_GE(pieces, 1) << "byte " << byte;
    }
  }
}

// The double lines lie apart: a gap of one pixel or more between them at every size.
TEST(WindowBoxLines, DoubleLinesLieApart) {
  for (const CellSize size : Sizes) {
    const Bitmap across = Paint(0xCD, size.Width, size.Height);  // ═
    const Bitmap down = Paint(0xBA, size.Width, size.Height);    // ║
    EXPECT_EQ(Runs(Edge(across, 'L')), 2) << size.Width << "x" << size.Height;
    EXPECT_EQ(Runs(Edge(down, 'U')), 2) << size.Width << "x" << size.Height;
    // Single lines cross the middle of the cell, so that ─ meets ╫ and │ meets ╪.
    const Bitmap single = Paint(0xC5, size.Width, size.Height);  // ┼
    EXPECT_TRUE(single.At(size.Width / 2, size.Height / 2));
    EXPECT_FALSE(across.At(size.Width / 2, size.Height / 2));
  }
}

}  // namespace
