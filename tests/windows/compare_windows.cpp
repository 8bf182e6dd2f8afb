// SPDX-License-Identifier: MIT
// compare_windows LINUX.png WINDOWS.png
//
// Compares the tester window as two programs show it, control by control, from
// screenshots of their client areas taken with every lamp dark: the Linux
// program's (the reference) and a Windows program's under Wine. Where each
// control should be comes from the window's own description. In both pictures:
//
//   - the frame's edge lies on the frame's rectangle, and its inside, wherever no
//     control stands, is one flat colour close to the window's face colour;
//   - every label shows its text inside its rectangle on that colour;
//   - every lamp is a dark red disc with a dark outline filling its box, in a
//     ring of the face colour; the icon and the Exit button fill their boxes;
//
// and the two pictures agree: the same rectangles within a pixel or two, the
// same icon pixels, the same lamp colours. Styles may differ (a Qt group box
// is not an etched Win32 one), so edges are found, not compared pixel by pixel.
//
// One line a check; exit status 0 when all hold, 1 otherwise.
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <compare>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/forms_core.h"
#include "window/form1.h"

namespace {

using forms::ControlDescription;
using forms::ControlKind;

struct Rgb {
    int r = 0, g = 0, b = 0;
    auto operator<=>(const Rgb&) const = default;
};

std::string Str(Rgb c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

using Histogram = std::map<Rgb, int>;

Rgb Commonest(const Histogram& colours) {
    return std::max_element(colours.begin(), colours.end(), [](auto& a, auto& b) { return a.second < b.second; })
        ->first;
}

int Distance(Rgb a, Rgb b) { return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}); }

// How far a pixel may stray from a flat colour and still count as it (Qt's
// group box fills its inside a shade darker than the window).
constexpr int FlatTolerance = 8;
// Darker than the background by this much: the ink of text and outlines.
constexpr int InkContrast = 60;

struct Image {
    std::string name;
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    Rgb At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

std::optional<Image> Read(const char* path, std::string name) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path) == 0) {
        std::fprintf(stderr, "compare_windows: cannot read %s: %s\n", path, png.message);
        return std::nullopt;
    }
    png.format = PNG_FORMAT_RGB;
    std::vector<png_byte> bytes(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr) == 0) {
        std::fprintf(stderr, "compare_windows: cannot read %s: %s\n", path, png.message);
        return std::nullopt;
    }
    Image image{std::move(name), static_cast<int>(png.width), static_cast<int>(png.height), {}};
    for (std::size_t i = 0; i + 2 < bytes.size(); i += 3)
        image.pixels.push_back({bytes[i], bytes[i + 1], bytes[i + 2]});
    return image;
}

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    int Right() const { return x + w; }   // one past
    int Bottom() const { return y + h; }  // one past
    bool Contains(int px, int py) const { return px >= x && py >= y && px < Right() && py < Bottom(); }
    Box Grown(int by) const { return {x - by, y - by, w + 2 * by, h + 2 * by}; }
};

std::string Str(const Box& b) {
    return std::to_string(b.x) + "," + std::to_string(b.y) + " " + std::to_string(b.w) + "x" + std::to_string(b.h);
}

// ---- The layout, from the window's description ----

int Px(double twips) { return forms::core::Pixels(twips, 96); }

struct Placed {
    const ControlDescription* d;
    std::string name;  // "Shape1(3)"
    Box box;           // in the client area
    bool inFrame;
};

std::vector<Placed> Layout() {
    const forms::FormDescription& form = Form1::Description();
    const ControlDescription* frame = nullptr;
    std::vector<Placed> placed;
    for (const ControlDescription& d : form.controls) {
        Box box{Px(d.left), Px(d.top), Px(d.width), Px(d.height)};
        const bool inFrame = d.container != form.name;
        if (d.kind == ControlKind::Frame) frame = &d;
        if (inFrame && frame != nullptr) {
            box.x += Px(frame->left);
            box.y += Px(frame->top);
        }
        placed.push_back({&d, forms::core::Describe(d.name, d.index), box, inFrame});
    }
    return placed;
}

