// Draws the tray icons and the frame strips of voxmain.exe and writes them as .ico and .bmp files
// for the resource compiler. Runs on the build machine, so the pictures live in git as code.
//
//   draw_resources OUTPUT_FOLDER
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Rgb {
    uint8_t r, g, b;
};

// Little-endian writer for the Windows file headers.
class Bytes {
  public:
    void U8(unsigned value) { data_.push_back(static_cast<uint8_t>(value)); }
    void U16(unsigned value) {
        U8(value & 0xFF);
        U8((value >> 8) & 0xFF);
    }
    void U32(uint32_t value) {
        U16(value & 0xFFFF);
        U16(value >> 16);
    }
    void Append(const std::vector<uint8_t>& more) {
        data_.insert(data_.end(), more.begin(), more.end());
    }
    size_t Size() const { return data_.size(); }
    bool WriteTo(const std::string& path) const {
        FILE* file = fopen(path.c_str(), "wb");
        if (!file) {
            return false;
        }
        bool written = fwrite(data_.data(), 1, data_.size(), file) == data_.size();
        return fclose(file) == 0 && written;
    }

  private:
    std::vector<uint8_t> data_;
};

constexpr unsigned InfoHeaderSize = 40;
constexpr unsigned FileHeaderSize = 14;

void InfoHeader(Bytes& out, int width, int height, unsigned bitCount, uint32_t imageSize,
                unsigned coloursUsed) {
    out.U32(InfoHeaderSize);
    out.U32(static_cast<uint32_t>(width));
    out.U32(static_cast<uint32_t>(height));
    out.U16(1); // planes
    out.U16(bitCount);
    out.U32(0); // BI_RGB
    out.U32(imageSize);
    out.U32(2835); // 72 dpi
    out.U32(2835);
    out.U32(coloursUsed);
    out.U32(0);
}

void Palette(Bytes& out, const std::array<Rgb, 256>& palette) {
    for (const Rgb& colour : palette) {
        out.U8(colour.b);
        out.U8(colour.g);
        out.U8(colour.r);
        out.U8(0);
    }
}

uint8_t Mix(uint8_t from, uint8_t to, double t) {
    return static_cast<uint8_t>(std::lround(from + (to - from) * std::clamp(t, 0.0, 1.0)));
}

Rgb Mix(Rgb from, Rgb to, double t) {
    return {Mix(from.r, to.r, t), Mix(from.g, to.g, t), Mix(from.b, to.b, t)};
}

// ---------------------------------------------------------------------------------------------
// The ink bottle: a squat glass bottle with a short neck, a rim and a cork, lit from the upper
// left. Both icons share one 256-colour palette of shading ramps.

constexpr int IconSize = 32;

struct Ramp {
    int first, count;
    Rgb dark, light;
};

constexpr Ramp InkRamp{1, 64, {4, 4, 14}, {78, 88, 140}};
constexpr Ramp RedRamp{65, 64, {64, 0, 0}, {255, 104, 96}};
constexpr Ramp CorkRamp{129, 32, {58, 30, 12}, {214, 168, 112}};
constexpr Ramp GlintRamp{161, 32, {150, 160, 200}, {255, 255, 255}};
constexpr Ramp GreyRamp{193, 63, {0, 0, 0}, {255, 255, 255}}; // unused: fills the palette

std::array<Rgb, 256> IconPalette() {
    std::array<Rgb, 256> palette{};
    for (const Ramp& ramp : {InkRamp, RedRamp, CorkRamp, GlintRamp, GreyRamp}) {
        for (int i = 0; i < ramp.count; ++i) {
            palette[ramp.first + i] = Mix(ramp.dark, ramp.light, i / double(ramp.count - 1));
        }
    }
    return palette; // entry 0 stays black: the colour under the transparent mask
}

uint8_t Shade(const Ramp& ramp, double level) {
    int step = static_cast<int>(std::lround(std::clamp(level, 0.0, 1.0) * (ramp.count - 1)));
    return static_cast<uint8_t>(ramp.first + step);
}

enum class Part { None, Body, Neck, Rim, Cork };

constexpr double BodyX = 16.0, BodyY = 23.0, BodyHalfWidth = 13.0;
constexpr double ShoulderHeight = 7.5, BaseHeight = 7.5;