// ---- Measuring one picture ----

// The window's face colour: the commonest colour of the margin above the frame.
Rgb Face(const Image& image, int frameTop) {
    Histogram count;
    for (int y = 0; y < frameTop - 2; ++y)
        for (int x = 0; x < image.width; ++x) ++count[image.At(x, y)];
    return Commonest(count);
}

bool Ink(Rgb pixel, Rgb background) {
    const int bg = (background.r + background.g + background.b) / 3;
    return (pixel.r + pixel.g + pixel.b) / 3 < bg - InkContrast;
}

// Bounding box of the pixels in `area` that `counts`; empty (w = 0) if none.
template <typename Pred>
Box BoundingBox(const Image& image, const Box& area, Pred counts) {
    int left = area.Right(), top = area.Bottom(), right = area.x - 1, bottom = area.y - 1;
    for (int y = area.y; y < area.Bottom(); ++y)
        for (int x = area.x; x < area.Right(); ++x)
            if (image.Inside(x, y) && counts(x, y, image.At(x, y))) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
    if (right < left) return {area.x, area.y, 0, 0};
    return {left, top, right - left + 1, bottom - top + 1};
}

struct Report {
    int failures = 0;
    void Check(bool ok, const std::string& what) {
        std::printf("%s - %s\n", ok ? "ok  " : "FAIL", what.c_str());
        if (!ok) ++failures;
    }
};

// What one picture shows of each control.
struct Seen {
    Rgb face;                          // the window's
    Rgb frameFill;                     // inside the frame
    std::map<std::string, Box> boxes;  // measured rectangles
    std::map<std::string, Rgb> colours;
};

// The frame's edge on one side: the offset from the expected line (0 on it)
// of the outermost row or column, within `reach` pixels inwards or 2 outwards,
// that is not flat in most of the side's length. nullopt: no edge there.
std::optional<int> EdgeOffset(const Image& image, const Box& frame, char side, Rgb face, int reach) {
    for (int offset = -2; offset <= reach; ++offset) {
        int edge = 0, length = 0;
        const bool horizontal = side == 't' || side == 'b';
        const int from = horizontal ? frame.x + 8 : frame.y + 8;
        const int to = horizontal ? frame.Right() - 8 : frame.Bottom() - 8;
        for (int along = from; along < to; ++along, ++length) {
            int x = 0, y = 0;
            switch (side) {
                case 't': x = along, y = frame.y + offset; break;
                case 'b': x = along, y = frame.Bottom() - 1 - offset; break;
                case 'l': x = frame.x + offset, y = along; break;
                default: x = frame.Right() - 1 - offset, y = along; break;
            }
            if (image.Inside(x, y) && Distance(image.At(x, y), face) > FlatTolerance / 2) ++edge;
        }
        if (edge * 10 >= length * 9) return offset;
    }
    return std::nullopt;
}

// The room a control may take: a label sized to its text may outgrow its
// designed box a little in a font of other proportions.
Box Room(const Placed& p) { return p.box.Grown(p.d->autoSize ? 3 : 0); }

// Whether a pixel belongs to another control than `self`, or to the frame's
// drawn edge (`edge`, as found): what a control's own pixels are told from.
bool Elsewhere(const std::vector<Placed>& layout, const Placed& self, const Box& edge, int x, int y) {
    const bool onEdge = edge.w > 0 && edge.Grown(1).Contains(x, y) && !edge.Grown(-2).Contains(x, y);
    return onEdge || std::any_of(layout.begin(), layout.end(), [&](const Placed& p) {
               return &p != &self && p.d->kind != ControlKind::Frame && Room(p).Contains(x, y);
           });
}

Seen Measure(const Image& image, const std::vector<Placed>& layout, Report& report) {
    Seen seen;
    const Placed& frame =
        *std::find_if(layout.begin(), layout.end(), [](const Placed& p) { return p.d->kind == ControlKind::Frame; });
    seen.face = Face(image, frame.box.y);
    const std::string who = image.name + ": ";

    // The frame: four edges on its rectangle (a title-less group box may draw
    // its top edge a few pixels down, where a title's middle would be).
    std::array<std::optional<int>, 4> edges = {
        EdgeOffset(image, frame.box, 'l', seen.face, 3), EdgeOffset(image, frame.box, 't', seen.face, 7),
        EdgeOffset(image, frame.box, 'r', seen.face, 3), EdgeOffset(image, frame.box, 'b', seen.face, 3)};
    const bool allEdges = std::all_of(edges.begin(), edges.end(), [](auto& e) { return e.has_value(); });
    if (allEdges) {
        seen.boxes["Frame1"] = {frame.box.x + *edges[0], frame.box.y + *edges[1], frame.box.w - *edges[0] - *edges[2],
                                frame.box.h - *edges[1] - *edges[3]};
    }
    report.Check(allEdges, who + "Frame1's edge runs along its rectangle " + Str(frame.box) +
                               (allEdges ? ": " + Str(seen.boxes["Frame1"]) : ": not found on every side"));

    // Its inside, wherever no control stands (with room for antialiasing and
    // for labels that size themselves to their text), is one flat colour.
    const Box inside{frame.box.x + 8, frame.box.y + 10, frame.box.w - 16, frame.box.h - 16};
    Histogram fill;
    std::vector<std::pair<int, int>> free;
    for (int y = inside.y; y < inside.Bottom(); ++y)
        for (int x = inside.x; x < inside.Right(); ++x) {
            const bool covered = std::any_of(layout.begin(), layout.end(), [&](const Placed& p) {
                return p.inFrame && Room(p).Grown(2).Contains(x, y);
            });
            if (covered) continue;
            free.emplace_back(x, y);
            ++fill[image.At(x, y)];
        }
    seen.frameFill = Commonest(fill);
    std::size_t off = 0;
    for (auto [x, y] : free)
        if (Distance(image.At(x, y), seen.frameFill) > 0) ++off;
    const bool flat = off == 0 && Distance(seen.frameFill, seen.face) <= FlatTolerance;
    report.Check(flat, who + "inside Frame1, " + std::to_string(free.size()) + " pixels beside the controls are " +
                           Str(seen.frameFill) + ", the face colour " + Str(seen.face) +
                           (off ? " give or take; " + std::to_string(off) + " are not" : ""));

    const Box edge = seen.boxes.count("Frame1") ? seen.boxes["Frame1"] : Box{};
    for (const Placed& p : layout) {
        const Rgb background = p.inFrame ? seen.frameFill : seen.face;
        auto mine = [&](int x, int y) { return image.Inside(x, y) && !Elsewhere(layout, p, edge, x, y); };
        switch (p.d->kind) {
            case ControlKind::Frame: break;
            case ControlKind::Label: {
                // Its text on the background: the commonest colour is the
                // background's, and nothing is lighter than it (a white box) or
                // coloured; the ink lies inside the label.
                const Box area = Room(p);
                Histogram colours;
                int strange = 0;
                for (int y = area.y; y < area.Bottom(); ++y)
                    for (int x = area.x; x < area.Right(); ++x) {
                        if (!mine(x, y)) continue;
                        const Rgb c = image.At(x, y);
                        ++colours[c];
                        const bool grey = Distance(c, {c.r, c.r, c.r}) <= 16 && std::abs(c.g - c.b) <= 16;
                        if (!grey || c.r > background.r + FlatTolerance) ++strange;
                    }
                const Rgb common = Commonest(colours);
                const Box ink = BoundingBox(image, area.Grown(3),
                                            [&](int x, int y, Rgb c) { return mine(x, y) && Ink(c, background); });
                const Box allowed = area.Grown(1);
                const bool inside = ink.w > 0 && ink.x >= allowed.x && ink.y >= allowed.y &&
                                    ink.Right() <= allowed.Right() && ink.Bottom() <= allowed.Bottom();
                seen.boxes[p.name] = ink;
                report.Check(
                    Distance(common, background) <= FlatTolerance && strange == 0 && inside,
                    who + p.name + ": text " + Str(ink) + " in " + Str(p.box) + " on " + Str(common) +
                        (strange ? ", " + std::to_string(strange) + " pixels neither text nor background" : ""));
                break;
            }
            case ControlKind::Shape: {
                const double cx = p.box.x + p.box.w / 2.0, cy = p.box.y + p.box.h / 2.0;
                const double radius = std::min(p.box.w, p.box.h) / 2.0;
                auto from = [&](int x, int y) { return std::hypot(x + 0.5 - cx, y + 0.5 - cy); };
                const Box disc = BoundingBox(image, p.box.Grown(3), [&](int x, int y, Rgb c) {
                    return mine(x, y) && from(x, y) <= radius + 3 && Distance(c, background) > FlatTolerance;
                });
                const Rgb fill = image.At(static_cast<int>(cx), static_cast<int>(cy));
                int ring = 0, ringOff = 0, outline = 0, outlineDark = 0;
                for (int y = p.box.y - 4; y < p.box.Bottom() + 4; ++y)
                    for (int x = p.box.x - 4; x < p.box.Right() + 4; ++x) {
                        const double r = from(x, y);
                        if (!mine(x, y)) continue;
                        if (r >= radius + 1 && r <= radius + 2.5) {
                            ++ring;
                            if (Distance(image.At(x, y), background) > FlatTolerance) ++ringOff;
                        } else if (r >= radius - 1.5 && r <= radius - 0.5) {
                            ++outline;
                            const Rgb c = image.At(x, y);
                            if (c.r + c.g + c.b < 3 * 100 && c.g < 40) ++outlineDark;
                        }
                    }
                seen.boxes[p.name] = disc;
                seen.colours[p.name] = fill;
                const Rgb wanted{p.d->backColor & 0xFF, (p.d->backColor >> 8) & 0xFF, (p.d->backColor >> 16) & 0xFF};
                const bool placedRight = std::abs(disc.x - p.box.x) <= 1 && std::abs(disc.y - p.box.y) <= 1 &&
                                         std::abs(disc.w - p.box.w) <= 1 && std::abs(disc.h - p.box.h) <= 1;
                report.Check(fill == wanted && placedRight && ringOff == 0 && outlineDark * 10 >= outline * 9,
                             who + p.name + ": disc " + Str(disc) + " in " + Str(p.box) + ", " + Str(fill) +
                                 ", outline " + std::to_string(outlineDark) + "/" + std::to_string(outline) +
                                 " dark, ring of " + std::to_string(ring) + " pixels with " + std::to_string(ringOff) +
                                 " not the background");
                break;
            }
            case ControlKind::Image:
            case ControlKind::CommandButton: {
                const Box drawn = BoundingBox(image, p.box.Grown(3), [&](int x, int y, Rgb c) {
                    return mine(x, y) && Distance(c, background) > FlatTolerance;
                });
                seen.boxes[p.name] = drawn;
                const Box allowed = p.box.Grown(1);
                const bool inside = drawn.w > 0 && drawn.x >= allowed.x && drawn.y >= allowed.y &&
                                    drawn.Right() <= allowed.Right() && drawn.Bottom() <= allowed.Bottom();
                // The button fills its box; the icon, at its own 32 x 32 size, sits in its top-left corner.
                const bool fills = p.d->kind == ControlKind::Image
                                       ? drawn.x - p.box.x <= 2 && drawn.y - p.box.y <= 4 && drawn.w >= 24
                                       : drawn.w >= p.box.w - 2 && drawn.h >= p.box.h - 2;
                report.Check(inside && fills, who + p.name + ": drawn " + Str(drawn) + " in " + Str(p.box));
                break;
            }
        }
    }
    return seen;
}