// How far (x, y) is inside the body, as a superellipse value (below 1 inside): rounded shoulders
// on top, a nearly flat base so the bottle stands squat.
double BodyValue(double x, double y) {
    double u = std::fabs(x - BodyX) / BodyHalfWidth;
    bool upper = y < BodyY;
    double v = std::fabs(y - BodyY) / (upper ? ShoulderHeight : BaseHeight);
    double power = upper ? 2.6 : 6.0;
    return std::pow(u, power) + std::pow(v, power);
}

Part PartAt(double x, double y) {
    // The cork widens a little towards its top.
    double corkHalf = 3.0 + 0.5 * std::clamp((9.0 - y) / 6.0, 0.0, 1.0);
    if (y >= 3.0 && y < 9.0 && std::fabs(x - 16.0) < corkHalf &&
        !(y < 4.0 && std::fabs(x - 16.0) > corkHalf - 1.0)) {
        return Part::Cork;
    }
    if (y >= 9.0 && y < 11.5 && std::fabs(x - 16.0) < 4.5) {
        return Part::Rim;
    }
    if (y >= 11.5 && y < 17.0 && std::fabs(x - 16.0) < 3.0) {
        return Part::Neck;
    }
    if (BodyValue(x, y) < 1.0) {
        return Part::Body;
    }
    return Part::None;
}

// Diffuse light for a surface normal (nx, ny, nz), light from the upper left front.
double Diffuse(double nx, double ny, double nz) {
    const double lx = -0.55, ly = -0.6, lz = 0.58;
    return std::max(0.0, nx * lx + ny * ly + nz * lz);
}

// The window reflection on the glass: a tall streak on the body's left side and a thin line down
// the neck. 0 where there is none, up to 1 at its brightest.
double Glint(Part part, double x, double y) {
    auto ellipse = [&](double cx, double cy, double rx, double ry) {
        double dx = (x - cx) / rx, dy = (y - cy) / ry;
        return std::max(0.0, 1.0 - (dx * dx + dy * dy));
    };
    if (part == Part::Body) {
        return ellipse(8.5, 22.0, 1.2, 4.2);
    }
    if (part == Part::Neck) {
        return std::fabs(x - 14.5) < 0.6 && y > 12.5 && y < 16.0 ? 0.4 : 0.0;
    }
    return 0.0;
}

uint8_t ColourAt(Part part, double x, double y, const Ramp& glass) {
    double glint = Glint(part, x, y);
    if (glint > 0.0) {
        return Shade(GlintRamp, 0.3 + glint);
    }
    switch (part) {
    case Part::Body: {
        double nx = (x - BodyX) / BodyHalfWidth;
        double ny = (y - BodyY) / (y < BodyY ? ShoulderHeight : BaseHeight);
        double nz = std::sqrt(std::max(0.05, 1.0 - nx * nx - ny * ny));
        double light = Diffuse(nx, ny, nz);
        return Shade(glass, 0.04 + 0.8 * light * light);
    }
    case Part::Neck:
    case Part::Rim: {
        double half = part == Part::Neck ? 3.0 : 4.5;
        double nx = (x - 16.0) / half;
        double nz = std::sqrt(std::max(0.05, 1.0 - nx * nx));
        double light = Diffuse(nx, part == Part::Rim ? -0.4 : 0.0, nz);
        return Shade(glass, (part == Part::Rim ? 0.12 : 0.06) + 0.7 * light * light);
    }
    case Part::Cork: {
        double nx = (x - 16.0) / 3.5;
        double nz = std::sqrt(std::max(0.05, 1.0 - nx * nx));
        double top = y < 4.5 ? 0.2 : 0.0; // the cut face catches the light
        return Shade(CorkRamp, 0.2 + 0.8 * Diffuse(nx, 0.0, nz) + top);
    }
    case Part::None:
        break;
    }
    return 0;
}

struct IconImage {
    std::array<uint8_t, IconSize * IconSize> colour{}; // palette index, top row first
    std::array<bool, IconSize * IconSize> opaque{};
};

IconImage DrawBottle(const Ramp& glass) {
    IconImage image;
    std::array<Part, IconSize * IconSize> parts{};
    for (int row = 0; row < IconSize; ++row) {
        for (int column = 0; column < IconSize; ++column) {
            // 4 x 4 samples decide whether the pixel belongs to the bottle.
            int inside = 0;
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    inside += PartAt(column + (sx + 0.5) / 4, row + (sy + 0.5) / 4) != Part::None;
                }
            }
            double x = column + 0.5, y = row + 0.5;
            Part part = PartAt(x, y);
            if (inside >= 8 && part == Part::None) {
                part = PartAt(std::clamp(x, 12.0, 20.0), y); // an edge pixel: take its inner side
                if (part == Part::None) {
                    part = Part::Body;
                }
            }
            if (inside < 8) {
                part = Part::None;
            }
            parts[row * IconSize + column] = part;
            image.opaque[row * IconSize + column] = part != Part::None;
            image.colour[row * IconSize + column] = ColourAt(part, x, y, glass);
        }
    }
    // A dark outline keeps the bottle readable on any task-bar colour.
    auto transparent = [&](int column, int row) {
        return column < 0 || row < 0 || column >= IconSize || row >= IconSize ||
               !image.opaque[row * IconSize + column];
    };
    for (int row = 0; row < IconSize; ++row) {
        for (int column = 0; column < IconSize; ++column) {
            int at = row * IconSize + column;
            if (!image.opaque[at]) {
                continue;
            }
            if (transparent(column - 1, row) || transparent(column + 1, row) ||
                transparent(column, row - 1) || transparent(column, row + 1)) {
                image.colour[at] = parts[at] == Part::Cork ? CorkRamp.first : glass.first;
            }
        }
    }
    return image;
}