// ---- The two pictures side by side ----

void Compare(const Image& linux, const Seen& a, const Image& windows, const Seen& b, const std::vector<Placed>& layout,
             Report& report) {
    const std::string who = "both: ";
    for (const Placed& p : layout) {
        const auto ia = a.boxes.find(p.name), ib = b.boxes.find(p.name);
        if (ia == a.boxes.end() || ib == b.boxes.end() || !a.boxes.count("Frame1") || !b.boxes.count("Frame1"))
            continue;  // already failed above
        const Box& ra = ia->second;
        const Box& rb = ib->second;
        if (p.d->kind == ControlKind::Label) {
            // Different fonts, of other sizes and ascents: the texts start at the same place.
            const bool same = std::abs(ra.x - rb.x) <= 2 && std::abs(ra.y - rb.y) <= 3;
            report.Check(same, who + p.name + ": text at " + Str(ra) + " and " + Str(rb));
            continue;
        }
        const int slack = p.d->kind == ControlKind::Frame ? 2 : 1;
        const bool same = std::abs(ra.x - rb.x) <= slack && std::abs(ra.y - rb.y) <= slack &&
                          std::abs(ra.Right() - rb.Right()) <= slack && std::abs(ra.Bottom() - rb.Bottom()) <= slack;
        std::string what = who + p.name + ": " + Str(ra) + " and " + Str(rb);
        bool ok = same;
        if (p.d->kind == ControlKind::Shape) {
            ok = ok && a.colours.at(p.name) == b.colours.at(p.name);
            what += ", " + Str(a.colours.at(p.name)) + " and " + Str(b.colours.at(p.name));
        }
        if (p.d->kind == ControlKind::Image) {
            // The icon's own pixels, wherever it is opaque in both pictures.
            int differing = 0, opaque = 0;
            for (int y = p.box.y; y < p.box.Bottom(); ++y)
                for (int x = p.box.x; x < p.box.Right(); ++x) {
                    if (Elsewhere(layout, p, a.boxes.at("Frame1"), x, y) ||
                        Elsewhere(layout, p, b.boxes.at("Frame1"), x, y))
                        continue;
                    const Rgb ca = linux.At(x, y), cb = windows.At(x, y);
                    const bool inA = Distance(ca, a.frameFill) > 0, inB = Distance(cb, b.frameFill) > 0;
                    if (!inA && !inB) continue;
                    ++opaque;
                    if (ca != cb) ++differing;
                }
            ok = ok && differing == 0;
            what += ", " + std::to_string(opaque) + " icon pixels, " + std::to_string(differing) + " differ";
        }
        report.Check(ok, what);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: compare_windows LINUX.png WINDOWS.png\n", stderr);
        return 2;
    }
    const std::optional<Image> linux = Read(argv[1], "linux"), windows = Read(argv[2], "windows");
    if (!linux || !windows) return 1;
    Report report;
    const forms::FormDescription& form = Form1::Description();
    const int width = Px(form.width), height = Px(form.height);
    for (const Image* image : {&*linux, &*windows})
        report.Check(image->width == width && image->height == height,
                     image->name + ": client area " + std::to_string(image->width) + "x" +
                         std::to_string(image->height) + ", designed " + std::to_string(width) + "x" +
                         std::to_string(height));
    if (report.failures != 0) return 1;
    const std::vector<Placed> layout = Layout();
    const Seen a = Measure(*linux, layout, report);
    const Seen b = Measure(*windows, layout, report);
    Compare(*linux, a, *windows, b, layout, report);
    std::printf("%d checks failed\n", report.failures);
    return report.failures == 0 ? 0 : 1;
}