// One 32 x 32 image, 8 bits per pixel: ICONDIR, one entry, then the image as a bitmap of double
// height (colour rows, then the 1-bit AND mask), bottom row first.
Bytes IconFile(const IconImage& image, const std::array<Rgb, 256>& palette) {
    constexpr uint32_t ColourBytes = IconSize * IconSize;
    constexpr uint32_t MaskRowBytes = 4; // 32 bits, already a multiple of four bytes
    constexpr uint32_t MaskBytes = MaskRowBytes * IconSize;
    constexpr uint32_t ImageBytes = InfoHeaderSize + 256 * 4 + ColourBytes + MaskBytes;
    Bytes out;
    out.U16(0); // reserved
    out.U16(1); // icon
    out.U16(1); // one image
    out.U8(IconSize);
    out.U8(IconSize);
    out.U8(0); // 256 colours are written as 0
    out.U8(0);
    out.U16(1);
    out.U16(8);
    out.U32(ImageBytes);
    out.U32(6 + 16); // the image follows the directory
    InfoHeader(out, IconSize, 2 * IconSize, 8, ColourBytes + MaskBytes, 256);
    Palette(out, palette);
    for (int row = IconSize - 1; row >= 0; --row) {
        for (int column = 0; column < IconSize; ++column) {
            out.U8(image.opaque[row * IconSize + column] ? image.colour[row * IconSize + column]
                                                         : 0);
        }
    }
    for (int row = IconSize - 1; row >= 0; --row) {
        uint32_t bits = 0; // 1 = transparent; the leftmost pixel is the highest bit
        for (int column = 0; column < IconSize; ++column) {
            if (!image.opaque[row * IconSize + column]) {
                bits |= 0x80000000u >> column;
            }
        }
        for (int shift = 24; shift >= 0; shift -= 8) {
            out.U8((bits >> shift) & 0xFF);
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// The frame: four 8-pixel strips around the client area, a raised bevel lit from the upper left.
// The top and left faces are light, brightest at the outer edge; the bottom and right faces are
// dark, darkest at the outer edge. The top and bottom strips run the full width and hold the
// mitred corners.

constexpr int StripWidth = 8;
constexpr int FrameWidth = 616;
constexpr int FrameHeight = 426;

constexpr std::array<uint8_t, StripWidth> LitFace{255, 250, 244, 238, 232, 226, 220, 208};
constexpr std::array<uint8_t, StripWidth> ShadedFace{64, 96, 120, 140, 156, 168, 178, 188};

// depth: pixels from the outer edge of the frame, 0..7.
uint8_t BevelGrey(bool lit, int depth) {
    return (lit ? LitFace : ShadedFace)[depth];
}

uint8_t TopStripGrey(int x, int y) {
    int fromLeft = x, fromRight = FrameWidth - 1 - x;
    if (fromRight < y) {
        return BevelGrey(false, fromRight);
    }
    if (fromLeft < y) {
        return BevelGrey(true, fromLeft);
    }
    return BevelGrey(true, y);
}

uint8_t BottomStripGrey(int x, int y) {
    int fromBottom = StripWidth - 1 - y, fromLeft = x, fromRight = FrameWidth - 1 - x;
    if (fromLeft < fromBottom) {
        return BevelGrey(true, fromLeft);
    }
    if (fromRight < fromBottom) {
        return BevelGrey(false, fromRight);
    }
    return BevelGrey(false, fromBottom);
}

uint32_t RowBytes(int width, unsigned bitCount) {
    return ((width * bitCount + 31) / 32) * 4;
}

// 8 bits per pixel with a grey palette (index = grey level), bottom row first.
template <typename GreyAt> Bytes Bitmap8(int width, int height, GreyAt greyAt) {
    std::array<Rgb, 256> greys{};
    for (int i = 0; i < 256; ++i) {
        greys[i] = {uint8_t(i), uint8_t(i), uint8_t(i)};
    }
    uint32_t rowBytes = RowBytes(width, 8);
    uint32_t pixelOffset = FileHeaderSize + InfoHeaderSize + 256 * 4;
    Bytes out;
    out.U8('B');
    out.U8('M');
    out.U32(pixelOffset + rowBytes * height);
    out.U32(0);
    out.U32(pixelOffset);
    InfoHeader(out, width, height, 8, rowBytes * height, 256);
    Palette(out, greys);
    for (int row = height - 1; row >= 0; --row) {
        for (uint32_t column = 0; column < rowBytes; ++column) {
            out.U8(int(column) < width ? greyAt(int(column), row) : 0);
        }
    }
    return out;
}

// 24 bits per pixel, bottom row first.
template <typename GreyAt> Bytes Bitmap24(int width, int height, GreyAt greyAt) {
    uint32_t rowBytes = RowBytes(width, 24);
    uint32_t pixelOffset = FileHeaderSize + InfoHeaderSize;
    Bytes out;
    out.U8('B');
    out.U8('M');
    out.U32(pixelOffset + rowBytes * height);
    out.U32(0);
    out.U32(pixelOffset);
    InfoHeader(out, width, height, 24, rowBytes * height, 0);
    for (int row = height - 1; row >= 0; --row) {
        for (int column = 0; column < width; ++column) {
            uint8_t grey = greyAt(column, row);
            out.U8(grey);
            out.U8(grey);
            out.U8(grey);
        }
        for (uint32_t pad = width * 3; pad < rowBytes; ++pad) {
            out.U8(0);
        }
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    std::string folder = std::string(argv[1]) + "/";
    std::array<Rgb, 256> palette = IconPalette();
    struct Output {
        const char* name;
        Bytes bytes;
    };
    Output outputs[] = {
        {"ink_bottle.ico", IconFile(DrawBottle(InkRamp), palette)},
        {"ink_bottle_red.ico", IconFile(DrawBottle(RedRamp), palette)},
        {"frame_left.bmp",
         Bitmap8(StripWidth, FrameHeight, [](int x, int) { return BevelGrey(true, x); })},
        {"frame_top.bmp", Bitmap24(FrameWidth, StripWidth, TopStripGrey)},
        {"frame_right.bmp",
         Bitmap8(StripWidth, FrameHeight,
                 [](int x, int) { return BevelGrey(false, StripWidth - 1 - x); })},
        {"frame_bottom.bmp", Bitmap24(FrameWidth, StripWidth, BottomStripGrey)},
    };
    for (const Output& output : outputs) {
        if (!output.bytes.WriteTo(folder + output.name)) {
            fprintf(stderr, "draw_resources: cannot write %s%s\n", folder.c_str(), output.name);
            return 1;
        }
    }
    return 0;
}
